/*
 * Finds which list row each re-run row comes from, splices the re-run rows back into the saved
 * snapshot in those places, and maps filtered rows to snapshot rows by row id. RerunSourceRows
 * cuts the joined numbers the same way the re-run does, MergeRerunRows consumes rows tagged with
 * snapshot rows, and SnapshotOrigins keeps an id-sorted table that Set must fill before Find is
 * used.
 */
#include "records/list_rerun.h"

#include <algorithm>
#include <string_view>

#include "foundation/text.h"

namespace zentrova {

std::vector<size_t> RerunSourceRows(const std::vector<std::string>& numbers) {
  std::string joined;
  std::vector<size_t> rowStarts;
  rowStarts.reserve(numbers.size());
  for (const std::string& number : numbers) {
    // Every number adds at least the two CR LF bytes, so these offsets rise strictly, which the
    // scan below needs.
    rowStarts.push_back(joined.size());
    joined += number;
    joined += "\r\n";
  }
  std::vector<size_t> sources;
  size_t row = 0;
  for (const size_t start : SplitTextStarts(joined, "\r\n")) {
    while (row + 1 < rowStarts.size() && rowStarts[row + 1] <= start) ++row;
    sources.push_back(row);
  }
  return sources;
}

namespace {

// `row` with `serial` in column 0.
PackedRow WithSerial(const PackedRow& row, std::string_view serial, size_t columnCount) {
  std::vector<std::string_view> cells(columnCount);
  // Cells past `columnCount` are dropped and missing ones stay empty.
  for (size_t column = 0; column < columnCount && column < row.size(); ++column) cells[column] = row[column];
  if (columnCount > 0) cells[0] = serial;
  return PackedRow(cells.data(), cells.size(), columnCount);
}

}  // namespace

std::vector<PackedRow> MergeRerunRows(std::vector<PackedRow> snapshot, std::vector<RerunRow> rows,
                                      size_t columnCount) {
  // Rows of one snapshot row keep their order among themselves.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const RerunRow& a, const RerunRow& b) { return a.snapshotRow < b.snapshotRow; });
  std::vector<PackedRow> merged;
  merged.reserve(snapshot.size() + rows.size());
  // Index of the first sorted re-run row not yet placed; rows tagged kNoSnapshotRow sort last and
  // are appended after the loop.
  size_t next = 0;
  for (size_t place = 0; place < snapshot.size(); ++place) {
    if (next == rows.size() || rows[next].snapshotRow != place) {
      merged.push_back(std::move(snapshot[place]));
      continue;
    }
    // This snapshot row is never moved, so the view into its column 0 stays valid while its re-run
    // rows are built.
    const std::string_view serial = snapshot[place].size() > 0 ? snapshot[place][0] : std::string_view();
    for (; next < rows.size() && rows[next].snapshotRow == place; ++next) {
      merged.push_back(WithSerial(rows[next].cells, serial, columnCount));
    }
  }
  for (; next < rows.size(); ++next) merged.push_back(std::move(rows[next].cells));
  return merged;
}

void SnapshotOrigins::Set(std::vector<std::pair<TextTable::RowId, size_t>> origins) {
  // Ids rise in list order unless rows were inserted: mostly nothing to sort.
  if (!std::is_sorted(origins.begin(), origins.end())) std::sort(origins.begin(), origins.end());
  byId_ = std::move(origins);
}

void SnapshotOrigins::Clear() {
  byId_.clear();
  byId_.shrink_to_fit();
}

size_t SnapshotOrigins::Find(TextTable::RowId id) const {
  // Pairs compare by id first, so searching with place 0 lands on the first entry with that id.
  const auto at = std::lower_bound(byId_.begin(), byId_.end(), std::make_pair(id, size_t{0}));
  return at != byId_.end() && at->first == id ? at->second : kNoSnapshotRow;
}

}  // namespace zentrova
