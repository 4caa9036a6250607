/*
 * Builds and drives the multi-thread subscription window: the constructor lays out the controls at
 * fixed design coordinates, builds the three popup menus and then wires the signals, the
 * subscription run and the records commands, which need those controls and menus in place. Created
 * fills the thread count from its setting file, makes the data folders and loads the courier list
 * into the company list. Two timers keep the window in step: every 100 ms the hover timer folds or
 * unfolds the operation panel under the pointer, and every 2000 ms the record-files timer rebuilds
 * the record list from the record folder. Choosing a record puts its file's text into the main
 * window's number box, and row deletions are refused while a run is busy.
 */
#include "ui/multi_subscribe_window.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <system_error>

#include "engine/statistics_settings.h"
#include "engine/subscription_run.h"
#include "foundation/file_io.h"
#include "foundation/text.h"
#include "records/list_kinds.h"
#include "records/subscription_record_files.h"
#include "ui/controls/design_layout.h"
#include "ui/controls/folding_panel.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/list_records_commands.h"
#include "ui/excel_export_commands.h"
#include "ui/main_window.h"
#include "ui/pictures.h"
#include "ui/range_input_window.h"
#include "ui/run_controller.h"

namespace zentrova {

namespace {

// The client area: the design's outer 895 x 478 less the caption bar.
constexpr int kClientWidth = 895;
constexpr int kClientHeight = 448;

// Only the left button (or the keyboard) chooses an entry of the record
// list. A list view selects the entry under any button's press, so a right
// click that only opens "菜单4" would otherwise load that record into the main
// window, even when the menu is then dismissed. The context-menu event comes
// apart from the presses and still opens the menu.
class LeftButtonChoosesOnly : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true swallows the event, so the list view never sees it. Presses, releases and
  // double clicks pass only for the left button. A move passes while no button is held, or while
  // left is held even with others; only a drag holding other buttons without left is eaten.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
        return static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton;
      case QEvent::MouseMove: {
        const Qt::MouseButtons buttons = static_cast<QMouseEvent*>(event)->buttons();
        return buttons != Qt::NoButton && !(buttons & Qt::LeftButton);  // a drag with another button
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }
};

// The parent owns the timer, so Qt deletes it with the window; the object name carries its layout
// name.
PeriodTimer* Timer(QObject* parent, const char* name) {
  auto* timer = new PeriodTimer(parent);
  timer->setObjectName(QString::fromUtf8(name));
  return timer;
}

}  // namespace

MultiSubscribeWindow::MultiSubscribeWindow(ProgramContext& program) : program_(program) {
  SetUpDesign("MultiSubscribeWindow", QString::fromUtf8("Halvorn（多线程）QQ:Vantrel"), {50, 50},
              {kClientWidth, kClientHeight});
  setWindowIcon(ProgramIcon());
  BuildLayout();
  BuildMenus();
  ConnectCommands();
}

// Defaulted here, where RunController and ListRecordsCommands are complete types, as the
// unique_ptr members require. Members go in reverse declaration order, so listRecords_ goes before
// runs_, and runs_ before subscriptionInputs_.
MultiSubscribeWindow::~MultiSubscribeWindow() = default;

