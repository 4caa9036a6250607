/*
 * Both export commands share one path. AskTarget refuses an empty list with a message; otherwise
 * it offers a time-stamped name in the program's Excel folder through the save dialog. The list is
 * then written through the database or through the template, and OpenOrNameSavedFile opens the
 * file or reports where it is.
 */
#include "ui/excel_export_commands.h"

#include <system_error>

#include "engine/row_run.h"
#include "foundation/gbk.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/status_bar.h"

namespace zentrova {
namespace {

// The empty-list message, then the save dialog proposing `name` in the
// folder "Excel" (made first when missing); the chosen path or nothing.
std::optional<std::filesystem::path> AskTarget(QWidget* parent, const ExcelExportContext& context,
                                               const TextTable& list, const std::string& nameSuffix) {
  const UiServices& services = context.services;
  if (list.RowCount() == 0) {
    services.messages->Show(parent, kExcelExportEmptyText, Gbk("温馨提示"), MessageButtons::Ok,
                            MessageIcon::Information);
    return std::nullopt;
  }
  // When the services carry no clock, the system clock names the file; an injected clock fixes the
  // name.
  const DateTime now = services.clock ? services.clock->Now() : GetSystemClock().Now();
  const std::string name = DefaultExportName(now, nameSuffix);
  const std::filesystem::path folder = context.programFolder / "Excel";
  std::error_code ec;
  // The error_code overload keeps a failed create from throwing, and the dialog opens anyway.
  std::filesystem::create_directories(folder, ec);
  FileDialogRequest request;
  request.filter = Gbk("Excel文件(*.xls)|*.xls");
  // The proposed name is GBK and is converted to UTF-8 before it becomes part of the path.
  request.initialPath = folder / (GbkToUtf8(name) + ".xls");
  request.defaultSuffix = "xls";
  return services.fileDialogs->AskSaveFile(parent, request);
}

// Opens the saved workbook with the desktop's program; when that cannot be
// done the user is still told where the file is.
void OpenOrNameSavedFile(QWidget* parent, const ExcelExportContext& context, const std::filesystem::path& path) {
  // When the desktop cannot open the file, the path goes to the status bar's message part if there
  // is a bar, else to a message box.
  if (context.services.opener->OpenFile(path)) return;
  if (context.statusBar) {
    context.statusBar->SetPartText(kMessagePart, SavedFileText(path));
  } else {
    context.services.messages->Show(parent, SavedFileText(path), Gbk("温馨提示"), MessageButtons::Ok,
                                    MessageIcon::Information);
  }
}

}  // namespace

std::string SavedFileText(const std::filesystem::path& path) {
  // The path's string is taken as UTF-8 and converted to GBK for display.
  return Gbk("文件已为您保存至：") + Utf8ToGbk(path.string());
}

bool AskExportConfirmation(QWidget* parent, const UiServices& services, const std::string& title) {
  // Only an Ok answer counts as yes; any other answer gives false.
  return services.messages->Show(parent, Gbk("请问：是否保存？ By：Ostrel"), title, MessageButtons::OkCancel) ==
         MessageAnswer::Ok;
}

void ExportListViewToExcel(QWidget* parent, const ExcelExportContext& context, const TextTable& list,
                           const std::string& sheetName, const std::string& nameSuffix) {
  std::optional<std::filesystem::path> target = AskTarget(parent, context, list, nameSuffix);
  if (!target) return;
  // context.database is dereferenced, so it must be set for this command.
  const ListExportResult result =
      ExportListThroughDatabase(*context.database, list.ColumnTitles(), list.Rows(), sheetName, *target);
  if (!result.ok()) {
    const ExportFailureText failure = DatabaseExportFailureText(result.error);
    // Connect and insert failures show a warning icon; every other failure shows the error icon.
    const bool exclamation =
        result.error == ListExportError::kConnectFailed || result.error == ListExportError::kInsertFailed;
    context.services.messages->Show(parent, failure.text, failure.title, MessageButtons::Ok,
                                    exclamation ? MessageIcon::Warning : MessageIcon::Error);
    return;
  }
  OpenOrNameSavedFile(parent, context, *target);
}

void ExportResultListToXlsTemplate(QWidget* parent, const ExcelExportContext& context, const TextTable& list) {
  std::optional<std::filesystem::path> target = AskTarget(parent, context, list, ResultExportSuffix());
  if (!target) return;
  const TemplateExportResult result = ExportListThroughTemplate(list.Rows(), *target);
  // A message without a title follows both success and failure, and the file is opened only after
  // success.
  context.services.messages->Show(parent, TemplateExportMessage(result.error), std::nullopt, MessageButtons::Ok,
                                  result.ok() ? MessageIcon::Information : MessageIcon::Error);
  if (result.ok()) OpenOrNameSavedFile(parent, context, *target);
}

}  // namespace zentrova
