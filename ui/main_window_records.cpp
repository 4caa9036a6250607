// The result list's records commands (its filters and exports, whose menu
// rows every list window shares), the number library and the history.
#include "engine/query_run.h"
#include "records/list_kinds.h"
#include "records/number_library.h"
#include "ui/controls/gbk_text.h"
#include "ui/list_records_commands.h"
#include "ui/main_window.h"
#include "ui/run_controller.h"

namespace zentrova {

void MainWindow::ConnectRecordsCommands() {
  resultRecords_ = std::make_unique<ListRecordsCommands>(
      program_, ListRecordsSetup{this, ui_.resultList, ui_.statusBar, ui_.resultMenu, &ResultListKind(),
                                 [this] { return queryRuns_->RefuseWhenBusy(); }});
}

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
