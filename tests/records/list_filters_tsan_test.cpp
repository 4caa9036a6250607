// A filter and "显示所有" run on a thread of their own while a view reads the
// list, as the windows run them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/query_run.h"
#include "engine/result_columns.h"
#include "records/list_filters.h"
#include "records/list_kinds.h"
#include "records/list_snapshot.h"

namespace zentrova {
namespace {

// A fresh folder for the snapshot, removed at the end.
class SnapshotFolder {
 public:
  SnapshotFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zentrova-filter-tsan-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
  }
  ~SnapshotFolder() { std::filesystem::remove_all(path_); }
  std::filesystem::path Snapshot() const { return path_ / kResultSnapshotFile; }

 private:
  std::filesystem::path path_;
};

// A view that reads the list on a thread of its own, as a window's model
// does, until it goes.
class ReadingView {
 public:
  explicit ReadingView(TextTable& list)
      : thread_([this, &list] {
          while (!done_.load()) {
            list.TakeChanges();
            const size_t count = list.RowCount();
            for (size_t r = 0; r < count; r += 97) (void)list.Cell(r, kColLastState);
          }
        }) {}
  ~ReadingView() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// 5,000 result rows, 未签收 in every third row.
std::vector<TextTable::Row> Rows() {
  std::vector<TextTable::Row> rows;
  for (int i = 0; i < 5000; ++i) {
    TextTable::Row row(kResultColumnCount);
    row[kColSerial] = std::to_string(i + 1);
    row[kColNumber] = "N" + std::to_string(i % 7);  // equal numbers throughout
    row[kColLastState] = i % 3 == 0 ? "\xCE\xB4\xC7\xA9\xCA\xD5" : "x";
    rows.push_back(row);
  }
  return rows;
}

TEST(ListFilterConcurrency, FilterAndRestoreWhileAViewReads) {
  SnapshotFolder folder;
  TextTable list(ResultColumnTitles());
  const std::vector<TextTable::Row> rows = Rows();
  list.ReplaceAll(rows);
  ListFilterSession session(list, ResultListKind().filters, folder.Snapshot(), kColNumber);
  {
    ReadingView view(list);
    std::thread([&] {
      const FilterResult filtered = session.Filter(ResultListKind().filters[0]);
      EXPECT_TRUE(filtered.snapshotSaved);
      EXPECT_EQ(list.RowCount(), 1667u);
      EXPECT_EQ(session.ShowAll(), RestoreResult::Restored);
    }).join();
  }
  EXPECT_EQ(list.Rows(), rows);
}

// The filter and "显示所有" on a worker thread, the re-run between them on
// another (the windows' UI thread), while a view reads the list.
TEST(ListFilterConcurrency, FilterRerunAndRestoreWhileAViewReads) {
  SnapshotFolder folder;
  TextTable list(ResultColumnTitles());
  list.ReplaceAll(Rows());
  ListFilterSession session(list, ResultListKind().filters, folder.Snapshot(), kColNumber);
  {
    ReadingView view(list);
    std::thread([&] { EXPECT_TRUE(session.Filter(ResultListKind().filters[0]).snapshotSaved); }).join();
    std::thread([&] {
      session.ReplaceForRerun(RowsForRequery(list));
      for (size_t r = 0; r < list.RowCount(); ++r) list.SetCellAt(r, kColLastState, "new");
    }).join();
    std::thread([&] { EXPECT_EQ(session.ShowAll(), RestoreResult::Restored); }).join();
  }
  ASSERT_EQ(list.RowCount(), 5000u);
  for (size_t r = 0; r < 5000; ++r) {
    EXPECT_EQ(list.Cell(r, kColSerial), std::to_string(r + 1));
    EXPECT_EQ(list.Cell(r, kColLastState), r % 3 == 0 ? "new" : "x") << r;
  }
}

}  // namespace
}  // namespace zentrova
