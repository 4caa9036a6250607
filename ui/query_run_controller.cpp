/*
 * Wires the main window's query commands to a QueryRun and shows what the run reports on the main
 * window, the import window and the statistics window. Each command first refuses while a run goes
 * or an Excel import loads the list. It then checks that a courier is chosen, fills the result
 * table and starts the run with the thread-count box's text. The run reports through a
 * CoalescedRunView built on the window's poster, which hands gathered changes to ApplyRunView. The
 * elapsed timer's ticks drive the caption.
 */
#include "ui/query_run_controller.h"

#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <map>
#include <optional>
#include <vector>

#include "foundation/clock.h"
#include "foundation/date_time.h"
#include "foundation/file_io.h"
#include "foundation/text.h"
#include "records/excel_import.h"
#include "ui/controls/gbk_text.h"
#include "ui/import_window.h"
#include "ui/main_window.h"
#include "ui/program_context.h"
#include "ui/statistics_window.h"

namespace zentrova {

void QueryRunController::ApplyRunView(const RunViewChanges& p) {
  const MainWindowControls& ui = window_.Controls();
  // The side windows may not be loaded; the parts of the changes that touch them are then skipped.
  auto* statistics = program_.windows.statistics.As<StatisticsWindow>();
  auto* import = program_.windows.import.As<ImportWindow>();
  // Only the fields the changes carry are applied; an unset optional leaves its control as it is.
  if (p.controlsEnabled) {
    const bool on = *p.controlsEnabled;
    for (QWidget* w : std::initializer_list<QWidget*>{ui.threadCountBox, ui.queryButton, ui.numberBox,
                                                      ui.initialsBox, ui.companySearchList, ui.companyList}) {
      if (w) w->setEnabled(on);
    }
    if (import) {
      if (import->ImportAndQueryButton()) import->ImportAndQueryButton()->setEnabled(on);
      if (import->ImportOnlyButton()) import->ImportOnlyButton()->setEnabled(on);
    }
    if (statistics) statistics->SetRuleControlsEnabled(on);
  }
  // The caption shows the new run's time from its start, also for a run that
  // ends before the clock's first tick.
  if (p.timerStarted) ShowElapsedCaption(0);
  // The timer's period is 10 while the run goes and 0 once it has stopped.
  if (p.timerRunning) ui.elapsedTimer->SetPeriod(*p.timerRunning ? 10 : 0);
  if (p.progress) {
    // The progress pair holds the maximum first and the value second.
    ui.queryProgress->setMaximum(p.progress->first);
    ui.queryProgress->setValue(p.progress->second);
  }
  if (p.progressVisible) ui.queryProgress->setVisible(*p.progressVisible);
  for (const auto& [part, text] : p.status) ui.statusBar->SetPartText(part, text);
  if (statistics) {
    for (const auto& [name, text] : p.labels) statistics->SetLabelText(name, text);
  }
  for (const auto& [text, title] : p.messages) {
    // An empty title shows the box with its default title.
    program_.services.messages->Show(&window_, text,
                                     title.empty() ? std::nullopt : std::optional<std::string>(title));
  }
}

QueryRunController::QueryRunController(ProgramContext& program, MainWindow& window)
    : QObject(nullptr),
      program_(program),
      window_(window),
      results_(window.ResultTable()),
      relay_(program.programFolder),
      clock_(program.services.clock),
      view_(window.Poster(), [this](const RunViewChanges& changes) { ApplyRunView(changes); }) {
  // The run gets the context's clock when there is one, else the system clock.
  const Clock& clock = program_.services.clock ? *program_.services.clock : GetSystemClock();
  run_ = std::make_unique<QueryRun>(*results_, *program_.runInputs, view_, clock,
                                    [this](const std::string& code, const std::string& number) {
                                      return relay_.QueryTracking(code, number);
                                    });
  // Registered so that closing the program can stop this run; the destructor removes it before the
  // run is destroyed.
  program_.runs.Add(run_.get());
  const MainWindowControls& ui = window_.Controls();
  connect(ui.queryButton, &QPushButton::clicked, this, &QueryRunController::QueryButton_Clicked);
  connect(ui.elapsedTimer, &PeriodTimer::Tick, this, &QueryRunController::ElapsedTimer_Tick);
  // An entry the menu lacks is left unwired.
  if (QAction* action = MainWindow::MenuEntry(ui.resultMenu, "导入查询")) {
    connect(action, &QAction::triggered, this, &QueryRunController::ImportQueryMenu_Selected);
  }
  if (QAction* action = MainWindow::MenuEntry(ui.resultMenu, "重新查询")) {
    connect(action, &QAction::triggered, this, &QueryRunController::RequeryMenu_Selected);
  }
}

QueryRunController::~QueryRunController() {
  program_.runs.Remove(run_.get());
  run_.reset();
}

bool QueryRunController::RefuseWhenBusy() {
  // A running query is reported ahead of a list load when both hold.
  const char* text = run_->Running() ? kQueryRunBusyText : listLoading_ ? kExcelImportBusyText : nullptr;
  if (text == nullptr) return false;
  // The run's next progress text would replace a status text at once: the
  // refusal is shown in a box, then left in part 3 when the box closes.
  program_.services.messages->Show(&window_, text);
  window_.Controls().statusBar->SetPartText(kMessagePart, text);
  return true;
}

bool QueryRunController::CourierChosen() {
  if (!window_.Controls().courierCodeBox->Text().empty()) return true;
  program_.services.messages->Show(&window_, Gbk("请先选择快递公司！"), Gbk("温馨提示"));
  return false;
}

void QueryRunController::QueryButton_Clicked() {
  if (RefuseWhenBusy() || !CourierChosen()) return;
  const std::string numbers = window_.Controls().numberBox->Text();
  if (numbers.empty()) {
    program_.services.messages->Show(&window_, Gbk("请输入单号！"), Gbk("温馨提示"));
    return;
  }
  // The typed numbers replace every row of the result list before the run starts over them.
  results_->ReplaceAll(RowsForNumbers(numbers));
  run_->Start(window_.Controls().threadCountBox->Text());
}

void QueryRunController::ImportQueryMenu_Selected() {
  if (RefuseWhenBusy() || !CourierChosen()) return;
  // The list is emptied before the dialog, so a cancel or an unreadable file leaves it empty.
  results_->Clear();
  FileDialogRequest request;
  request.filter = Gbk("文本文件(*.txt)|*.txt");
  request.defaultSuffix = "txt";
  request.initialPath =
      QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
  if (auto path = program_.services.fileDialogs->AskOpenFile(&window_, request)) {
    // A file that cannot be read gives no rows, as an empty one would.
    results_->ReplaceAll(RowsForNumbers(UserFileTextWithCrLf(ReadWholeText(*path).value_or(std::string()))));
  }
  // Also after a cancel: the empty run ends at once with its closing texts.
  run_->Start(window_.Controls().threadCountBox->Text());
}

void QueryRunController::RequeryMenu_Selected() {
  if (RefuseWhenBusy() || !CourierChosen()) return;
  // RowsForRequery is computed from the current table before ReplaceAll overwrites it.
  results_->ReplaceAll(RowsForRequery(*results_));
  run_->Start(window_.Controls().threadCountBox->Text());
}

void QueryRunController::StartOverCurrentRows() { run_->Start(window_.Controls().threadCountBox->Text()); }

void QueryRunController::ElapsedTimer_Tick() {
  const std::optional<int32_t> elapsed = run_->TickElapsed();
  if (!elapsed) return;  // the run has ended; the caption keeps its last time
  ShowElapsedCaption(*elapsed);
}

void QueryRunController::ShowElapsedCaption(int32_t elapsedMs) {
  const QString caption = FromGbk(Gbk("Zentrova（多线程）20160806  - 本次查询计时：") +
                                  FormatSecondsAsClock(elapsedMs / 1000));
  // The title is set only when it differs, so the ticks within one second do not retitle the
  // window.
  if (window_.windowTitle() != caption) window_.setWindowTitle(caption);
}

}  // namespace zentrova
