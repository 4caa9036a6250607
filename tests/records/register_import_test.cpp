/*
 * Tests ReadRegisterSheet, which reads Sheet1 of an .xls workbook, finds the number and reason
 * columns by their titles, and returns each row with both cells filled as a RegisterEntryInput.
 * ProblemRegister::AddEntries then registers those rows and refuses repeated numbers. Most
 * workbooks are written by WriteXlsWorkbook into a fresh folder per test, and one comes from a
 * data file made by another writer. Further tests map each RegisterImportError to its message.
 * They also check that WriteRegisterTemplate writes a template that reads back as an import with
 * no entries, and that it reports a failed write.
 */
#include "records/register_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "records/xls/xls_reader.h"
#include "records/xls/xls_writer.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// Converts UTF-8 literals to GBK, the encoding in which cell texts, reasons and messages are
// compared.
std::string G(std::string_view utf8) { return Utf8ToGbk(utf8); }

class RegisterImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::FreshTestFolder("zentrova_register_import_");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Always writes in.xls, so a later call replaces the earlier workbook. It uses EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  fs::path Workbook(const std::vector<XlsSheetData>& sheets) {
    const fs::path path = dir_ / "in.xls";
    XlsWriteResult written = WriteXlsWorkbook(path, sheets);
    EXPECT_TRUE(written.ok()) << written.message;
    return path;
  }
  fs::path dir_;
};

TEST_F(RegisterImportTest, TakesRowsWithBothCellsByColumnTitle) {
  // Columns found by title, wherever they stand; other columns are ignored.
  const fs::path path = Workbook({{"Other", {{"x"}}},
                                  {"Sheet1",
                                   {{G("备注"), "extra", G("快递单号")},
                                    {G("破损"), "e1", "A1"},
                                    {"", "e2", "A2"},           // no reason: skipped
                                    {G("退回"), "e3", ""},       // no number: skipped
                                    {G("退回"), "", "A1"},       // duplicate, reported on add
                                    {"r", "", "B1"}}}});
  // Only Sheet1 is read, so the "Other" sheet is ignored. The title row yields no entry.
  RegisterSheetRows rows = ReadRegisterSheet(path);
  ASSERT_TRUE(rows.ok()) << rows.detail;
  // Three entries remain: the first A1, the repeated A1 and B1. The reader keeps the duplicate,
  // and the register refuses it.
  ASSERT_EQ(rows.entries.size(), 3u);
  EXPECT_EQ(rows.entries[0].number, "A1");
  EXPECT_EQ(rows.entries[0].reason, G("破损"));
  EXPECT_EQ(rows.entries[1].number, "A1");
  EXPECT_EQ(rows.entries[2].number, "B1");
  EXPECT_EQ(rows.entries[2].reason, "r");

  ProblemRegister reg(dir_);
  ASSERT_TRUE(reg.Load());
  // The second A1 is refused with DuplicateMessage, so A1 keeps the reason of its first row.
  RegisterOutcome outcome = reg.AddEntries(rows.entries, "2016-08-06");
  EXPECT_EQ(outcome.messages, std::vector<std::string>{ProblemRegister::DuplicateMessage("A1")});
  EXPECT_EQ(reg.Reason("A1"), G("破损"));
  EXPECT_EQ(reg.Reason("B1"), "r");
  EXPECT_EQ(ReadWholeFile(dir_ / "yinan.txt"), reg.Text());
}

// Made by another writer (tools/xls-fixtures): numbers typed as numbers come
// back as the texts a user sees, a 15-digit one with all its digits.
TEST_F(RegisterImportTest, ReadsASheetFilledInByHand) {
  RegisterSheetRows rows =
      ReadRegisterSheet(fs::path(ZENTROVA_TEST_DATA_DIR) / "xlwt_register_sheet.xls");
  ASSERT_TRUE(rows.ok()) << rows.detail;
  std::vector<std::pair<std::string, std::string>> got;
  for (const RegisterEntryInput& e : rows.entries) got.emplace_back(e.number, e.reason);
  // The 13-digit number appears twice and the 15-digit one keeps every digit, so number cells read
  // as the digits a user sees.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"1234567890123", G("破损")},
      {"123456789012345", G("退回")},
      {"1234567890123", G("再次")},
      {"JT0001", G("发件公司要求退回")},
  };
  EXPECT_EQ(got, want);

  ProblemRegister reg(dir_);
  ASSERT_TRUE(reg.Load());
  RegisterOutcome outcome = reg.AddEntries(rows.entries, "2016-08-06");
  // The repeated 13-digit number is refused, and its first reason stays.
  EXPECT_EQ(outcome.messages, std::vector<std::string>{ProblemRegister::DuplicateMessage("1234567890123")});
  EXPECT_EQ(reg.Reason("1234567890123"), G("破损"));
}

