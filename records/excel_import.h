// Imports the first sheet of an Excel 97-2003 workbook into the result list:
// the sheet's titles and size, the staging file "json.zqj" filled column by
// column by title (ASCII case ignored), then the staging records loaded into
// the list. Everything the user sees goes through an ExcelImportView, so the
// same routine serves the window (on a worker thread) and the headless tool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/gbk_literal.h"
#include "foundation/text_table.h"
#include "records/xls/xls_reader.h"

namespace zentrova {

// The import's working state, kept from one import to the next (GBK texts).
struct ExcelImportState {
  std::filesystem::path workbook;          // the workbook chosen last
  std::string sheetName;                   // its first sheet's name
  std::vector<std::string> sourceFields;   // row-1 texts, one per used column
  std::vector<bool> sourceTicked;          // one per source field
  std::vector<std::string> targetFields;   // the staging file's field names
  std::filesystem::path databasePath;      // the staging file
};

class ExcelImportView {
 public:
  virtual ~ExcelImportView() = default;
  // A message box with the default title and an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // An OK / Cancel question with the default title; true for OK.
  virtual bool AskOkCancel(const std::string& text) = 0;
  virtual void SetStatus(const std::string& text) = 0;  // status-bar part 3
  virtual void SetProgress(int position) = 0;          // 0..100
  virtual void Pause(int milliseconds) = 0;
  // Starts the re-query of the loaded rows ("导入查询" only).
  virtual void Requery() = 0;
};

enum class ImportRoad { kImportAndQuery, kImportOnly };

// Status text of a run-starting command, filter or row delete refused while an
// import is loading the result list (GBK).
inline constexpr GbkText kExcelImportBusyText = GbkTextOf<"正在导入Excel数据，请等导入完毕后再操作！">;

// "json.zqj" in the program folder.
std::filesystem::path ImportDatabaseFile(const std::filesystem::path& programFolder);

// Stages 1 to 3 for `workbook`. The staging file is deleted after the load;
// it stays only when the import ends before its copy begins (a failed write
// of the copy removes it). A workbook that cannot be read ends the command
// with WorkbookFailureMessage alone.
void ImportExcelWorkbook(const std::filesystem::path& programFolder, const std::filesystem::path& workbook,
                         ImportRoad road, ExcelImportState& state, TextTable& results, ExcelImportView& view);

// Why a file operation failed, for a message (GBK): "磁盘空间不足" for ENOSPC,
// "没有权限" for EACCES, ...; an error without a text of its own by its name.
std::string SystemErrorReason(int error);
// The message for a workbook that cannot be read (GBK): "连接ODBC驱动失败：" and
// the reason, or, when the workbook opened but its first sheet (named
// `firstSheet`) cannot be read, "打开Excel工作表[<firstSheet>$]失败：" and the reason.
std::string WorkbookFailureMessage(XlsReadError error, int systemError, std::string_view firstSheet);

// "导入excel到列表框模板.xls" in the program folder (UTF-8 on disk).
std::filesystem::path ImportTemplatePath(const std::filesystem::path& programFolder);
// Writes the template workbook there (replacing an old one); the GBK status
// text to show, or nothing when the write failed.
std::optional<std::string> WriteImportTemplate(const std::filesystem::path& programFolder);

}  // namespace zentrova
