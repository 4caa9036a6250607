// The main window's query run: the commands "查询", "导入查询" and "重新查询",
// the run itself (engine/query_run.h) over the result list, and the window
// side of the run view (status-bar parts, statistics labels, progress bar,
// disabled inputs, elapsed-time caption, statistics labels).
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "ui/run_window_view.h"

namespace zentrova {

class MainWindow;
struct ProgramContext;

class QueryRunController : public QObject {
  Q_OBJECT
 public:
  QueryRunController(ProgramContext& program, MainWindow& window);
  ~QueryRunController() override;  // stops a run that is going and waits for it to end

  QueryRun& Run() { return *run_; }
  // True while a query run is going; run-starting commands, filters and row
  // deletes are then refused with kQueryRunBusyText, shown in a message box
  // with the default title and kept in status-bar part 3.
  bool Busy() const { return run_->Running(); }
  // An Excel import fills the result list from BeginListLoad() until
  // EndListLoad(); the same commands are refused meanwhile, with
  // kExcelImportBusyText.
  void BeginListLoad() { listLoading_ = true; }
  void EndListLoad() { listLoading_ = false; }
  bool ListLoading() const { return listLoading_; }
  // Shows the refusal while a run goes or the list is being loaded; returns
  // whether it refused.
  bool RefuseWhenBusy();

  // The commands (UI thread).
  void QueryButton_Clicked();
  void ImportQueryMenu_Selected();
  void RequeryMenu_Selected();
  void ElapsedTimer_Tick();
  // Starts a run over the rows the list holds now, with the thread-count
  // box's limit (the library import fills the list first).
  void StartOverCurrentRows();
  // The caption clock: the run's elapsed time in whole seconds (UI thread).
  void ShowElapsedCaption(int32_t elapsedMs);

 private:
  bool CourierChosen();
  // Shows a run's gathered reports on the main window and its side windows.
  void ApplyRunView(const RunViewChanges& changes);

  ProgramContext& program_;
  MainWindow& window_;
  std::shared_ptr<TextTable> results_;
  RelayClient relay_;
  std::shared_ptr<const Clock> clock_;  // kept for the run; the system clock when empty
  CoalescedRunView view_;
  bool listLoading_ = false;
  std::unique_ptr<QueryRun> run_;  // last: ends before what it uses
};

}  // namespace zentrova
