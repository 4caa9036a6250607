// The result list's records commands: its five filters and "显示所有", the
// text and HTML exports, the number library and the history.
#include <QAction>
#include <QMenu>

#include "engine/query_run.h"
#include "records/list_kinds.h"
#include "records/number_library.h"
#include "ui/controls/gbk_text.h"
#include "ui/list_records_commands.h"
#include "ui/main_window.h"
#include "ui/query_run_controller.h"

namespace zentrova {

void MainWindow::ConnectRecordsCommands() {
  resultRecords_ = std::make_unique<ListRecordsCommands>(
      program_, ListRecordsSetup{this, ui_.resultList, ui_.statusBar, ui_.resultMenu, &ResultListKind(),
                                 [this] { return queryRuns_->RefuseWhenBusy(); }});
  auto wire = [this](const char* entry, void (MainWindow::*handler)()) {
    if (QAction* action = MenuEntry(ui_.resultMenu, entry)) connect(action, &QAction::triggered, this, handler);
  };
  wire("只看未签收", &MainWindow::ShowUnsignedMenu_Selected);
  wire("只看已签收", &MainWindow::ShowSignedMenu_Selected);
  wire("只看延误", &MainWindow::ShowDelayedMenu_Selected);
  wire("只看登记疑难件", &MainWindow::ShowRegisteredMenu_Selected);
  wire("只看查询失败", &MainWindow::ShowFailedMenu_Selected);
  wire("显示所有", &MainWindow::ShowAllMenu_Selected);
  wire("保存为TXT", &MainWindow::SaveTxtMenu_Selected);
  wire("导出HTML文件", &MainWindow::ExportHtmlMenu_Selected);
  wire("导入单号库数据", &MainWindow::ImportLibraryMenu_Selected);
  wire("保存到单号库", &MainWindow::SaveToLibraryMenu_Selected);
  wire("删除单号库数据", &MainWindow::DeleteLibraryMenu_Selected);
  wire("保存本次查询记录", &MainWindow::SaveHistoryMenu_Selected);
  wire("删除上次保存记录", &MainWindow::DeleteHistoryMenu_Selected);
}

void MainWindow::ShowUnsignedMenu_Selected() { resultRecords_->FilterBy(Gbk("只看未签收")); }
void MainWindow::ShowSignedMenu_Selected() { resultRecords_->FilterBy(Gbk("只看已签收")); }
void MainWindow::ShowDelayedMenu_Selected() { resultRecords_->FilterBy(Gbk("只看延误")); }
void MainWindow::ShowRegisteredMenu_Selected() { resultRecords_->FilterBy(Gbk("只看登记疑难件")); }
void MainWindow::ShowFailedMenu_Selected() { resultRecords_->FilterBy(Gbk("只看查询失败")); }
void MainWindow::ShowAllMenu_Selected() { resultRecords_->ShowAll(); }
void MainWindow::SaveTxtMenu_Selected() { resultRecords_->SaveTxt(); }
void MainWindow::ExportHtmlMenu_Selected() { resultRecords_->ExportHtml(); }

void MainWindow::SaveToLibraryMenu_Selected() {
  const bool saved = SaveToLibrary(program_.programFolder / kLibraryFile, *ResultTable());
  ui_.statusBar->SetPartText(kMessagePart, saved ? kLibrarySavedText : kLibrarySaveFailedText);
}

void MainWindow::ImportLibraryMenu_Selected() {
  const std::filesystem::path library = program_.programFolder / kLibraryFile;
  if (ReadLibraryText(library).empty()) return;  // silent, run or no run
  // The import replaces the rows a going run writes into: refused meanwhile.
  if (queryRuns_->RefuseWhenBusy()) return;
  if (program_.services.messages->Show(this, kImportLibraryQuestion, std::nullopt, MessageButtons::YesNo) !=
      MessageAnswer::Yes) {
    return;
  }
  ResultTable()->Clear();
  ResultTable()->ReplaceAll(LibraryRows(ReadLibraryText(library)));
  ui_.resultList->Model().RefreshNow();
  queryRuns_->StartOverCurrentRows();
}

void MainWindow::DeleteLibraryMenu_Selected() {
  const bool deleted = DeleteRecordFile(program_.programFolder / kLibraryFile);
  ui_.statusBar->SetPartText(kMessagePart, deleted ? kLibraryDeletedText : kLibraryDeleteFailedText);
}

void MainWindow::SaveHistoryMenu_Selected() {
  const bool saved = SaveHistory(program_.programFolder / kHistoryFile, *ResultTable());
  ui_.statusBar->SetPartText(kMessagePart, saved ? kHistorySavedText : kHistorySaveFailedText);
}

void MainWindow::DeleteHistoryMenu_Selected() {
  const bool deleted = DeleteRecordFile(program_.programFolder / kHistoryFile);
  ui_.statusBar->SetPartText(kMessagePart, deleted ? kHistoryDeletedText : kHistoryDeleteFailedText);
}

}  // namespace zentrova
