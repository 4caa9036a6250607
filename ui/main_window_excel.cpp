// The result list's two Excel exports: "导出Excel1" through the scratch
// database, "导出Excel2" through the template workbook.
#include "ui/controls/gbk_text.h"
#include "ui/excel_export_commands.h"
#include "ui/main_window.h"

namespace zentrova {

void MainWindow::ExportExcel1Menu_Selected() {
  if (!AskExportConfirmation(this, program_.services, Gbk("查询记录"))) return;
  ExportListViewToExcel(this, {program_.programFolder, program_.services, program_.exportDatabase, ui_.statusBar},
                        *ResultTable(), kListExportSheet, ResultExportSuffix());
}

void MainWindow::ExportExcel2Menu_Selected() {
  if (!AskExportConfirmation(this, program_.services, Gbk("查询记录"))) return;
  ExportResultListToXlsTemplate(this, {program_.programFolder, program_.services, program_.exportDatabase, ui_.statusBar},
                                *ResultTable());
}

}  // namespace zentrova
