#include "ui/subscription_run_controller.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <optional>

#include "foundation/date_time.h"
#include "foundation/file_io.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/multi_subscribe_window.h"
#include "ui/program_context.h"

namespace zentrova {

namespace {
constexpr int kCompanyNameColumn = 1;
}  // namespace

SubscriptionRunController::SubscriptionRunController(ProgramContext& program, MultiSubscribeWindow& window)
    : QObject(nullptr),
      program_(program),
      window_(window),
      list_(window.SubscriptionTable()),
      relay_(program.programFolder),
      clock_(program.services.clock),
      view_(window.Poster(), [this](const RunViewChanges& changes) { ApplyRunView(changes); }) {
  const Clock& clock = clock_ ? *clock_ : GetSystemClock();
  run_ = std::make_unique<SubscriptionRun>(
      *list_, inputs_, view_, clock,
      [this](const std::string& code, const std::string& number) { return relay_.PushSubscription(code, number); },
      program.programFolder);
  program_.runs.Add(run_.get());  // closing the program stops it with the others

  const MultiSubscribeWindowControls& ui = window_.Controls();
  connect(ui.subscribeButton, &QPushButton::clicked, this, &SubscriptionRunController::SubscribeButton_Clicked);
  connect(ui.elapsedTimer, &PeriodTimer::Tick, this, &SubscriptionRunController::ElapsedTimer_Tick);
  if (QAction* action = MenuEntry(ui.listMenu, "导入订阅")) {
    connect(action, &QAction::triggered, this, &SubscriptionRunController::ImportMenu_Selected);
  }
  if (QAction* action = MenuEntry(ui.listMenu, "重新订阅")) {
    connect(action, &QAction::triggered, this, &SubscriptionRunController::ResubscribeMenu_Selected);
  }

  // Workers read the courier and the record's company name from the inputs,
  // never from the widgets: every change is published here.
  connect(ui.courierCodeBox, &EditBox::Changed, this, &SubscriptionRunController::PublishCourier);
  connect(ui.courierNameBox, &EditBox::Changed, this, &SubscriptionRunController::PublishCourier);
  ReportList* search = ui.companySearchList;
  connect(search->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &SubscriptionRunController::PublishSearchListName);
  connect(&search->Model(), &QAbstractItemModel::modelReset, this,
          &SubscriptionRunController::PublishSearchListName);
  connect(ui.initialsBox, &EditBox::Changed, this, &SubscriptionRunController::PublishSearchListName);
  connect(search, &ReportList::Clicked, this, &SubscriptionRunController::PublishSearchListName);
}

SubscriptionRunController::~SubscriptionRunController() {
  program_.runs.Remove(run_.get());
  run_.reset();
}

void SubscriptionRunController::PublishCourier() {
  const MultiSubscribeWindowControls& ui = window_.Controls();
  inputs_.SetCourier(ui.courierCodeBox->Text(), ui.courierNameBox->Text());
}

void SubscriptionRunController::PublishSearchListName() {
  const ReportList* search = window_.Controls().companySearchList;
  inputs_.SetSearchListName(search->CellText(search->FirstSelectedRow(), kCompanyNameColumn));
}

bool SubscriptionRunController::RefuseWhenBusy() {
  if (!run_->Running()) return false;
  // The run's next progress text would replace a status text at once: the
  // refusal is shown in a box, then left in part 3 when the box closes.
  program_.services.messages->Show(&window_, kSubscriptionRunBusyText);
  window_.Controls().statusBar->SetPartText(kMessagePart, kSubscriptionRunBusyText);
  return true;
}

bool SubscriptionRunController::CourierChosen() {
  if (!window_.Controls().courierCodeBox->Text().empty()) return true;
  program_.services.messages->Show(&window_, Gbk("请先选择快递公司！"), Gbk("温馨提示"));
  return false;
}

void SubscriptionRunController::StartRun() {
  // The inputs as the window holds them now, whatever published them before.
  PublishCourier();
  PublishSearchListName();
  window_.Controls().subscriptionList->Model().RefreshNow();
  run_->Start(window_.Controls().threadCountBox->Text());
}

void SubscriptionRunController::SubscribeButton_Clicked() {
  if (RefuseWhenBusy() || !CourierChosen()) return;
  // An empty box is no refusal: the run starts with no rows.
  list_->ReplaceAll(SubscriptionRowsForNumbers(window_.Controls().numberBox->Text()));
  StartRun();
}

void SubscriptionRunController::ImportMenu_Selected() {
  if (RefuseWhenBusy() || !CourierChosen()) return;
  list_->Clear();
  FileDialogRequest request;
  request.filter = Gbk("文本文件(*.txt)|*.txt|");
  request.defaultSuffix = "txt";
  request.initialPath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
  if (auto path = program_.services.fileDialogs->AskOpenFile(&window_, request)) {
    // A file that cannot be read gives no rows, as an empty one would.
    list_->ReplaceAll(SubscriptionRowsForFile(ReadWholeFile(*path).value_or(std::string())));
  }
  // Also after a cancel: the empty run ends at once with its closing text and record.
  StartRun();
}

void SubscriptionRunController::ResubscribeMenu_Selected() {
  if (RefuseWhenBusy() || !CourierChosen()) return;
  list_->ReplaceAll(SubscriptionRowsForResubscribe(*list_));
  StartRun();
}

void SubscriptionRunController::ElapsedTimer_Tick() {
  const std::optional<int32_t> elapsed = run_->TickElapsed();
  if (!elapsed) return;  // the run has ended; the caption keeps its last time
  ShowElapsedCaption(*elapsed);
}

void SubscriptionRunController::ShowElapsedCaption(int32_t elapsedMs) {
  const QString caption = FromGbk(Gbk("Halvorn（多线程） - 本次计时：") + FormatSecondsAsClock(elapsedMs / 1000));
  if (window_.windowTitle() != caption) window_.setWindowTitle(caption);
}

void SubscriptionRunController::ApplyRunView(const RunViewChanges& p) {
  const MultiSubscribeWindowControls& ui = window_.Controls();
  if (p.controlsEnabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{ui.threadCountBox, ui.subscribeButton, ui.numberBox,
                                                      ui.initialsBox, ui.companyList, ui.companySearchList}) {
      w->setEnabled(*p.controlsEnabled);
    }
  }
  // The caption shows the new run's time from its start, also for a run that
  // ends before the clock's first tick.
  if (p.timerStarted) ShowElapsedCaption(0);
  if (p.timerRunning) ui.elapsedTimer->SetPeriod(*p.timerRunning ? 10 : 0);
  if (p.progress) {
    ui.progress->setMaximum(p.progress->first);
    ui.progress->setValue(p.progress->second);
  }
  if (p.progressVisible) ui.progress->setVisible(*p.progressVisible);
  for (const auto& [part, text] : p.status) ui.statusBar->SetPartText(part, text);
  for (const auto& [text, title] : p.messages) {
    program_.services.messages->Show(&window_, text,
                                     title.empty() ? std::nullopt : std::optional<std::string>(title));
  }
}

}  // namespace zentrova
