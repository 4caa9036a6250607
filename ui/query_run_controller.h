// The main window's query run: the commands "查询", "导入查询" and "重新查询",
// the run itself (engine/query_run.h) over the result list, and the window
// side of the run view (status-bar parts, statistics labels, progress bar,
// disabled inputs, elapsed-time caption).
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "ui/controls/ui_poster.h"

namespace zentrova {

class MainWindow;
struct ProgramContext;

// Carries a run's reports to the UI thread. Reports are state (the latest
// text of a part or label, the latest progress), so they are gathered and
// applied together at most once per UI event-loop turn: a run of thousands of
// rows a second posts a handful of updates, not four per row.
class QueryRunWindowView : public RunView {
 public:
  QueryRunWindowView(ProgramContext& program, MainWindow& window, UiPoster::Handle poster);

  void SetStatusText(int part, const std::string& text) override;
  void SetLabelText(const std::string& labelName, const std::string& text) override;
  void SetProgressVisible(bool visible) override;
  void SetProgress(int maximum, int position) override;
  void SetControlsEnabled(bool enabled) override;
  void SetElapsedTimerRunning(bool running) override;
  void ShowMessage(const std::string& text, const std::string& title) override;

 private:
  struct Pending;
  template <typename Change>
  void Update(Change change);
  void Flush();  // UI thread

  ProgramContext& program_;
  MainWindow& window_;
  UiPoster::Handle poster_;
  std::mutex mutex_;
  std::unique_ptr<Pending> pending_;
  bool flushPosted_ = false;
};

class QueryRunController : public QObject {
  Q_OBJECT
 public:
  QueryRunController(ProgramContext& program, MainWindow& window);
  ~QueryRunController() override;  // stops a run that is going and waits for it to end

  QueryRun& Run() { return *run_; }
  // True while a query run is going; run-starting commands, filters and row
  // deletes are then refused with kQueryRunBusyText in status-bar part 3.
  bool Busy() const { return run_->Running(); }
  // Shows the refusal when busy; returns Busy().
  bool RefuseWhenBusy();

  // The commands (UI thread).
  void QueryButton_Clicked();
  void ImportQueryMenu_Selected();
  void RequeryMenu_Selected();
  void ElapsedTimer_Tick();

 private:
  bool CourierChosen();

  ProgramContext& program_;
  MainWindow& window_;
  std::shared_ptr<TextTable> results_;
  RelayClient relay_;
  std::shared_ptr<const Clock> clock_;  // kept for the run; the system clock when empty
  QueryRunWindowView view_;
  std::unique_ptr<QueryRun> run_;  // last: ends before what it uses
};

}  // namespace zentrova
