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

TEST(ListFilterConcurrency, FilterAndRestoreWhileAViewReads) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zentrova-filter-tsan-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  TextTable list(ResultColumnTitles());
  std::vector<TextTable::Row> rows;
  for (int i = 0; i < 5000; ++i) {
    TextTable::Row row(kResultColumnCount);
    row[kColSerial] = std::to_string(i);
    row[kColLastState] = i % 3 == 0 ? "\xCE\xB4\xC7\xA9\xCA\xD5" : "x";  // 未签收 for every third row
    rows.push_back(row);
  }
  list.ReplaceAll(rows);
  ListFilterSession session(list, ResultListKind().filters, folder / kResultSnapshotFile, kColNumber);

  std::atomic<bool> done{false};
  std::thread view([&] {
    while (!done.load()) {
      list.TakeChanges();
      const size_t count = list.RowCount();
      for (size_t r = 0; r < count; r += 97) (void)list.Cell(r, kColLastState);
    }
  });
  std::thread command([&] {
    const FilterResult filtered = session.Filter(ResultListKind().filters[0]);
    EXPECT_TRUE(filtered.snapshotSaved);
    EXPECT_EQ(list.RowCount(), 1667u);
    EXPECT_EQ(session.ShowAll(), RestoreResult::Restored);
  });
  command.join();
  done = true;
  view.join();
  EXPECT_EQ(list.Rows(), rows);
  std::filesystem::remove_all(folder);
}

// The filter and "显示所有" on a worker thread, the re-run between them on
// another (the windows' UI thread), while a view reads the list.
TEST(ListFilterConcurrency, FilterRerunAndRestoreWhileAViewReads) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zentrova-rerun-tsan-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  TextTable list(ResultColumnTitles());
  for (int i = 0; i < 5000; ++i) {
    TextTable::Row row(kResultColumnCount);
    row[kColSerial] = std::to_string(i + 1);
    row[kColNumber] = "N" + std::to_string(i % 7);  // equal numbers throughout
    row[kColLastState] = i % 3 == 0 ? "\xCE\xB4\xC7\xA9\xCA\xD5" : "x";  // 未签收 for every third row
    list.AppendRow(row);
  }
  ListFilterSession session(list, ResultListKind().filters, folder / kResultSnapshotFile, kColNumber);

  std::atomic<bool> done{false};
  std::thread view([&] {
    while (!done.load()) {
      list.TakeChanges();
      const size_t count = list.RowCount();
      for (size_t r = 0; r < count; r += 97) (void)list.Cell(r, kColLastState);
    }
  });
  std::thread([&] { EXPECT_TRUE(session.Filter(ResultListKind().filters[0]).snapshotSaved); }).join();
  std::thread([&] {
    session.ReplaceForRerun(RowsForRequery(list));
    for (size_t r = 0; r < list.RowCount(); ++r) list.SetCellAt(r, kColLastState, "new");
  }).join();
  std::thread([&] { EXPECT_EQ(session.ShowAll(), RestoreResult::Restored); }).join();
  done = true;
  view.join();
  ASSERT_EQ(list.RowCount(), 5000u);
  for (size_t r = 0; r < 5000; ++r) {
    EXPECT_EQ(list.Cell(r, kColSerial), std::to_string(r + 1));
    EXPECT_EQ(list.Cell(r, kColLastState), r % 3 == 0 ? "new" : "x") << r;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zentrova
