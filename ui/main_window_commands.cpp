// The main window's smaller commands: the popup menus of the number box and
// the result list, copying, pasting, clearing and deleting, the thread-count
// box, the folding operation panel, the docking of the
// side windows, the number-range window, and the detail lookup and remark
// window of a row.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "engine/relay_client.h"
#include "engine/tracking_detail.h"
#include "foundation/text.h"
#include "ui/controls/folding_panel.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/import_window.h"
#include "ui/list_commands.h"
#include "ui/main_window.h"
#include "ui/run_controller.h"
#include "ui/range_input_window.h"
#include "ui/register_window.h"
#include "ui/statistics_window.h"
#include "ui/remark_window.h"
#include "ui/tracking_detail_window.h"

namespace zentrova {

namespace {

// Labels of the copied row, for columns 1 to 16 in order.
const char* const kRowLabels[] = {"查询时间：",         "\r\n快递单号：",     "\r\n快递公司：",   "\r\n发出物流时间：",
                                  "\r\n发出物流信息：", "\r\n最后更新时间：", "\r\n最后更新物流：", "\r\n最后状态：",
                                  "\r\n备注：",         "\r\n时效（分钟）：", "\r\n发出日期：",   "\r\n发出时间：",
                                  "\r\n签收日期：",     "\r\n签收时间：",     "\r\nState：",      "\r\n延误："};
static_assert(std::size(kRowLabels) == 16);

}  // namespace

void MainWindow::ConnectCommandHandlers() {
  connect(ui_.threadCountBox, &EditBox::FocusLost, this, &MainWindow::ThreadCountBox_LostFocus);
  connect(ui_.panelHoverTimer, &PeriodTimer::Tick, this, &MainWindow::PanelHoverTimer_Tick);
  connect(ui_.batchSubscribeButton, &QPushButton::clicked, this, &MainWindow::BatchSubscribeButton_Clicked);
  connect(ui_.multiThreadSubscribeButton, &QPushButton::clicked, this,
          &MainWindow::MultiThreadSubscribeButton_Clicked);
  connect(ui_.numberBox, &MultiLineEditBox::RightMouseDown, this, &MainWindow::NumberBox_RightMouseDown);
  connect(ui_.resultList, &ReportList::RightClicked, this, &MainWindow::ResultList_RightClick);
  connect(ui_.resultList, &ReportList::DoubleClicked, this, &MainWindow::ResultList_DoubleClicked);

  detailLookup_ = [folder = program_.programFolder, clock = program_.services.clock](
                      const std::string& code, const std::string& number, const std::string& name) {
    return LookupTrackingDetail(RelayClient(folder), code, number, name, clock ? *clock : GetSystemClock());
  };
  widgetUnderMouse_ = [] { return QApplication::widgetAt(QCursor::pos()); };
}

ListCommandTarget MainWindow::ResultListTarget() const {
  return {const_cast<MainWindow*>(this), ui_.resultList, ui_.statusBar, &program_.services};
}

std::string MainWindow::SelectedNumber() const { return SelectedListNumber(ResultListTarget()); }

void MainWindow::PanelHoverTimer_Tick() {
  if (!widgetUnderMouse_) return;
  FoldPanelUnderPointer(widgetUnderMouse_(), ui_.operationPanel, ui_.foldButton, ui_.unfoldButton);
}

void MainWindow::BatchSubscribeButton_Clicked() {
  if (program_.windows.subscribe.Load()) program_.windows.subscribe.SetVisible(true);
}

void MainWindow::MultiThreadSubscribeButton_Clicked() {
  if (program_.windows.multiSubscribe.Load()) program_.windows.multiSubscribe.SetVisible(true);
}

void MainWindow::NumberBox_RightMouseDown() { PopupAtPointer(ui_.numberMenu); }

void MainWindow::RangeInputMenu_Selected() {
  RangeInputWindow::OpenModal(this, ui_.numberBox, program_.services.messages, program_.background,
                             QStringLiteral("MainRangeInputWindow"));
}

void MainWindow::ResultList_RightClick() { PopupAtPointer(ui_.resultMenu); }

void MainWindow::PositionChanged() {
  if (isMinimized() && trayCanRestore_ && trayCanRestore_()) {
    // After the state change is through: showing a window minimised makes it
    // visible once more right after this event.
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) hide();
    });
  }
  // The side windows keep their size and visibility; the register slot is
  // placed even before its window loads, so it opens under the main window.
  const QRect frame = frameGeometry();
  auto place = [](WindowSlot& slot, QPoint at) { slot.SetPlace(at.x(), at.y()); };
  place(program_.windows.registerWindow, RegisterWindow::DockPlace(frame));
  if (program_.windows.import.IsLoaded()) place(program_.windows.import, ImportWindow::DockPlace(frame));
  if (program_.windows.statistics.IsLoaded()) place(program_.windows.statistics, StatisticsWindow::DockPlace(frame));
}