void MultiSubscribeWindow::BuildLayout() {
  // The subscription list first: the operation panel lies over its left part.
  auto* list = new ReportList(std::make_shared<TextTable>(), this);
  ui_.subscriptionList = Place(list, "超级列表框2", 5, 7, 490, 418);
  // Widths in pixels: 40 + 150 + 130 + 70 + 75 = 465, inside the list's 490.
  list->SetColumns(SubscriptionColumnTitles(), {40, 150, 130, 70, 75});
  list->SetMultiSelect(true);
  QFont listFont = list->font();
  // The current family follows 幼圆 as a fallback for systems without that font.
  listFont.setFamilies({QString::fromUtf8("幼圆"), listFont.family()});
  list->setFont(listFont);

  // It starts hidden, because the panel starts unfolded.
  ui_.unfoldButton = Button(this, "按钮1", ">", 1, 182, 9, 43);
  ui_.unfoldButton->hide();

  // The panel spans x 1 to 376, so it covers the list (x 5 to 495) up to about its fourth column;
  // the fold button at x 365 to 374 sits on the panel's right edge.
  auto* panel = Place(new QGroupBox(QString::fromUtf8("操作区"), this), "分组框1", 1, 7, 375, 416);
  ui_.operationPanel = panel;
  panel->setAutoFillBackground(true);  // it covers the left of the subscription list
  ui_.threadCountLabel = Label(panel, "透明标签4", "线程数:", 10, 25, 49, 25);
  ui_.threadCountBox = Place(new EditBox(panel), "编辑框_线程数", 60, 24, 92, 24);
  ui_.threadCountBox->setText(QStringLiteral("2"));  // design text; the set-up writes it afresh
  ui_.subscribeButton = Button(panel, "按钮4", "订阅", 170, 23, 80, 26);
  ui_.initialsLabel = Label(panel, "透明标签1", "请输入首字母：\r\n（中文无效）", 8, 62, 88, 24);
  ui_.initialsBox = Place(new EditBox(panel), "编辑框2", 97, 61, 112, 25);
  ui_.numberLabel = Label(panel, "透明标签2", "请输入单号：", 216, 62, 88, 24);

  const CompanyPicker::Lists companies = CompanyPicker::PlaceLists(panel, 11, 95, 168, 312);
  ui_.companyList = companies.companyList;
  ui_.companySearchList = companies.searchList;

  ui_.numberBox = Place(new MultiLineEditBox(panel), "编辑框4", 182, 94, 183, 313);
  ui_.numberBox->setContextMenuPolicy(Qt::PreventContextMenu);  // the window's own menu opens instead
  ui_.foldButton = Button(panel, "按钮2", "<", 365, 175, 9, 43);

  ui_.recordLabel = Label(this, "透明标签3", "订阅记录:（选择后自动加入单号到主窗口）", 503, 8, 385, 18);
  ui_.recordList = Place(new QListWidget(this), "列表框1", 503, 28, 385, 250);
  // With a custom policy, a right click emits customContextMenuRequested, which opens "菜单4". The
  // filter goes on the viewport, where an item view gets its mouse events, and as the list's child
  // it is deleted with the list.
  ui_.recordList->setContextMenuPolicy(Qt::CustomContextMenu);
  ui_.recordList->viewport()->installEventFilter(new LeftButtonChoosesOnly(ui_.recordList));
  ui_.noteLabel = Label(this, "透明标签5",
                        "注:右键列表框选择清空列表框即可清空订阅记录\r\n\r\n"
                        "不管订阅成功、订阅失败、重复订阅，都会记录！\r\n\r\n"
                        "加入后要手动输入首字母选择快递公司再点查询！",
                        503, 290, 385, 80);
  ui_.progress = Place(new QProgressBar(this), "进度条_查询进度", 503, 398, 385, 23);
  ui_.progress->hide();

  ui_.statusBar = new PartStatusBar({0, 0, 0, 700, 190}, this);
  ui_.statusBar->setObjectName(QString::fromUtf8("状态条1"));
  ui_.statusBar->SetPartText(kFailurePart, Gbk("订阅失败记录"));

  ui_.panelHoverTimer = Timer(this, "时钟3");
  ui_.recordFilesTimer = Timer(this, "时钟4");
  ui_.elapsedTimer = Timer(this, "时钟6");

  // These boxes never show; ConnectCommands hands them to the CompanyPicker.
  ui_.courierCodeBox = HiddenBox(this, "编辑框_快递公司代码");
  ui_.courierNameBox = HiddenBox(this, "编辑框_快递公司名");
  ui_.hasChineseBox = HiddenBox(this, "编辑框_是否有中文");
}

void MultiSubscribeWindow::BuildMenus() {
  // Menu rows keep this order: the shared head, then TXT, Excel and HTML exports.
  std::vector<MenuRow> rows = ListMenuHead(*this, SubscriptionListKind(), "导入订阅", "重新订阅");
  rows.push_back(SaveTxtRow(*this));
  rows.push_back({"导出Excel", [this] { ExportExcelMenu_Selected(); }});
  rows.push_back(ExportHtmlRow(*this));
  ui_.listMenu = BuildPopupMenu(this, "菜单2", std::move(rows));
  ui_.numberMenu = BuildPopupMenu(this, "菜单3", NumberMenuRows(*this));
  ui_.recordMenu = BuildPopupMenu(this, "菜单4", {{"清空订阅记录", [this] { ClearRecordsMenu_Selected(); }}});
  // It restores a filtered list, and no list is filtered at creation.
  MenuEntry(ui_.listMenu, "显示所有")->setEnabled(false);
}

