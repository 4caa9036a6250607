/*
 * Checks the folder listing functions against a fresh temporary folder for each test, filled with
 * files, folders and links made here. The listing tests rebuild the expected order from a plain
 * directory read instead of sorting, so they pass only if the listing keeps folders first and
 * otherwise leaves the order as the system gives it. The size, time and count tests compare the
 * GBK display texts with fixed bytes or with the UTF-8 text converted. TearDown has to give
 * "locked" its permissions back before removing the folder.
 */
#include "records/folder_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "tests/support/file_times.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

class FolderListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own empty folder, so entries made by one test never show up in another
    // test's listing.
    dir_ = test_support::FreshTestFolder("zentrova_listing_");
  }
  void TearDown() override {
    std::error_code ignored;
    // Only the unreadable-folder test makes "locked", and with no permissions remove_all could not
    // get inside it to delete "inner". The error_code overload keeps the call from throwing in the
    // other tests, where "locked" does not exist.
    fs::permissions(dir_ / "locked", fs::perms::owner_all, ignored);
    fs::remove_all(dir_);
  }
  void File(const std::string& name, size_t bytes) {
    // The file holds `bytes` copies of 'x', so the size the listing reports should equal `bytes`.
    // The ASSERT only returns from this helper, so the test keeps running after it.
    ASSERT_TRUE(WriteWholeFile(dir_ / name, std::string(bytes, 'x')));
  }
  // The names in the order a plain directory read gives them.
  std::vector<std::string> ReadOrder(bool folders) const {
    std::vector<std::string> names;
    // directory_entry::is_directory follows symlinks, so a link to a folder counts as a folder
    // here as well.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.is_directory() == folders) names.push_back(entry.path().filename().string());
    }
    return names;
  }
  fs::path dir_;
};

TEST_F(FolderListingTest, FoldersFirstThenFilesEachInDirectoryReadOrder) {
  // Hidden names and mixed case are included so that any sorting or filtering done by the listing
  // would make it differ from the read order.
  for (const char* name : {"b", "zeta", "a", ".hidden-folder"}) fs::create_directory(dir_ / name);
  for (const char* name : {"m.txt", ".hidden", "c.dat", "A.txt", "k"}) File(name, 3);

  std::vector<std::string> expected = ReadOrder(true);
  for (const std::string& name : ReadOrder(false)) expected.push_back(name);

  std::vector<std::string> listed;
  for (const FolderEntry& entry : ReadFolderEntries(dir_)) listed.push_back(entry.name);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(ReadSubfolderNames(dir_), ReadOrder(true));
  // A folder path with or without its final "/" reads the same.
  EXPECT_EQ(ReadSubfolderNames(dir_.string() + "/"), ReadOrder(true));
}

TEST_F(FolderListingTest, SizesAndKinds) {
  fs::create_directory(dir_ / "sub");
  File("empty", 0);
  File("kilo", 1024);
  // Folders come before files, so the only folder, "sub", has to be entries[0].
  const std::vector<FolderEntry> entries = ReadFolderEntries(dir_);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].isFolder);
  EXPECT_EQ(FolderEntrySizeText(entries[0]), "\xD7\xD3\xC4\xBF\xC2\xBC");  // 子目录
  // Files keep the directory read order, which is not fixed, so each file is matched by its name
  // and not by its position.
  for (const FolderEntry& entry : entries) {
    if (entry.isFolder) continue;
    const std::string expected = entry.name == "empty" ? "0" : "1024";
    EXPECT_EQ(FolderEntrySizeText(entry), expected + "\xD7\xD6\xBD\xDA") << entry.name;  // 字节
  }
}

TEST_F(FolderListingTest, ModificationTimeTexts) {
  struct Case {
    DateTime at;
    const char* text;  // UTF-8 of the expected GBK text
  };
  // Trailing zero parts are left off the text: 9:05:00 ends at the minutes and 10:00:00 at the
  // hour. Midnight drops the time entirely. At 0:00:07 the zero hour and minutes stay because the
  // seconds that follow them are not zero.
  const Case cases[] = {
      {{2016, 8, 6, 9, 5, 3}, "2016年8月6日9时5分3秒"},
      {{2016, 8, 6, 9, 5, 0}, "2016年8月6日9时5分"},
      {{2016, 8, 6, 10, 0, 0}, "2016年8月6日10时"},
      {{2016, 12, 31, 0, 0, 0}, "2016年12月31日"},
      {{2020, 1, 2, 0, 0, 7}, "2020年1月2日0时0分7秒"},
      {{2020, 1, 2, 0, 7, 0}, "2020年1月2日0时7分"},
  };
  for (const Case& c : cases) {
    // The folder is rebuilt for each case, so "f" is the only entry listed.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    File("f", 1);
    ASSERT_TRUE(testing::SetLocalModificationTime(dir_ / "f", c.at));
    const std::vector<FolderEntry> entries = ReadFolderEntries(dir_);
    ASSERT_EQ(entries.size(), 1u);
    // The time is set as a local time and has to come back as the same DateTime.
    EXPECT_EQ(entries[0].modified, c.at);
    EXPECT_EQ(FolderEntryTimeText(entries[0]), Utf8ToGbk(c.text)) << c.text;
  }
}

TEST_F(FolderListingTest, LinksCountAsWhatTheyPointTo) {
  fs::create_directory(dir_ / "real");
  File("data", 5);
  fs::create_directory_symlink(dir_ / "real", dir_ / "to-folder");
  fs::create_symlink(dir_ / "data", dir_ / "to-file");
  fs::create_symlink(dir_ / "gone", dir_ / "dangling");
  std::vector<std::string> folders = ReadSubfolderNames(dir_);
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"real", "to-folder"}));
  for (const FolderEntry& entry : ReadFolderEntries(dir_)) {
    if (entry.name == "to-file") {
      EXPECT_EQ(entry.size, 5u);
    }
    if (entry.name == "dangling") {
      EXPECT_FALSE(entry.isFolder);
    }
  }
  // real, data, to-folder, to-file and dangling are all listed. The dangling link is kept, as a
  // non-folder.
  EXPECT_EQ(ReadFolderEntries(dir_).size(), 5u);
}

TEST_F(FolderListingTest, UnreadableOrMissingFolderGivesNothing) {
  EXPECT_TRUE(ReadFolderEntries(dir_ / "missing").empty());
  EXPECT_TRUE(ReadSubfolderNames(dir_ / "missing").empty());
  File("plain", 1);
  EXPECT_TRUE(ReadFolderEntries(dir_ / "plain").empty());
  // Root passes permission checks, so the folder would still be readable and there would be
  // nothing to test.
  if (::geteuid() != 0) {  // root reads any folder
    fs::create_directory(dir_ / "locked");
    fs::create_directory(dir_ / "locked" / "inner");
    fs::permissions(dir_ / "locked", fs::perms::none);
    EXPECT_TRUE(ReadFolderEntries(dir_ / "locked").empty());
  }
}

TEST(FolderObjectCountTextTest, CountsInText) {
  // 0 and a two-digit number check that the count sits between the same fixed bytes whatever its
  // length.
  EXPECT_EQ(FolderObjectCountText(0), "\xB9\xB2" "0\xB8\xF6\xB6\xD4\xCF\xF3");
  EXPECT_EQ(FolderObjectCountText(12), "\xB9\xB2" "12\xB8\xF6\xB6\xD4\xCF\xF3");
}

}  // namespace
}  // namespace zentrova
