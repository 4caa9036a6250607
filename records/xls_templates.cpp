#include "records/xls_templates.h"

#include "engine/result_columns.h"
#include "foundation/gbk_literal.h"

namespace zentrova {
namespace {

std::string Bytes(const std::vector<XlsSheetData>& sheets) {
  std::string bytes;
  BuildXlsWorkbook(sheets, bytes);  // fixed, valid sheets: cannot be refused
  return bytes;
}

}  // namespace

std::vector<XlsSheetData> RegisterTemplateSheets() {
  return {{"Sheet1", {{"快递单号"_gbk, "备注"_gbk}}}};
}

std::string RegisterTemplateWorkbook() { return Bytes(RegisterTemplateSheets()); }

std::vector<XlsSheetData> ImportTemplateSheets() {
  // The import/export template carries the result list's own column titles.
  std::vector<std::string> titles = ResultColumnTitles();
  return {{"Sheet1", {titles}}, {"Sheet2", {}}, {"Sheet3", {}}};
}

std::string ImportTemplateWorkbook() { return Bytes(ImportTemplateSheets()); }

}  // namespace zentrova
