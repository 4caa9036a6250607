#include "records/register_import.h"

#include "foundation/file_io.h"
#include "records/xls/xls_cell.h"
#include "records/xls/xls_reader.h"
#include "records/xls_templates.h"

namespace zentrova {
namespace {

// GBK "快递单号" and "备注".
constexpr char kNumberTitle[] = "\xBF\xEC\xB5\xDD\xB5\xA5\xBA\xC5";
constexpr char kReasonTitle[] = "\xB1\xB8\xD7\xA2";

}  // namespace

RegisterSheetRows ReadRegisterSheet(const std::filesystem::path& workbook) {
  RegisterSheetRows result;
  XlsSheetResult read = ReadXlsSheet(workbook, "Sheet1");
  if (!read.ok()) {
    result.error = read.error == XlsReadError::kNoSuchSheet ? RegisterImportError::kNoSuchSheet
                                                            : RegisterImportError::kCannotOpen;
    result.detail = read.message;
    return result;
  }
  const XlsSheet& sheet = read.sheet;
  const int numberColumn = sheet.FindColumn(kNumberTitle);
  const int reasonColumn = sheet.FindColumn(kReasonTitle);
  if (numberColumn < 0 || reasonColumn < 0) {
    result.error = RegisterImportError::kNoSuchSheet;
    result.detail = "Sheet1 lacks a title column";
    return result;
  }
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
      return "\xCA\xFD\xBE\xDD\xBF\xE2\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC\xA3\xA1";  // 数据库连接失败！
    case RegisterImportError::kNoSuchSheet:
      return "\xB2\xE9\xD1\xAF\xCA\xA7\xB0\xDC!";  // 查询失败!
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
          // 登记疑难件窗口模板已经为您生成至软件运行目录，请查看！
          ? "\xB5\xC7\xBC\xC7\xD2\xC9\xC4\xD1\xBC\xFE\xB4\xB0\xBF\xDA\xC4\xA3\xB0\xE5\xD2\xD1\xBE\xAD"
            "\xCE\xAA\xC4\xFA\xC9\xFA\xB3\xC9\xD6\xC1\xC8\xED\xBC\xFE\xD4\xCB\xD0\xD0\xC4\xBF\xC2\xBC"
            "\xA3\xAC\xC7\xEB\xB2\xE9\xBF\xB4\xA3\xA1"
          // 登记疑难件窗口模板生成失败，请检查软件运行目录！
          : "\xB5\xC7\xBC\xC7\xD2\xC9\xC4\xD1\xBC\xFE\xB4\xB0\xBF\xDA\xC4\xA3\xB0\xE5\xC9\xFA\xB3\xC9"
            "\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xC8\xED\xBC\xFE\xD4\xCB\xD0\xD0\xC4\xBF"
            "\xC2\xBC\xA3\xA1";
  return result;
}

}  // namespace zentrova
