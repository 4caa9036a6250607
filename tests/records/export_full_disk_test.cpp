// Every export road, its file refused by the disk part-way (the process may
// write no file past a few kilobytes, as a full disk refuses the next block):
// the export fails and an old file at its name stays whole, with nothing of
// the new one left beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/result_columns.h"
#include "foundation/clock.h"
#include "foundation/file_io.h"
#include "records/excel_export.h"
#include "records/list_export.h"
#include "records/list_kinds.h"
#include "xls/xls_test_util.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;
using xls_test::TempDir;

// While it lives, a write that would take a file past `bytes` fails (EFBIG)
// instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
  bool ok_ = false;
};

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExportFullDiskTest, EveryRoadKeepsTheOldFile) {
  const TempDir dir;
  fs::create_directories(dir / "Data");
  TextTable list(ResultListKind().titles);
  for (int r = 0; r < 2000; ++r) {
    TextTable::Row row;
    for (size_t c = 0; c < kResultColumnCount; ++c) row.push_back("row " + std::to_string(r) + " cell " + std::to_string(c));
    list.AppendRow(row);
  }
  const std::vector<TextTable::Row> rows = list.Rows();
  ExportScratchDatabase database(dir.path());
  ASSERT_TRUE(database.Connect());  // the empty database, made before the disk fills
  const FakeClock clock(DateTime{2016, 8, 6, 9, 5, 7});
  const struct {
    const char* road;
    std::function<bool(const fs::path&)> run;
  } roads[] = {
      {"text", [&](const fs::path& target) { return WriteRowsAsText(list.RowSnapshot(), "\t", target); }},
      {"HTML", [&](const fs::path& target) { return WriteListViewAsHtml(list, target, true, clock); }},
      {"Excel through the template", [&](const fs::path& target) { return ExportListThroughTemplate(rows, target).ok(); }},
      {"Excel through the database",
       [&](const fs::path& target) {
         return ExportListThroughDatabase(database, list.ColumnTitles(), rows, kListExportSheet, target).ok();
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    const fs::path target = dir / "old file";
    ASSERT_TRUE(WriteWholeFile(target, "the old file"));
    bool written = true;
    {
      const FileSizeLimit limit(64 * 1024);
      ASSERT_TRUE(limit.ok());
      written = road.run(target);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadWholeFile(target), "the old file");
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"Data", "old file"}));
    // With room again the same road replaces it.
    EXPECT_TRUE(road.run(target));
    EXPECT_GT(fs::file_size(target), 64u * 1024);
  }
}

}  // namespace
}  // namespace zentrova
