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

// The filter's split keywords and the rows it drops, picked one by one; with
// `kept`, also the rows it keeps and their places in the list.
class DroppedRows {
 public:
  explicit DroppedRows(const ListFilter& filter, std::vector<std::pair<TextTable::RowId, size_t>>* kept = nullptr)
      : filter_(filter), keywords_(SplitText(filter.keywords, ",")), kept_(kept) {}
  void Look(TextTable::RowId id, const TextTable::RowView& row) {
    const std::string_view cell = filter_.column < row.size() ? row[filter_.column] : std::string_view();
    if (!HoldsAnyKeyword(cell, keywords_)) {
      ids.push_back(id);
    } else if (kept_) {
      kept_->emplace_back(id, place_);
    }
    ++place_;
  }
  std::vector<TextTable::RowId> ids;  // in list order

 private:
  const ListFilter& filter_;
  const std::vector<std::string> keywords_;
  std::vector<std::pair<TextTable::RowId, size_t>>* kept_;
  size_t place_ = 0;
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

FilterResult FilterList(TextTable& list, const ListFilter& filter, const std::filesystem::path& snapshot,
                        std::vector<std::pair<TextTable::RowId, size_t>>* kept) {
  FilterResult result;
  std::error_code ignored;
  std::filesystem::remove(snapshot, ignored);
  // The rows to delete are picked in the pass that writes them to the snapshot.
  if (kept) kept->clear();
  DroppedRows dropped(filter, kept);
  auto pick = [&](TextTable::RowId id, const TextTable::RowView& row) { dropped.Look(id, row); };
  if (!SaveListViewSnapshot(list, snapshot, &result.error, pick, &result.snapshotBytes)) return result;
  result.snapshotSaved = true;
  result.removed = list.RemoveRows(dropped.ids);
  return result;
}

namespace {

// RestoreList, with the snapshot's rows made into the list's by `merge`.
template <typename Merge>
RestoreResult RestoreThrough(TextTable& list, const std::filesystem::path& snapshot,
                             std::optional<uint64_t> expectedBytes, Merge&& merge) {
  std::vector<PackedRow> rows;
  switch (LoadListViewSnapshot(snapshot, list.ColumnTitles().size(), rows, expectedBytes)) {
    case SnapshotLoad::kMissing:
      return RestoreResult::Missing;
    case SnapshotLoad::kUnreadable:
      return RestoreResult::Unreadable;
    case SnapshotLoad::kLoaded:
      break;
  }
  list.ReplaceAll(merge(std::move(rows)));
  std::error_code ignored;
  std::filesystem::remove(snapshot, ignored);
  return RestoreResult::Restored;
}

}  // namespace

RestoreResult RestoreList(TextTable& list, const std::filesystem::path& snapshot,
                          std::optional<uint64_t> expectedBytes) {
  return RestoreThrough(list, snapshot, expectedBytes, [](std::vector<PackedRow> rows) { return rows; });
}

ListFilterSession::ListFilterSession(TextTable& list, std::vector<ListFilter> filters,
                                     std::filesystem::path snapshot, size_t numberColumn)
    : list_(list), filters_(std::move(filters)), snapshot_(std::move(snapshot)), numberColumn_(numberColumn) {}

const ListFilter* ListFilterSession::FindFilter(std::string_view entry) const {
  for (const ListFilter& filter : filters_) {
    if (filter.entry == entry) return &filter;
  }
  return nullptr;
}

FilterResult ListFilterSession::Filter(const ListFilter& filter) {
  const uint64_t rewrites = list_.Rewrites();
  std::vector<std::pair<TextTable::RowId, size_t>> kept;
  FilterResult result = FilterList(list_, filter, snapshot_, &kept);
  if (result.snapshotSaved) {
    filtered_ = true;
    rerun_ = false;
    snapshotBytes_ = result.snapshotBytes;
    rewritesAtFilter_ = rewrites;
    origins_.Set(std::move(kept));
  }
  return result;
}

RestoreResult ListFilterSession::ShowAll() {
  RestoreResult result;
  if (!rerun_) {
    result = RestoreList(list_, snapshot_, snapshotBytes_);
  } else {
    const size_t columns = std::max<size_t>(list_.ColumnTitles().size(), 1);
    result = RestoreThrough(list_, snapshot_, snapshotBytes_, [&](std::vector<PackedRow> snapshotRows) {
      std::vector<RerunRow> shown;
      shown.reserve(list_.RowCount());
      list_.VisitRows([&](TextTable::RowId id, const TextTable::RowView& row) {
        shown.push_back({origins_.Find(id), row});
      });
      return MergeRerunRows(std::move(snapshotRows), std::move(shown), columns);
    });
  }
  EndFilteredState();
  return result;
}

void ListFilterSession::ReplaceForRerun(std::vector<TextTable::Row> rows) {
  if (!Filtered()) {
    EndIfListRewritten();
    list_.ReplaceAll(std::move(rows));
    return;
  }
  // The rows shown and their numbers, as the re-run read them.
  std::vector<TextTable::RowId> shownIds;
  std::vector<std::string> numbers;
  list_.VisitRows([&](TextTable::RowId id, const TextTable::RowView& row) {
    shownIds.push_back(id);
    numbers.emplace_back(numberColumn_ < row.size() ? row[numberColumn_] : std::string_view());
  });
  const std::vector<size_t> sources = RerunSourceRows(numbers);
  list_.ReplaceAll(std::move(rows));
  std::vector<std::pair<TextTable::RowId, size_t>> origins;
  size_t place = 0;
  list_.VisitRows([&](TextTable::RowId id, const TextTable::RowView&) {
    // A row the re-run made beyond its sources stands for no snapshot row.
    const size_t origin = place < sources.size() ? origins_.Find(shownIds[sources[place]]) : kNoSnapshotRow;
    if (origin != kNoSnapshotRow) origins.emplace_back(id, origin);
    ++place;
  });
  origins_.Set(std::move(origins));
  rerun_ = true;
  rewritesAtFilter_ = list_.Rewrites();
}

void ListFilterSession::EndFilteredState() {
  filtered_ = false;
  rerun_ = false;
  origins_.Clear();
}

bool ListFilterSession::EndIfListRewritten() {
  if (!filtered_ || Filtered()) return false;
  std::error_code ignored;  // a snapshot that cannot be deleted is never read again
  std::filesystem::remove(snapshot_, ignored);
  EndFilteredState();
  return true;
}

}  // namespace zentrova