void MultiSubscribeWindow::ConnectCommands() {
  companyPicker_ = new CompanyPicker(this,
                                     {ui_.initialsBox, ui_.companyList, ui_.companySearchList, ui_.courierCodeBox,
                                      ui_.courierNameBox, ui_.hasChineseBox, ui_.statusBar},
                                     program_.services.messages, this);
  connect(ui_.threadCountBox, &EditBox::Changed, this, &MultiSubscribeWindow::ThreadCountBox_TextChanged);
  connect(ui_.threadCountBox, &EditBox::FocusLost, this, &MultiSubscribeWindow::ThreadCountBox_LostFocus);
  connect(ui_.numberBox, &MultiLineEditBox::RightMouseDown, this, &MultiSubscribeWindow::NumberBox_RightMouseDown);
  connect(ui_.subscriptionList, &ReportList::RightClicked, this, &MultiSubscribeWindow::SubscriptionList_RightClick);
  connect(ui_.recordList, &QListWidget::customContextMenuRequested, this,
          &MultiSubscribeWindow::RecordList_RightMouseDown);
  connect(ui_.recordList, &QListWidget::itemSelectionChanged, this, &MultiSubscribeWindow::RecordList_ItemSelected);
  connect(ui_.panelHoverTimer, &PeriodTimer::Tick, this, &MultiSubscribeWindow::PanelHoverTimer_Tick);
  connect(ui_.recordFilesTimer, &PeriodTimer::Tick, this, &MultiSubscribeWindow::RecordFilesTimer_Tick);

  // runs_ must exist before ConnectRecordsCommands, because the records commands ask runs_ whether
  // the list is busy.
  runs_ = MakeSubscriptionRuns();
  ConnectRecordsCommands();
  widgetUnderMouse_ = [] { return QApplication::widgetAt(QCursor::pos()); };
  // The hover timer is started only in Created, at 100 ms.
  ui_.recordFilesTimer->SetPeriod(2000);  // the record list refreshes from creation on
}

void MultiSubscribeWindow::Created() {
  // An empty or missing setting gives "2"; text that is not a positive number is corrected only
  // when the box loses focus.
  ui_.threadCountBox->SetText(ReadSettingFile(program_.programFolder, kThreadCountFile).text);
  if (ui_.threadCountBox->Text().empty()) ui_.threadCountBox->SetText("2");

  ui_.statusBar->SetPartText(kMessagePart, Gbk("欢迎使用Halvorn！Welcome to use！"));
  ui_.panelHoverTimer->SetPeriod(100);

  std::error_code ignored;  // a folder that cannot be made is not reported
  // Only the last folder level is made, and a folder that already exists is no error.
  std::filesystem::create_directory(program_.programFolder / "Data", ignored);
  std::filesystem::create_directory(program_.programFolder / kRecordFolder, ignored);

  program_.exportDbConnection = {this, Gbk("数据库连接_临时")};

  // Without a courier list the company table is left as it was, but it is still refreshed.
  if (program_.courierList) program_.courierList->LoadInto(ui_.companyList->Table());
  ui_.companyList->Model().RefreshNow();
}

bool MultiSubscribeWindow::CanBeClosed() {
  hide();  // the window and a run that is going live on
  return false;
}

void MultiSubscribeWindow::ThreadCountBox_TextChanged() {
  // A failed write is not reported; the box keeps its text.
  WriteSettingFile(program_.programFolder, kThreadCountFile, ui_.threadCountBox->Text());
}

void MultiSubscribeWindow::ThreadCountBox_LostFocus() {
  // For example "0" or "-3" becomes "2".
  if (TextToInteger(ui_.threadCountBox->Text()) <= 0) ui_.threadCountBox->SetText("2");
}

void MultiSubscribeWindow::NumberBox_RightMouseDown() { PopupAtPointer(ui_.numberMenu); }

void MultiSubscribeWindow::RangeInputMenu_Selected() {
  RangeInputWindow::OpenModal(this, ui_.numberBox, program_.services.messages, program_.background,
                              QStringLiteral("MultiSubscribeRangeInputWindow"));
}
void MultiSubscribeWindow::SubscriptionList_RightClick() { PopupAtPointer(ui_.listMenu); }
void MultiSubscribeWindow::RecordList_RightMouseDown() { PopupAtPointer(ui_.recordMenu); }

void MultiSubscribeWindow::PanelHoverTimer_Tick() {
  // The finder can be replaced by SetWidgetUnderMouse; an empty one makes each tick do nothing.
  if (widgetUnderMouse_) {
    FoldPanelUnderPointer(widgetUnderMouse_(), ui_.operationPanel, ui_.foldButton, ui_.unfoldButton);
  }
}