void MainWindow::CopyNumberMenu_Selected() { CopySelectedNumber(ResultListTarget()); }

void MainWindow::CopyRowMenu_Selected() {
  const int row = ui_.resultList->FirstSelectedRow();
  std::string text;
  for (int column = 1; column <= 16; ++column) {
    text += Gbk(kRowLabels[column - 1]) + ui_.resultList->CellText(row, column);
  }
  CopySelectedRowText(ResultListTarget(), text);
}

void MainWindow::CopyAllMenu_Selected() { program_.services.clipboard->SetText(ui_.numberBox->Text()); }

void MainWindow::PasteMenu_Selected() { ui_.numberBox->AppendText(program_.services.clipboard->Text()); }

void MainWindow::ClearNumbersMenu_Selected() { ui_.numberBox->SetText(""); }

// Deleting during a query run is refused: the run's workers write the rows it
// has handed out, and a user who deletes mid-run expects the list to hold
// still. Rows keep the positions written when they were added.
void MainWindow::DeleteRowMenu_Selected() {
  if (queryRuns_->RefuseWhenBusy()) return;
  DeleteFirstSelectedRow(ResultListTarget());
}

void MainWindow::DeleteSelectedMenu_Selected() {
  if (queryRuns_->RefuseWhenBusy()) return;
  DeleteSelectedRows(ResultListTarget());
}

void MainWindow::RemarkMenu_Selected() {
  if (SelectedNumber().empty()) {
    ShowSelectOneMessage(ResultListTarget());
    return;
  }
  const TextTable::RowId row = ui_.resultList->RowId(ui_.resultList->FirstSelectedRow());
  WindowSlot remark([this, row] {
    return std::make_unique<RemarkWindow>(ResultTable(), row, program_.services.messages, this);
  });
  remark.Load(WindowSlot::Mode::Modal);
}

void MainWindow::ThreadCountBox_LostFocus() {
  if (TextToInteger(ui_.threadCountBox->Text()) <= 0) ui_.threadCountBox->SetText("2");
}

void MainWindow::ResultList_DoubleClicked() { ShowTrackingDetails(); }

// The lookup's request runs in the background; meanwhile the window keeps
// painting and its timers tick, but the program takes no input until the
// reply is in, and the mouse shows that it is busy.
void MainWindow::ShowTrackingDetails() {
  if (detailLookupPause_ || !detailLookup_) return;
  ui_.detailBox->SetText("");
  const std::string code = ui_.courierCodeBox->Text();
  const std::string name = ui_.courierNameBox->Text();
  const std::string number = SelectedNumber();
  const bool started = RunThenCallback(
      program_.background, Poster(), [lookup = detailLookup_, code, number, name] { return lookup(code, number, name); },
      [this, number](const std::optional<std::string>& text) { ShowFoundDetails(number, text); });
  if (started) detailLookupPause_ = std::make_unique<InputPause>();
}

void MainWindow::ShowFoundDetails(const std::string& number, const std::optional<std::string>& text) {
  detailLookupPause_.reset();
  if (!text) return;  // the relay's error answers end the lookup silently

  ui_.detailBox->SetText(*text);
  program_.services.clipboard->SetText(ui_.detailBox->Text());
  ui_.statusBar->SetPartText(kMessagePart, Gbk("快递单号：") + number + Gbk(" 的物流信息已为您复制！"));
  WindowSlot detail([this, number] {
    return std::make_unique<TrackingDetailWindow>(ui_.detailBox->Text(), number, program_.services.clipboard, this);
  });
  detail.Load(WindowSlot::Mode::Modal);
}

}  // namespace zentrova
