#include "records/list_filters.h"

#include <algorithm>
#include <system_error>

#include "foundation/file_io.h"
#include "foundation/text.h"
#include "records/list_snapshot.h"

namespace zentrova {

namespace {

// A keyword is looked for at character starts only: the second byte of a
// two-byte character ("揮" is 0x93 0x5D, its second byte "]") is no "]".
bool HoldsAnyKeyword(std::string_view cell, const std::vector<std::string>& keywords) {
  if (cell.empty()) return false;
  for (const std::string& keyword : keywords) {
    if (!keyword.empty() && FindText(cell, keyword) > 0) return true;
  }
  return false;
}

// The filter's split keywords and the rows it drops, picked one by one.
class DroppedRows {
 public:
  explicit DroppedRows(const ListFilter& filter) : filter_(filter), keywords_(SplitText(filter.keywords, ",")) {}
  void Look(TextTable::RowId id, const TextTable::RowView& row) {
    const std::string_view cell = filter_.column < row.size() ? row[filter_.column] : std::string_view();
    if (!HoldsAnyKeyword(cell, keywords_)) ids.push_back(id);
  }
  std::vector<TextTable::RowId> ids;  // in list order

 private:
  const ListFilter& filter_;
  const std::vector<std::string> keywords_;
};

}  // namespace

bool FilterKeepsCell(const ListFilter& filter, std::string_view cell) {
  return HoldsAnyKeyword(cell, SplitText(filter.keywords, ","));
}

std::vector<TextTable::RowId> RowsFilteredOut(const TextTable& list, const ListFilter& filter) {
  DroppedRows dropped(filter);
  list.VisitRows([&](TextTable::RowId id, const TextTable::RowView& row) { dropped.Look(id, row); });
  // From the last row to the first: a deleted row never shifts one still to be visited.
  std::reverse(dropped.ids.begin(), dropped.ids.end());
  return std::move(dropped.ids);
}

FilterResult FilterList(TextTable& list, const ListFilter& filter, const std::filesystem::path& snapshot) {
  FilterResult result;
  std::error_code ignored;
  std::filesystem::remove(snapshot, ignored);
  // The rows to delete are picked in the pass that writes them to the snapshot.
  DroppedRows dropped(filter);
  auto pick = [&](TextTable::RowId id, const TextTable::RowView& row) { dropped.Look(id, row); };
  if (!SaveListViewSnapshot(list, snapshot, &result.error, pick, &result.snapshotBytes)) return result;
  result.snapshotSaved = true;
  result.removed = list.RemoveRows(dropped.ids);
  return result;
}

RestoreResult RestoreList(TextTable& list, const std::filesystem::path& snapshot,
                          std::optional<uint64_t> expectedBytes) {
  std::vector<PackedRow> rows;
  switch (LoadListViewSnapshot(snapshot, list.ColumnTitles().size(), rows, expectedBytes)) {
    case SnapshotLoad::kMissing:
      return RestoreResult::Missing;
    case SnapshotLoad::kUnreadable:
      return RestoreResult::Unreadable;
    case SnapshotLoad::kLoaded:
      break;
  }
  list.ReplaceAll(std::move(rows));
  std::error_code ignored;
  std::filesystem::remove(snapshot, ignored);
  return RestoreResult::Restored;
}

ListFilterSession::ListFilterSession(TextTable& list, std::vector<ListFilter> filters,
                                     std::filesystem::path snapshot)
    : list_(list), filters_(std::move(filters)), snapshot_(std::move(snapshot)) {}

const ListFilter* ListFilterSession::FindFilter(std::string_view entry) const {
  for (const ListFilter& filter : filters_) {
    if (filter.entry == entry) return &filter;
  }
  return nullptr;
}

FilterResult ListFilterSession::Filter(const ListFilter& filter) {
  const uint64_t rewrites = list_.Rewrites();
  FilterResult result = FilterList(list_, filter, snapshot_);
  if (result.snapshotSaved) {
    filtered_ = true;
    snapshotBytes_ = result.snapshotBytes;
    rewritesAtFilter_ = rewrites;
  }
  return result;
}

RestoreResult ListFilterSession::ShowAll() {
  const RestoreResult result = RestoreList(list_, snapshot_, snapshotBytes_);
  filtered_ = false;
  return result;
}

bool ListFilterSession::EndIfListRewritten() {
  if (!filtered_ || Filtered()) return false;
  std::error_code ignored;  // a snapshot that cannot be deleted is never read again
  std::filesystem::remove(snapshot_, ignored);
  filtered_ = false;
  return true;
}

}  // namespace zentrova
