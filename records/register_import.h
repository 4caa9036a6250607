// The register's exchange with Excel: reading numbers and reasons from the
// sheet "Sheet1" of a workbook (columns "快递单号" and "备注"), and writing the
// empty template workbook with those two titles to the program folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "records/problem_register.h"

namespace zentrova {

enum class RegisterImportError {
  kNone,
  kCannotOpen,   // the file is missing or not a readable workbook: "数据库连接失败！"
  kNoSuchSheet,  // no "Sheet1", or it lacks one of the two columns: "查询失败!"
};

struct RegisterSheetRows {
  RegisterImportError error = RegisterImportError::kNone;
  std::string detail;  // ASCII, for a log; the user sees the message texts below
  // The rows below the titles whose number and reason cells are both filled,
  // in sheet order; cells as texts by the sheet reader's rule.
  std::vector<RegisterEntryInput> entries;
  bool ok() const { return error == RegisterImportError::kNone; }
};

RegisterSheetRows ReadRegisterSheet(const std::filesystem::path& workbook);

// GBK message texts of the import: "数据库连接失败！" and "查询失败!".
std::string RegisterImportErrorMessage(RegisterImportError error);

// "登记疑难件窗口模板.xls" (the name on disk is UTF-8).
std::filesystem::path RegisterTemplatePath(const std::filesystem::path& programFolder);

struct RegisterTemplateResult {
  bool ok = false;
  std::string status;  // GBK status text: the success text, or the failure text
  std::string detail;  // ASCII reason of a failure
};

// Writes the template workbook (replacing an old one) and says what happened.
RegisterTemplateResult WriteRegisterTemplate(const std::filesystem::path& programFolder);

}  // namespace zentrova