void MultiSubscribeWindow::ExportExcelMenu_Selected() {
  // Answering anything but yes stops before any export; the export is the same call as the main
  // window's "导出Excel1", over the subscription table.
  if (!AskExportConfirmation(this, program_.services, Gbk("查询记录"))) return;
  ExportListViewToExcel(this, {program_.programFolder, program_.services, program_.exportDatabase, ui_.statusBar},
                        *SubscriptionTable(), kListExportSheet, ResultExportSuffix());
}

// The clipboard text is appended, so numbers already in the box stay.
void MultiSubscribeWindow::PasteMenu_Selected() { ui_.numberBox->AppendText(program_.services.clipboard->Text()); }
void MultiSubscribeWindow::CopyAllMenu_Selected() { program_.services.clipboard->SetText(ui_.numberBox->Text()); }
void MultiSubscribeWindow::ClearNumbersMenu_Selected() { ui_.numberBox->SetText(""); }

ListCommandTarget MultiSubscribeWindow::ListTarget() {
  return {this, ui_.subscriptionList, ui_.statusBar, &program_.services};
}

void MultiSubscribeWindow::CopyNumberMenu_Selected() { CopySelectedNumber(ListTarget()); }

void MultiSubscribeWindow::CopyRowMenu_Selected() {
  const ReportList& list = *ui_.subscriptionList;
  const int row = list.FirstSelectedRow();
  // The copied text takes columns 1 to 4 of the first selected row; column 0 is left out.
  CopySelectedRowText(ListTarget(), Gbk("查询时间：") + list.CellText(row, 1) + Gbk("  快递单号：") +
                                        list.CellText(row, 2) + Gbk("  快递公司：") + list.CellText(row, 3) +
                                        Gbk("  最后更新：") + list.CellText(row, 4));
}

// Deleting during a run is refused: its workers write the rows it has handed
// out, and a list that shifts under a run misleads the user.
void MultiSubscribeWindow::DeleteRowMenu_Selected() {
  // RefuseWhenBusy gives true when it refuses, so the row is deleted only when no run is going.
  if (!runs_->RefuseWhenBusy()) DeleteFirstSelectedRow(ListTarget());
}

void MultiSubscribeWindow::DeleteSelectedMenu_Selected() {
  if (!runs_->RefuseWhenBusy()) DeleteSelectedRows(ListTarget());
}

void MultiSubscribeWindow::RecordFilesTimer_Tick() {
  // The rebuild is no choice of the user's: the selection it drops runs no handler.
  const QSignalBlocker quiet(ui_.recordList);
  // Without the blocker, clear() would drop the selection and fire RecordList_ItemSelected, which
  // would show "请选择一条！" every 2 s. The rebuild also drops whatever the user had selected.
  ui_.recordList->clear();
  for (const std::string& name : ListRecordFiles(program_.programFolder / kRecordFolder)) {
    // The shown name is decoded as a file name, while the raw bytes go into UserRole, so the file
    // opens under its exact name even where decoding loses characters.
    auto* item = new QListWidgetItem(QFile::decodeName(QByteArray::fromStdString(name)), ui_.recordList);
    item->setData(Qt::UserRole, QByteArray::fromStdString(name));
  }
}

void MultiSubscribeWindow::RecordList_ItemSelected() {
  const QList<QListWidgetItem*> chosen = ui_.recordList->selectedItems();
  // An empty selection gives an empty name, which leads to the prompt below.
  const std::string name = chosen.isEmpty() ? std::string() : chosen.front()->data(Qt::UserRole).toByteArray().toStdString();
  if (name.empty()) {
    program_.services.messages->Show(this, Gbk("请选择一条！"), Gbk("提示："));
    return;
  }
  // A file that cannot be read leaves the main window's box empty.
  const std::string text =
      ReadWholeFile(program_.programFolder / kRecordFolder / std::filesystem::path(name)).value_or(std::string());
  // With no main window nothing happens; otherwise the box's text is replaced, not added to.
  if (auto* main = program_.windows.main.As<MainWindow>()) main->Controls().numberBox->SetText(text);
}

void MultiSubscribeWindow::ClearRecordsMenu_Selected() {
  // The record list shows the change at the next timer tick, within 2 s.
  DeleteRecordFiles(program_.programFolder / kRecordFolder);
}

}  // namespace zentrova
