/*
 * Tests ListRecordFiles and DeleteRecordFiles on a record folder. Only regular files whose names
 * end in ".txt", in any letter case, are listed and deleted, and the listing follows the time
 * written in each name. Each test uses a folder under the system temp directory that is cleared on
 * construction and removed on destruction.
 */
#include "records/subscription_record_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/file_io.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

class SubscriptionRecordFilesTest : public ::testing::Test {
 protected:
  SubscriptionRecordFilesTest()
      : folder(fs::temp_directory_path() / ("zentrova-records-" + std::to_string(::getpid()))) {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~SubscriptionRecordFilesTest() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(SubscriptionRecordFilesTest, MissingFolderListsNothingAndDeletesNothing) {
  // A folder that does not exist lists nothing and deletes nothing, without failing.
  EXPECT_TRUE(ListRecordFiles(folder / "dingyue").empty());
  EXPECT_EQ(DeleteRecordFiles(folder / "dingyue"), 0u);
}

TEST_F(SubscriptionRecordFilesTest, OnlyRegularTxtFilesCount) {
  for (const char* name : {"b.txt", "a.TxT", "c.log", "txt", ".txt", "d.txt.bak"}) {
    ASSERT_TRUE(WriteWholeFile(folder / name, "x"));
  }
  fs::create_directories(folder / "e.txt");
  fs::create_symlink(folder / "missing-target", folder / "dangling.txt");
  // ".txt" and "a.TxT" count, but "txt" and "d.txt.bak" do not. The directory "e.txt" and the
  // dangling link "dangling.txt" are skipped too. The result comes out as ".txt", "a.TxT",
  // "b.txt".
  EXPECT_EQ(ListRecordFiles(folder), (std::vector<std::string>{".txt", "a.TxT", "b.txt"}));
  // The return value is the number of files deleted: three.
  EXPECT_EQ(DeleteRecordFiles(folder), 3u);
  EXPECT_TRUE(ListRecordFiles(folder).empty());
  for (const char* kept : {"c.log", "txt", "d.txt.bak", "e.txt"}) EXPECT_TRUE(fs::exists(folder / kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(folder / "dangling.txt"));
}

TEST_F(SubscriptionRecordFilesTest, ListedInTheOrderTheirRunsEnded) {
  // Written in a shuffled order; listed by the second each run ended, and a
  // same-second record after the one it follows.
  const std::vector<std::string> ordered = {
      "2016年08月03日 09时05分07秒 .txt",
      "2016年08月03日 09时05分07秒 (2).txt",
      "2016年08月03日 09时05分07秒 (9).txt",
      "2016年08月03日 09时05分07秒 (10).txt",
      "2016年08月03日 09时05分07秒 韵达.txt",
      "2016年08月03日 09时05分07秒 韵达 (2).txt",
      "2016年08月03日 09时05分08秒 .txt",
      "2016年08月03日 10时00分00秒 韵达.txt",
      "2016年12月01日 00时00分00秒 .txt",
  };
  // Files are written out of order so the listing cannot simply follow creation order. "(10)" must
  // sort after "(9)", and a name with no suffix comes before its numbered ones.
  for (size_t i : {3, 0, 8, 5, 1, 7, 2, 6, 4}) ASSERT_TRUE(WriteWholeFile(folder / ordered[i], "x"));
  EXPECT_EQ(ListRecordFiles(folder), ordered);
}

}  // namespace
}  // namespace zentrova
