// A filter and "显示所有" run on a thread of their own while a view reads the
// list, as the windows run them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>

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

}  // namespace
}  // namespace zentrova
