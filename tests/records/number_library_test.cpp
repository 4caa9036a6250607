/*
 * Checks how result lists are saved to and read back from the number library and history files.
 * SaveToLibrary appends one "number&remark" line ending in CR LF for each row, and SaveHistory
 * replaces the file with the same lines. ReadLibraryText and LibraryRows turn saved text back into
 * numbered result rows. Each fixture test works in a fresh TempDir through Library() and
 * History(). The failure cases check that a save which cannot finish returns false and leaves what
 * already stood at the path untouched.
 */
#include "records/number_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "xls/xls_test_util.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;
using xls_test::G;
using xls_test::TempDir;

// Builds a row of kResultColumnCount cells, the width ResultColumnTitles gives the table, and
// fills only the number and remark cells; every other cell stays empty.
void AddRow(TextTable& list, const std::string& number, const std::string& remark) {
  TextTable::Row row(kResultColumnCount);
  row[kColNumber] = number;
  row[kColRemark] = remark;
  list.AppendRow(row);
}

class NumberLibraryTest : public ::testing::Test {
 protected:
  NumberLibraryTest() : list_(ResultColumnTitles()) {}
  fs::path Library() const { return dir_ / kLibraryFile; }
  fs::path History() const { return dir_ / kHistoryFile; }
  TempDir dir_;
  TextTable list_;
};

TEST_F(NumberLibraryTest, TwoSavesAppend) {
  AddRow(list_, "1001", G("无"));
  AddRow(list_, "1002", G("无"));
  const std::string lines = "1001&\xCE\xDE\r\n1002&\xCE\xDE\r\n";  // 无 in GBK
  ASSERT_TRUE(SaveToLibrary(Library(), list_));
  EXPECT_EQ(ReadWholeFile(Library()), lines);
  // The second save appends to the library instead of rewriting it, so the file now holds the same
  // two lines twice.
  ASSERT_TRUE(SaveToLibrary(Library(), list_));
  EXPECT_EQ(ReadWholeFile(Library()), lines + lines);
}

TEST_F(NumberLibraryTest, RemarkIsWrittenUnchanged) {
  AddRow(list_, "1", G("[发件公司要求退回]"));
  // A remark holding '&' and CR LF is written as it stands, with nothing escaped, so the file
  // shows those bytes inside the second line.
  AddRow(list_, "2", "a&b\r\nc");
  ASSERT_TRUE(SaveHistory(History(), list_));
  EXPECT_EQ(ReadWholeFile(History()), "1&" + G("[发件公司要求退回]") + "\r\n2&a&b\r\nc\r\n");
}

TEST_F(NumberLibraryTest, LibraryThatCannotBeReadIsNotReplaced) {
  fs::create_directories(Library());  // exists, but is no readable file
  AddRow(list_, "1", "x");
  std::string error;
  // The optional third argument collects the reason for the failure, which must not be empty.
  EXPECT_FALSE(SaveToLibrary(Library(), list_, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(Library()));
}

TEST_F(NumberLibraryTest, FailedSaveLeavesOldLibraryWhole) {
  ASSERT_TRUE(WriteWholeFile(Library(), "old&x\r\n"));
  AddRow(list_, "1", "x");
  // The target's folder does not exist, so the save fails, and the library beside it in dir_ keeps
  // its old bytes.
  EXPECT_FALSE(SaveToLibrary(dir_ / "no-such-folder" / kLibraryFile, list_));
  EXPECT_EQ(ReadWholeFile(Library()), "old&x\r\n");
}

TEST_F(NumberLibraryTest, HistoryIsReplacedAndEmptyListGivesEmptyFile) {
  AddRow(list_, "5", "r");
  ASSERT_TRUE(SaveHistory(History(), list_));
  // Saving twice still leaves a single line, because history is replaced each time.
  ASSERT_TRUE(SaveHistory(History(), list_));
  EXPECT_EQ(ReadWholeFile(History()), "5&r\r\n");
  const TextTable empty(ResultColumnTitles());
  // An empty table gives a file of zero bytes rather than no file.
  ASSERT_TRUE(SaveHistory(History(), empty));
  EXPECT_EQ(ReadWholeFile(History()), "");
}

TEST_F(NumberLibraryTest, DeleteTwiceSucceedsThenFails) {
  for (const fs::path& path : {Library(), History()}) {
    ASSERT_TRUE(WriteWholeFile(path, "1&x\r\n"));
    EXPECT_TRUE(DeleteRecordFile(path));
    // The first call deletes and reports true; the second finds no file and reports false.
    EXPECT_FALSE(DeleteRecordFile(path));
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(NumberLibraryTest, ReadLibraryTextIsEmptyWhenMissingAndEndsAtZeroByte) {
  // A missing library reads as empty text, not as a failure.
  EXPECT_EQ(ReadLibraryText(Library()), "");
  // Twelve bytes: "1&a\r\n" (5), a zero byte (1), then " 2&b\r\n" (6). Reading stops at the zero
  // byte, so only the first line comes back.
  ASSERT_TRUE(WriteWholeFile(Library(), std::string("1&a\r\n\0 2&b\r\n", 12)));
  EXPECT_EQ(ReadLibraryText(Library()), "1&a\r\n");
}

TEST(LibraryRowsTest, LinesAsTheImportReadsThem) {
  struct Case {
    const char* line;
    const char* number;
    const char* remark;
  };
  const std::vector<Case> cases = {
      {"1001&\xCE\xDE", "1001", "\xCE\xDE"},
      {"1003", "1003", ""},
      {"1004&a&b", "1004", "a"},
      {"&r", "", "r"},
      {"1005&", "1005", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Each case line follows a first line "x", so its row is rows[1] with serial "2". The number
    // is the text before the first '&', and the remark runs only up to a second '&': "1004&a&b"
    // gives number "1004" and remark "a". An empty line still makes a row.
    const std::vector<TextTable::Row> rows = LibraryRows(std::string("x\r\n") + c.line + "\r\n");
    ASSERT_EQ(rows.size(), 2u) << c.line;
    EXPECT_EQ(rows[1][kColSerial], "2");
    EXPECT_EQ(rows[1][kColNumber], c.number) << c.line;
    EXPECT_EQ(rows[1][kColRemark], c.remark) << c.line;
    // A sample of the other columns shows that an imported row fills nothing beyond serial, number
    // and remark.
    for (size_t column : {1, 3, 8, 10, 16}) EXPECT_EQ(rows[1][column], "") << column;
  }
}

TEST(LibraryRowsTest, TwoSavedListsImportAsFourNumberedRows) {
  // Serials count from 1 across the whole text, so a library saved twice imports as rows 1 to 4
  // and keeps its repeated numbers.
  const std::vector<TextTable::Row> rows = LibraryRows("1001&a\r\n1002&b\r\n1001&a\r\n1002&b\r\n");
  ASSERT_EQ(rows.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(rows[k][kColSerial], std::to_string(k + 1));
    EXPECT_EQ(rows[k].size(), kResultColumnCount);
  }
  EXPECT_EQ(rows[3][kColNumber], "1002");
  // Empty text gives no rows, while an empty line between CR LFs gave a row above.
  EXPECT_TRUE(LibraryRows("").empty());
  EXPECT_EQ(LibraryRows("9").size(), 1u);  // a last line without CR LF still counts
}

}  // namespace
}  // namespace zentrova
