/*
 * Writes each built-in template workbook to a temporary file, reads it back with the XLS reader
 * and checks its sheet names and title row. The register template has one sheet; the import
 * template has three, with titles only on the first and the other two empty.
 */
#include "records/xls_templates.h"

#include <gtest/gtest.h>

#include "foundation/file_io.h"
#include "records/xls/xls_reader.h"
#include "xls/xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::G;
using xls_test::TempDir;

TEST(XlsTemplates, RegisterTemplateHoldsNumberAndReasonTitlesOnSheet1) {
  TempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir / "register.xls", RegisterTemplateWorkbook()));
  XlsWorkbook book = XlsWorkbook::Open(dir / "register.xls");
  ASSERT_TRUE(book.ok()) << book.message();
  EXPECT_EQ(book.SheetNames(), std::vector<std::string>{"Sheet1"});
  XlsSheet sheet;
  // The sheet is read by name here and by index in the next test, so both ways of reading a sheet
  // are exercised.
  ASSERT_EQ(book.ReadSheet(std::string_view("Sheet1"), sheet), XlsReadError::kNone);
  EXPECT_EQ(sheet.row_count, 1u);
  EXPECT_EQ(sheet.Titles(), (std::vector<std::string>{G("快递单号"), G("备注")}));
  // Two separate builds must match byte for byte; any value that changed between builds would fail
  // this.
  EXPECT_EQ(RegisterTemplateWorkbook(), RegisterTemplateWorkbook());
}

TEST(XlsTemplates, ImportTemplateHoldsTheSeventeenResultListTitles) {
  TempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir / "import.xls", ImportTemplateWorkbook()));
  XlsWorkbook book = XlsWorkbook::Open(dir / "import.xls");
  ASSERT_TRUE(book.ok()) << book.message();
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
  XlsSheet sheet;
  ASSERT_EQ(book.ReadSheet(size_t{0}, sheet), XlsReadError::kNone);
  EXPECT_EQ(sheet.row_count, 1u);
  std::vector<std::string> titles;
  for (const char* t : {"序号", "查询时间", "快递单号", "快递公司", "发出物流时间", "发出物流信息", "最后更新时间",
                        "最后更新物流", "最后状态", "备注", "时效丨分钟", "发出日期", "发出时间", "签收日期",
                        "签收时间", "State", "延误"}) {
    titles.push_back(G(t));
  }
  EXPECT_EQ(sheet.Titles(), titles);
  // Sheets at index 1 and 2 must read without error and hold no rows at all, not even a title row.
  for (size_t i : {1, 2}) {
    ASSERT_EQ(book.ReadSheet(i, sheet), XlsReadError::kNone);
    EXPECT_EQ(sheet.row_count, 0u);
  }
}

}  // namespace
}  // namespace zentrova
