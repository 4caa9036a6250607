#include "ui/run_controller.h"

#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <optional>

#include "foundation/clock.h"
#include "foundation/date_time.h"
#include "records/excel_import.h"
#include "ui/controls/edit_box.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/period_timer.h"
#include "ui/controls/report_list.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/window.h"
#include "ui/program_context.h"

namespace zentrova {

WindowRun::WindowRun(ProgramRuns& runs, std::shared_ptr<TextTable> list, std::shared_ptr<const Clock> clock,
                     UiPoster::Handle poster, CoalescedRunView::Apply apply, std::unique_ptr<RowWork> work)
    : runs_(runs),
      list_(std::move(list)),
      clock_(std::move(clock)),
      view_(std::move(poster), std::move(apply)),
      run_(*list_, view_, clock_ ? *clock_ : GetSystemClock(), std::move(work)) {
  ZENTROVA_ASSERT_LAST_MEMBER(WindowRun, run_);
  runs_.Add(&run_);
}

WindowRun::~WindowRun() { runs_.Remove(&run_); }

RunController::RunController(ProgramContext& program, RunControllerSetup setup)
    : QObject(nullptr),
      program_(program),
      setup_(std::move(setup)),
      ui_(setup_.controls),
      run_(program.runs, ui_.list->SharedTable(), program.services.clock, setup_.poster,
           [this](const RunViewChanges& changes) { ApplyRunView(changes); }, setup_.makeWork()) {
  connect(ui_.startButton, &QPushButton::clicked, this, &RunController::StartButton_Clicked);
  connect(ui_.elapsedTimer, &PeriodTimer::Tick, this, &RunController::ElapsedTimer_Tick);
}

RunController::~RunController() = default;

bool RunController::RefuseWhenBusy() {
  const std::string text = run_.Run().Running() ? run_.Run().BusyText() : listLoading_ ? kExcelImportBusyText.str() : "";
  if (text.empty()) return false;
  // The run's next progress text would replace a status text at once: the
  // refusal is shown in a box, then left in part 3 when the box closes.
  program_.services.messages->Show(ui_.window, text);
  ui_.statusBar->SetPartText(kMessagePart, text);
  return true;
}

bool RunController::CourierChosen() {
  if (!ui_.courierCodeBox->Text().empty()) return true;
  program_.services.messages->Show(ui_.window, Gbk("请先选择快递公司！"), Gbk("温馨提示"));
  return false;
}

void RunController::StartOverCurrentRows() {
  // The inputs as the window holds them now, whatever published them before.
  if (setup_.beforeStart) setup_.beforeStart();
  run_.Run().Start(ui_.threadCountBox->Text());
}

void RunController::StartButton_Clicked() {
  if (RefuseWhenBusy() || !CourierChosen()) return;
  const std::string numbers = ui_.numberBox->Text();
  if (numbers.empty() && setup_.emptyNumbersRefused) {
    program_.services.messages->Show(ui_.window, Gbk("请输入单号！"), Gbk("温馨提示"));
    return;
  }
  run_.List().ReplaceAll(setup_.rowsForNumbers(numbers));
  StartOverCurrentRows();
}

void RunController::ImportMenu_Selected() {
  if (RefuseWhenBusy() || !CourierChosen()) return;
  FileDialogRequest request;
  request.filter = Gbk(setup_.fileFilter);
  request.defaultSuffix = "txt";
  request.initialPath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
  const std::optional<std::filesystem::path> path = program_.services.fileDialogs->AskOpenFile(ui_.window, request);
  // A cancelled dialog changes nothing: the rows, counters and texts of the
  // last run stay, and no run starts.
  if (!path) return;
  run_.List().ReplaceAll(setup_.rowsForFile(*path));
  StartOverCurrentRows();
}

void RunController::RerunMenu_Selected() {
  if (RefuseWhenBusy() || !CourierChosen()) return;
  setup_.replaceForRerun(setup_.rowsForRerun(run_.List()));
  StartOverCurrentRows();
}

void RunController::ElapsedTimer_Tick() {
  const std::optional<int32_t> elapsed = run_.Run().TickElapsed();
  if (!elapsed) return;  // the run has ended; the caption keeps its last time
  ShowElapsedCaption(*elapsed);
}

void RunController::ShowElapsedCaption(int32_t elapsedMs) {
  const QString caption = FromGbk(Gbk(setup_.captionHead) + FormatSecondsAsClock(elapsedMs / 1000));
  if (ui_.window->windowTitle() != caption) ui_.window->setWindowTitle(caption);
}

void RunController::ApplyRunView(const RunViewChanges& p) {
  if (p.controlsEnabled) {
    const bool on = *p.controlsEnabled;
    for (QWidget* w : ui_.inputs) {
      if (w) w->setEnabled(on);
    }
    if (setup_.setOtherInputsEnabled) setup_.setOtherInputsEnabled(on);
  }
  // The caption shows the new run's time from its start, also for a run that
  // ends before the clock's first tick.
  if (p.timerStarted) ShowElapsedCaption(0);
  if (p.timerRunning) ui_.elapsedTimer->SetPeriod(*p.timerRunning ? 10 : 0);
  if (p.progress) {
    ui_.progress->setMaximum(p.progress->first);
    ui_.progress->setValue(p.progress->second);
  }
  if (p.progressVisible) ui_.progress->setVisible(*p.progressVisible);
  for (const auto& [part, text] : p.status) ui_.statusBar->SetPartText(part, text);
  if (setup_.showLabel) {
    for (const auto& [name, text] : p.labels) setup_.showLabel(name, text);
  }
}

}  // namespace zentrova
