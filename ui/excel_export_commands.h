// The Excel exports as the windows run them: the empty-list message, the
// proposed name and the save dialog in the folder "Excel", the export, its
// messages, and the finished workbook opened with the desktop's program (when
// none opens it, the window names the saved file: status-bar part 3, or a
// message where it has no status bar). The windows ask
// "请问：是否保存？ By：Ostrel" first (AskExportConfirmation).
#pragma once

#include <filesystem>
#include <string>

#include "foundation/text_table.h"
#include "records/excel_export.h"
#include "ui/controls/services.h"

class QWidget;

namespace zentrova {

class PartStatusBar;

// What an export needs of the program: its folder, services and scratch
// database, and the window's status bar (none in the statistics window).
struct ExcelExportContext {
  std::filesystem::path programFolder;
  UiServices services;
  std::shared_ptr<ExportScratchDatabase> database;
  PartStatusBar* statusBar = nullptr;
};

// "文件已为您保存至：" and the path (GBK): what a window says of a file it saved
// when no program opens it.
std::string SavedFileText(const std::filesystem::path& path);

// "请问：是否保存？ By：Ostrel" with OK / Cancel and `title` (GBK); true for OK.
bool AskExportConfirmation(QWidget* parent, const UiServices& services, const std::string& title);

// Any list through the scratch database into a workbook with one sheet named
// `sheetName`; the proposed name ends in `nameSuffix` (GBK).
void ExportListViewToExcel(QWidget* parent, const ExcelExportContext& context, const TextTable& list,
                           const std::string& sheetName, const std::string& nameSuffix);

// The result list into a copy of the template workbook.
void ExportResultListToXlsTemplate(QWidget* parent, const ExcelExportContext& context, const TextTable& list);

}  // namespace zentrova
