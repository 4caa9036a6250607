// A re-run ("重新查询", "重新订阅") of a filtered list, and the list that
// "显示所有" brings back after it. The re-run rebuilds only the rows the filter
// left; each of its rows is known by the snapshot row it came from (found
// through the rows' ids, never by its number, so duplicate and empty numbers
// land where they were), and "显示所有" puts it back in that place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text_table.h"

namespace zentrova {

// For the re-run of a list whose number cells are `numbers` (in list order):
// which of those rows each re-run row comes from. The re-run joins the
// numbers, each followed by CR LF, and cuts the whole at CR LF again, so a
// number that holds a line end makes more than one row; a piece belongs to
// the row in whose number (or CR LF) it begins.
std::vector<size_t> RerunSourceRows(const std::vector<std::string>& numbers);

inline constexpr size_t kNoSnapshotRow = SIZE_MAX;

// A row of the list after a re-run, and the snapshot row it stands for.
struct RerunRow {
  size_t snapshotRow = kNoSnapshotRow;
  PackedRow cells;
};

// The list "显示所有" shows after a re-run: the snapshot's rows in their order,
// each snapshot row that re-run rows stand for replaced by those rows (in
// their order) with the snapshot row's column 0 (its position number), the
// others as the snapshot holds them. Rows that stand for no snapshot row go
// last with their own cells. Rows are `columnCount` cells wide.
std::vector<PackedRow> MergeRerunRows(std::vector<PackedRow> snapshot, std::vector<RerunRow> rows,
                                      size_t columnCount);

// Which snapshot row each row of a filtered list stands for, by row id.
class SnapshotOrigins {
 public:
  // The rows a filter left: (row id, place in the snapshot), in any order.
  void Set(std::vector<std::pair<TextTable::RowId, size_t>> origins);
  void Clear();
  size_t Find(TextTable::RowId id) const;  // kNoSnapshotRow when not known

 private:
  std::vector<std::pair<TextTable::RowId, size_t>> byId_;  // sorted by id
};

}  // namespace zentrova
