// The filters of a list ("只看未签收", "只看订阅成功", ...) and "显示所有": a
// filter saves the whole list to its snapshot file, then deletes, from the
// last row to the first, every row whose tested cell holds none of the
// filter's keywords; "显示所有" rebuilds the list from the snapshot and deletes
// the file. A list's filters and "显示所有" are never offered together.
//
// The operations touch the list only through its thread-safe table, so a
// window may run them on a thread of its own while it keeps painting.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/gbk_literal.h"
#include "foundation/text_table.h"
#include "records/list_rerun.h"

namespace zentrova {

// Status texts (GBK): a filter whose snapshot could not be written, and a
// "显示所有" whose snapshot is missing or unreadable.
inline constexpr GbkText kSnapshotSaveFailedText = GbkTextOf<"列表快照保存失败，未删除任何行！">;
inline constexpr GbkText kSnapshotMissingText = GbkTextOf<"列表快照不存在或无法读取，已保留当前列表！">;

struct ListFilter {
  std::string entry;     // the menu entry (GBK)
  size_t column = 0;     // the cell tested, counted from 0
  std::string keywords;  // joined by ","
};

// A row is kept when its cell in the filter's column holds at least one of
// the keywords (whole characters, case counts); an empty cell holds none.
bool FilterKeepsCell(const ListFilter& filter, std::string_view cell);

// The ids of the rows the filter deletes, from the last row to the first.
std::vector<TextTable::RowId> RowsFilteredOut(const TextTable& list, const ListFilter& filter);

struct FilterResult {
  bool snapshotSaved = false;  // false: no row was deleted
  size_t removed = 0;
  uint64_t snapshotBytes = 0;  // the length of the snapshot written
  std::string error;  // why the snapshot could not be written
};

// Replaces the snapshot at `snapshot` with the list's rows, then deletes the
// rows the filter does not keep. When the snapshot cannot be written no row
// is deleted. `kept`, when given, receives each row left with its place in
// the snapshot.
FilterResult FilterList(TextTable& list, const ListFilter& filter, const std::filesystem::path& snapshot,
                        std::vector<std::pair<TextTable::RowId, size_t>>* kept = nullptr);

enum class RestoreResult { Restored, Missing, Unreadable };

// Rebuilds the list from `snapshot` and deletes the file. A missing or
// unreadable snapshot leaves the list's rows as they are; so does one whose
// length is not `expectedBytes`, when given (the length written at filter
// time: a file changed since is not read).
RestoreResult RestoreList(TextTable& list, const std::filesystem::path& snapshot,
                          std::optional<uint64_t> expectedBytes = std::nullopt);

// One list's filters, its snapshot file and the state of its menu entries.
class ListFilterSession {
 public:
  // `numberColumn`: the cell a re-run takes each row's number from.
  ListFilterSession(TextTable& list, std::vector<ListFilter> filters, std::filesystem::path snapshot,
                    size_t numberColumn);

  const ListFilter* FindFilter(std::string_view entry) const;

  // The menu table: unfiltered (at creation and after "显示所有") offers the
  // filters, filtered offers only "显示所有". A rewrite of the whole list
  // since the filter (a new run, an import: Clear or ReplaceAll) ends the
  // filtered state, so the snapshot can never replace rows loaded after it;
  // deleting rows and a re-run through ReplaceForRerun keep it.
  bool Filtered() const { return filtered_ && list_.Rewrites() == rewritesAtFilter_; }
  bool FiltersEnabled() const { return !Filtered(); }
  bool ShowAllEnabled() const { return Filtered(); }

  // A filter that could not save its snapshot leaves the state as it was. A
  // snapshot that cannot be read, or whose length is not the length written,
  // still ends the filtered state, so the filters are offered again over the
  // rows that are shown.
  FilterResult Filter(const ListFilter& filter);
  // After a re-run, "显示所有" brings back the snapshot's rows with each re-run
  // row in the place of the snapshot row it came from (MergeRerunRows);
  // otherwise the snapshot as it was written.
  RestoreResult ShowAll();
  // A re-run ("重新查询", "重新订阅") puts `rows`, made from the rows shown in
  // their order, in place of the list's. While filtered the filtered state
  // goes on, each new row standing for the snapshot row its own row stood
  // for; otherwise it is a rewrite like any other.
  void ReplaceForRerun(std::vector<TextTable::Row> rows);
  // When the list was rewritten since the filter: deletes the snapshot, ends
  // the filtered state and returns true.
  bool EndIfListRewritten();

 private:
  void EndFilteredState();

  TextTable& list_;
  std::vector<ListFilter> filters_;
  std::filesystem::path snapshot_;
  size_t numberColumn_;
  bool filtered_ = false;
  bool rerun_ = false;        // a re-run replaced the rows since the filter
  SnapshotOrigins origins_;   // the snapshot row each row shown stands for
  uint64_t snapshotBytes_ = 0;     // the length of the snapshot the filter wrote
  uint64_t rewritesAtFilter_ = 0;  // the list's Rewrites() after its filter or its last re-run
};

}  // namespace zentrova
