/*
 * Checks the setting files kept in a program folder and the statistics texts. Reading a setting
 * gives its bytes up to the first zero byte, and it tells a missing file (empty and readable)
 * apart from one that exists but cannot be read. Writing stores the bytes as given. The
 * delay-hours box either keeps what was typed or puts 24 in its place, labels and copied lines are
 * joined in fixed forms, and result numbers are collected from the third column of a table and
 * split back into rows.
 */
#include "engine/statistics_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "tests/support/unprivileged.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// Turns the UTF-8 literals in this file into GBK bytes, so each expected value has the same bytes
// as the text passed in.
std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

class SettingFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test_support::FreshTestFolder("zentrova-stats-");
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner back the rights that the permission test took away. Both calls report into
    // ec, so TearDown never throws, even when the file or folder is already gone.
    fs::permissions(folder_ / kKeywordRulesSettingFile, fs::perms::owner_all, ec);
    fs::remove_all(folder_, ec);
  }
  fs::path folder_;
};

TEST_F(SettingFolder, MissingFileReadsEmptyAndReadable) {
  // A missing file is not an error: the text is empty and the unreadable flag stays false, so a
  // caller can treat it as nothing saved yet.
  const SettingText s = ReadSettingFile(folder_, kKeywordRulesSettingFile);
  EXPECT_EQ(s.text, "");
  EXPECT_FALSE(s.unreadable);
}

TEST_F(SettingFolder, WrittenBytesReadBackAndEndAtZeroByte) {
  const std::string rules = G("签收----已签收\r\n退回----退件");
  ASSERT_TRUE(WriteSettingFile(folder_, kKeywordRulesSettingFile, rules));
  EXPECT_EQ(ReadWholeFile(folder_ / kKeywordRulesSettingFile), rules);
  EXPECT_EQ(ReadSettingFile(folder_, kKeywordRulesSettingFile).text, rules);

  // Seven bytes with a zero at index 2: the read stops at the zero, so only "48" comes back.
  ASSERT_TRUE(WriteSettingFile(folder_, kDelayHoursSettingFile, std::string("48\0junk", 7)));
  EXPECT_EQ(ReadSettingFile(folder_, kDelayHoursSettingFile).text, "48");
}

// Run as an ordinary user even when the suite runs as root, who reads every file.
TEST_F(SettingFolder, ExistingFileThatCannotBeReadIsNotTakenForEmpty) {
  ASSERT_TRUE(WriteSettingFile(folder_, kKeywordRulesSettingFile, "a----b"));
  const auto read = [this] {
    const SettingText s = ReadSettingFile(folder_, kKeywordRulesSettingFile);
    return std::string(s.unreadable ? "unreadable:" : "readable:") + s.text;
  };
  fs::permissions(folder_ / kKeywordRulesSettingFile, fs::perms::none);
  const auto unreadable = test_support::RunUnprivileged(folder_, read);
  ASSERT_TRUE(unreadable.ran) << unreadable.error;
  EXPECT_EQ(unreadable.output, "unreadable:");
  // Readable again, the same file gives its text: the verdict above came from the permissions.
  fs::permissions(folder_ / kKeywordRulesSettingFile, fs::perms::owner_read);
  const auto readable = test_support::RunUnprivileged(folder_, read);
  ASSERT_TRUE(readable.ran) << readable.error;
  EXPECT_EQ(readable.output, "readable:a----b");
}

TEST_F(SettingFolder, FolderInPlaceOfFileIsUnreadable) {
  // A directory at the file's path counts as unreadable, and writing over it returns false instead
  // of replacing it.
  fs::create_directories(folder_ / kDelayHoursSettingFile);
  EXPECT_TRUE(ReadSettingFile(folder_, kDelayHoursSettingFile).unreadable);
  EXPECT_FALSE(WriteSettingFile(folder_, kDelayHoursSettingFile, "24"));
}

TEST(DelayHours, CorrectionWhenFocusIsLost) {
  const struct {
    std::string typed;
    std::string kept;
  } cases[] = {
      {"", "24"},         {"0", "24"},       {"-3", "24"},        {"abc", "24"},
      {" ", "24"},        {"12", "12"},      {"12h", "12h"},      {"  7", "  7"},
      {"+5", "+5"},       {"1", "1"},        {G("１２"), G("１２")},  // full-width digits count
      {"4294967297", "4294967297"},  // wraps to 1
      {"2147483648", "24"},          // wraps below 1
  };
  // A value below 1 or one that is not a number becomes 24; any other value is kept exactly as
  // typed. The number wraps at 32 bits: 4294967297 is 2^32+1, which wraps to 1 and is kept, while
  // 2147483648 wraps to -2147483648 and is replaced.
  for (const auto& c : cases) EXPECT_EQ(CorrectedDelayHours(c.typed), c.kept) << c.typed;
}

TEST(StatisticsText, CounterLabelsAndCopiedLines) {
  // The label is the name, a colon, the value and " 个", even when the value is a word and not a
  // count.
  EXPECT_EQ(CounterLabelText(G("未签收"), "0"), G("未签收:0 个"));
  EXPECT_EQ(CounterLabelText(G("本次查询总计"), G("正在查询")), G("本次查询总计:正在查询 个"));
  // Lines are joined with CRLF and get no trailing one; no lines give an empty text.
  EXPECT_EQ(JoinStatisticsLines({"a", "b", "c"}), "a\r\nb\r\nc");
  EXPECT_EQ(JoinStatisticsLines({}), "");
}

TEST(StatisticsText, ResultNumbersAndListRows) {
  TextTable results({"0", "1", G("快递单号"), "3"});
  // A table with only titles gives an empty text and no rows.
  EXPECT_EQ(CollectResultNumbers(results), "");
  EXPECT_TRUE(NumberListRows(CollectResultNumbers(results)).empty());

  results.AppendRow({"x", "y", "YT100", "z"});
  results.AppendRow({"x", "y", "", "z"});
  results.AppendRow({"x", "y", "SF200----note", "z"});
  const std::string numbers = CollectResultNumbers(results);
  // Each row's cell in the number column is followed by CRLF, empty cells included.
  EXPECT_EQ(numbers, "YT100\r\n\r\nSF200----note\r\n");
  EXPECT_EQ(NumberListRows(numbers), (std::vector<std::string>{"YT100", "", "SF200"}));
  // Each line is cut at its first "----". A last line without CRLF still counts, so "----d" gives
  // an empty number, and "a----b----c" keeps only "a".
  EXPECT_EQ(NumberListRows("a----b----c\r\n----d"), (std::vector<std::string>{"a", ""}));
}

}  // namespace
}  // namespace zentrova
