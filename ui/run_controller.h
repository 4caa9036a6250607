// One window's run over its list: the commands that start it (the start
// button, the list menu's import and re-run), the refusal while it goes, the
// caption clock, and the window side of its run view (status-bar parts,
// progress bar, disabled inputs, labels). The main window's query
// run and the multi-thread subscription window's run are two set-ups of it;
// a run goes on while its window is hidden.
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/row_run.h"
#include "ui/controls/ui_poster.h"
#include "ui/run_window_view.h"

class QProgressBar;
class QPushButton;
class QWidget;

namespace zentrova {

class EditBox;
class MultiLineEditBox;
class PartStatusBar;
class PeriodTimer;
class ProgramRuns;
class ReportList;
class Window;
struct ProgramContext;

// The window's controls a run drives.
struct RunControls {
  Window* window = nullptr;  // parent of messages and dialogs; its caption shows the clock
  ReportList* list = nullptr;  // the rows the run works
  EditBox* courierCodeBox = nullptr;  // empty: no courier chosen, the commands refuse
  EditBox* threadCountBox = nullptr;
  MultiLineEditBox* numberBox = nullptr;
  QPushButton* startButton = nullptr;
  PeriodTimer* elapsedTimer = nullptr;
  QProgressBar* progress = nullptr;
  PartStatusBar* statusBar = nullptr;
  std::vector<QWidget*> inputs;  // disabled while a run goes
};

// What sets one kind's run apart: its window's controls, its texts and the
// rows its commands build.
struct RunControllerSetup {
  RunControls controls;
  UiPoster::Handle poster;
  const char* captionHead = "";     // UTF-8: the caption before the elapsed time
  const char* fileFilter = "";      // UTF-8: the import's file dialog filter
  bool emptyNumbersRefused = false;  // the start button says "请输入单号！" for an empty box
  // The kind's work, made once for the run.
  std::function<std::unique_ptr<RowWork>()> makeWork;
  // The rows of the start button (the number box's text), of the import (the
  // chosen file) and of the re-run (the list as it stands).
  std::function<std::vector<TextTable::Row>(std::string_view numbers)> rowsForNumbers;
  std::function<std::vector<TextTable::Row>(const std::filesystem::path& file)> rowsForFile;
  std::function<std::vector<TextTable::Row>(const TextTable& list)> rowsForRerun;
  // Puts the re-run's rows into the list (a filtered list keeps its filtered
  // state through a re-run).
  std::function<void(std::vector<TextTable::Row> rows)> replaceForRerun;
  // Optional: runs right before every start (inputs the workers read afresh).
  std::function<void()> beforeStart;
  // Optional: the inputs of other windows that a run disables too.
  std::function<void(bool enabled)> setOtherInputsEnabled;
  // Optional: shows a counter label of the run (name, text; GBK).
  std::function<void(const std::string& name, const std::string& text)> showLabel;
};

// A window's run together with what its threads use while it goes (the list, the clock, the run
// view), declared in the one order that ends the run first: its destructor stops it and waits for
// its threads before anything they use goes (checked at compile time). The program's runs count it
// for as long as it exists, so that closing the program stops it with the others.
class WindowRun {
 public:
  WindowRun(ProgramRuns& runs, std::shared_ptr<TextTable> list, std::shared_ptr<const Clock> clock,
            UiPoster::Handle poster, CoalescedRunView::Apply apply, std::unique_ptr<RowWork> work);
  ~WindowRun();
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  RowRun& Run() { return run_; }
  const RowRun& Run() const { return run_; }
  TextTable& List() const { return *list_; }

 private:
  ProgramRuns& runs_;
  const std::shared_ptr<TextTable> list_;
  const std::shared_ptr<const Clock> clock_;  // the system clock when empty
  CoalescedRunView view_;
  RowRun run_;  // last (checked): ends before what it uses
};

class RunController : public QObject {
  Q_OBJECT
 public:
  RunController(ProgramContext& program, RunControllerSetup setup);
  ~RunController() override;  // stops a run that is going and waits for it to end

  RowRun& Run() { return run_.Run(); }
  // True while a run is going; run-starting commands, filters and row deletes
  // are then refused with the run's busy text, shown in a message box with the
  // default title and kept in status-bar part 3.
  bool Busy() const { return run_.Run().Running(); }
  // An Excel import fills the list from BeginListLoad() until EndListLoad();
  // the same commands are refused meanwhile, with kExcelImportBusyText.
  void BeginListLoad() { listLoading_ = true; }
  void EndListLoad() { listLoading_ = false; }
  bool ListLoading() const { return listLoading_; }
  // Shows the refusal while a run goes or the list is being loaded; returns
  // whether it refused.
  bool RefuseWhenBusy();

  // The commands (UI thread).
  void StartButton_Clicked();
  void ImportMenu_Selected();
  void RerunMenu_Selected();
  void ElapsedTimer_Tick();
  // Starts a run over the rows the list holds now, with the thread-count
  // box's limit (the library import fills the list first).
  void StartOverCurrentRows();
  // The caption clock: the run's elapsed time in whole seconds (UI thread).
  void ShowElapsedCaption(int32_t elapsedMs);

 private:
  bool CourierChosen();
  void ApplyRunView(const RunViewChanges& changes);

  ProgramContext& program_;
  RunControllerSetup setup_;
  const RunControls& ui_;  // setup_.controls
  bool listLoading_ = false;
  WindowRun run_;
};

}  // namespace zentrova
