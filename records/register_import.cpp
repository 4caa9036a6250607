/*
 * Reads the register's import sheet and writes its template. ReadRegisterSheet opens "Sheet1"
 * through the xls reader and finds the number and reason title columns. Each later row with both
 * cells filled becomes a RegisterEntryInput, the form that AddEntries of the problem register
 * takes. Failures fall into two kinds, whose GBK texts RegisterImportErrorMessage gives, and the
 * reader's own message is kept as the detail.
 */
#include "records/register_import.h"

#include "foundation/file_io.h"
#include "foundation/gbk_literal.h"
#include "records/xls/xls_cell.h"
#include "records/xls/xls_reader.h"
#include "records/xls_templates.h"

namespace zentrova {
namespace {

// Column titles of the register sheet.
constexpr GbkText kNumberTitle = GbkTextOf<"快递单号">;
constexpr GbkText kReasonTitle = GbkTextOf<"备注">;

}  // namespace

RegisterSheetRows ReadRegisterSheet(const std::filesystem::path& workbook) {
  RegisterSheetRows result;
  XlsSheetResult read = ReadXlsSheet(workbook, "Sheet1");
  if (!read.ok()) {
    // Any read failure other than a missing sheet, such as an absent or damaged file, counts as a
    // file that cannot be opened.
    result.error = read.error == XlsReadError::kNoSuchSheet ? RegisterImportError::kNoSuchSheet
                                                            : RegisterImportError::kCannotOpen;
    result.detail = read.message;
    return result;
  }
  const XlsSheet& sheet = read.sheet;
  const int numberColumn = sheet.FindColumn(kNumberTitle);
  const int reasonColumn = sheet.FindColumn(kReasonTitle);
  // A missing title column is reported like a missing sheet, so the user sees the same
  // query-failure text for both.
  if (numberColumn < 0 || reasonColumn < 0) {
    result.error = RegisterImportError::kNoSuchSheet;
    result.detail = "Sheet1 lacks a title column";
    return result;
  }
  // Row 0 holds the titles, so the entries start at row 1.
  for (size_t row = 1; row < sheet.row_count; ++row) {
    const XlsCell& number = sheet.Cell(row, static_cast<size_t>(numberColumn));
    const XlsCell& reason = sheet.Cell(row, static_cast<size_t>(reasonColumn));
    // Only rows with both cells filled count, as a "where … is not NULL" query gives them.
    if (number.type == XlsCellType::Empty || reason.type == XlsCellType::Empty) continue;
    result.entries.push_back({XlsCellToText(number), XlsCellToText(reason)});
  }
  return result;
}

std::string RegisterImportErrorMessage(RegisterImportError error) {
  switch (error) {
    case RegisterImportError::kNone: return {};
    case RegisterImportError::kCannotOpen:
      return "数据库连接失败！"_gbk;
    case RegisterImportError::kNoSuchSheet:
      return "查询失败!"_gbk;
  }
  return {};
}

std::filesystem::path RegisterTemplatePath(const std::filesystem::path& programFolder) {
  return programFolder / "登记疑难件窗口模板.xls";
}

RegisterTemplateResult WriteRegisterTemplate(const std::filesystem::path& programFolder) {
  RegisterTemplateResult result;
  result.ok = WriteWholeFile(RegisterTemplatePath(programFolder), RegisterTemplateWorkbook(), &result.detail);
  result.status =
      result.ok
          ? "登记疑难件窗口模板已经为您生成至软件运行目录，请查看！"_gbk
          : "登记疑难件窗口模板生成失败，请检查软件运行目录！"_gbk;
  return result;
}

}  // namespace zentrova
