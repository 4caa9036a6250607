#include "records/xls_templates.h"

namespace zentrova {
namespace {

std::string Bytes(const std::vector<XlsSheetData>& sheets) {
  std::string bytes;
  BuildXlsWorkbook(sheets, bytes);  // fixed, valid sheets: cannot be refused
  return bytes;
}

}  // namespace

std::vector<XlsSheetData> RegisterTemplateSheets() {
  // 快递单号, 备注
  return {{"Sheet1", {{"\xBF\xEC\xB5\xDD\xB5\xA5\xBA\xC5", "\xB1\xB8\xD7\xA2"}}}};
}

std::string RegisterTemplateWorkbook() { return Bytes(RegisterTemplateSheets()); }

std::vector<XlsSheetData> ImportTemplateSheets() {
  std::vector<std::string> titles = {
      "\xD0\xF2\xBA\xC5",                  // 序号
      "\xB2\xE9\xD1\xAF\xCA\xB1\xBC\xE4",  // 查询时间
      "\xBF\xEC\xB5\xDD\xB5\xA5\xBA\xC5",  // 快递单号
      "\xBF\xEC\xB5\xDD\xB9\xAB\xCB\xBE",  // 快递公司
      "\xB7\xA2\xB3\xF6\xCE\xEF\xC1\xF7\xCA\xB1\xBC\xE4",  // 发出物流时间
      "\xB7\xA2\xB3\xF6\xCE\xEF\xC1\xF7\xD0\xC5\xCF\xA2",  // 发出物流信息
      "\xD7\xEE\xBA\xF3\xB8\xFC\xD0\xC2\xCA\xB1\xBC\xE4",  // 最后更新时间
      "\xD7\xEE\xBA\xF3\xB8\xFC\xD0\xC2\xCE\xEF\xC1\xF7",  // 最后更新物流
      "\xD7\xEE\xBA\xF3\xD7\xB4\xCC\xAC",  // 最后状态
      "\xB1\xB8\xD7\xA2",                  // 备注
      "\xCA\xB1\xD0\xA7\xD8\xAD\xB7\xD6\xD6\xD3",  // 时效丨分钟
      "\xB7\xA2\xB3\xF6\xC8\xD5\xC6\xDA",  // 发出日期
      "\xB7\xA2\xB3\xF6\xCA\xB1\xBC\xE4",  // 发出时间
      "\xC7\xA9\xCA\xD5\xC8\xD5\xC6\xDA",  // 签收日期
      "\xC7\xA9\xCA\xD5\xCA\xB1\xBC\xE4",  // 签收时间
      "State",
      "\xD1\xD3\xCE\xF3",                  // 延误
  };
  return {{"Sheet1", {titles}}, {"Sheet2", {}}, {"Sheet3", {}}};
}

std::string ImportTemplateWorkbook() { return Bytes(ImportTemplateSheets()); }

}  // namespace zentrova