TEST_F(RegisterImportTest, FailuresNameTheirMessage) {
  struct Case {
    const char* name;
    std::vector<XlsSheetData> sheets;  // empty: no workbook is written
    std::string fileBytes;             // written instead when not empty
    RegisterImportError error;
  };
  // A missing file and a plain text file both fail to open. A Sheet1 without a reason column
  // reports kNoSuchSheet, the same as a missing sheet.
  const std::vector<Case> cases = {
      {"missing file", {}, "", RegisterImportError::kCannotOpen},
      {"text file", {}, "not a workbook\r\n", RegisterImportError::kCannotOpen},
      {"no Sheet1", {{"Sheet2", {{G("快递单号"), G("备注")}}}}, "", RegisterImportError::kNoSuchSheet},
      {"no reason column", {{"Sheet1", {{G("快递单号"), "x"}, {"1", "2"}}}}, "",
       RegisterImportError::kNoSuchSheet},
  };
  for (const Case& c : cases) {
    // Removing in.xls first keeps one case's workbook from serving the next.
    fs::remove_all(dir_ / "in.xls");
    if (!c.sheets.empty()) Workbook(c.sheets);
    if (!c.fileBytes.empty()) {
      ASSERT_TRUE(WriteWholeFile(dir_ / "in.xls", c.fileBytes));
    }
    RegisterSheetRows rows = ReadRegisterSheet(dir_ / "in.xls");
    EXPECT_EQ(rows.error, c.error) << c.name;
    EXPECT_TRUE(rows.entries.empty()) << c.name;
  }
  // Each error kind maps to its own fixed GBK message.
  EXPECT_EQ(RegisterImportErrorMessage(RegisterImportError::kCannotOpen), G("数据库连接失败！"));
  EXPECT_EQ(RegisterImportErrorMessage(RegisterImportError::kNoSuchSheet), G("查询失败!"));
}

TEST_F(RegisterImportTest, TemplateIsWrittenAndReadsBackAsTheImportLayout) {
  // An old file already stands at the template path, and the write must replace it.
  ASSERT_TRUE(WriteWholeFile(RegisterTemplatePath(dir_), "old"));
  RegisterTemplateResult result = WriteRegisterTemplate(dir_);
  ASSERT_TRUE(result.ok) << result.detail;
  EXPECT_EQ(result.status, G("登记疑难件窗口模板已经为您生成至软件运行目录，请查看！"));
  // The file name is compared as UTF-8, while the status text above is GBK.
  EXPECT_EQ(RegisterTemplatePath(dir_).filename().string(), "登记疑难件窗口模板.xls");
  XlsSheetResult sheet = ReadXlsSheet(RegisterTemplatePath(dir_), "Sheet1");
  ASSERT_TRUE(sheet.ok()) << sheet.message;
  EXPECT_EQ(sheet.sheet.Titles(), (std::vector<std::string>{G("快递单号"), G("备注")}));
  // Read back through the import, the template is valid and holds no entries, since it has only
  // the title row.
  RegisterSheetRows rows = ReadRegisterSheet(RegisterTemplatePath(dir_));
  EXPECT_TRUE(rows.ok());
  EXPECT_TRUE(rows.entries.empty());
}

TEST_F(RegisterImportTest, FailedTemplateWriteSaysSo) {
  // A folder in the template's place cannot be replaced by a file.
  fs::create_directories(RegisterTemplatePath(dir_) / "keep");
  RegisterTemplateResult result = WriteRegisterTemplate(dir_);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.detail.empty());
  EXPECT_EQ(result.status, G("登记疑难件窗口模板生成失败，请检查软件运行目录！"));
  EXPECT_TRUE(fs::exists(RegisterTemplatePath(dir_) / "keep"));
}

}  // namespace
}  // namespace zentrova
