#include "ui/main_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSystemTrayIcon>
#include <cstdio>
#include <system_error>

#include "engine/result_columns.h"
#include "engine/statistics_settings.h"
#include "records/list_kinds.h"
#include "foundation/relay_settings.h"
#include "ui/controls/design_layout.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/pictures.h"
#include "ui/program_end.h"
#include "ui/list_records_commands.h"
#include "ui/run_controller.h"
#include "ui/tray_commands.h"

namespace zentrova {

namespace {

// The window's client area: the design's outer 1065 x 478 less the caption
// bar, which the window manager draws here.
constexpr int kClientWidth = 1065;
constexpr int kClientHeight = 448;
// The places of the controls that follow the window's size, at the design size.
constexpr QRect kResultListPlace(5, 30, 1051, 396);
constexpr QRect kProgressPlace(854, 1, 200, 23);

// Widths of the result list's columns, in the order of ResultColumnTitles().
const int kResultWidths[] = {40, 150, 130, 70, 150, 240, 150, 240, 70, 85, 85, 85, 75, 85, 75, 75, 100};
static_assert(std::size(kResultWidths) == kResultColumnCount);

}  // namespace

MainWindow::MainWindow(ProgramContext& program) : program_(program) {
  SetUpDesign("MainWindow", QStringLiteral("Zentrova"), {50, 50}, {kClientWidth, kClientHeight});
  setWindowIcon(ProgramIcon());
  // The design size is where the window starts and the least it can be.
  setMinimumSize(kClientWidth, kClientHeight);
  BuildLayout();
  BuildMenus();
  ConnectCommands();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildLayout() {
  // The result list first: the operation panel lies over its left part.
  auto* results = new ReportList(std::make_shared<TextTable>(), this);
  ui_.resultList = Place(results, "超级列表框2", kResultListPlace.x(), kResultListPlace.y(), kResultListPlace.width(),
                         kResultListPlace.height());
  results->SetColumns(ResultColumnTitles(), std::vector<int>(std::begin(kResultWidths), std::end(kResultWidths)));
  results->SetMultiSelect(true);

  ui_.unfoldButton = Button(this, "按钮1", ">", 1, 182, 9, 43);
  ui_.unfoldButton->hide();

  auto* panel = Place(new QGroupBox(QString::fromUtf8("操作区"), this), "分组框1", 1, 7, 375, 416);
  ui_.operationPanel = panel;
  panel->setAutoFillBackground(true);  // it covers the left of the result list
  ui_.multiThreadSubscribeButton = Button(panel, "按钮3", "多线程批量订阅(推荐)", 129, 19, 210, 22);
  ui_.batchSubscribeButton = Button(panel, "按钮7", "批量订阅(每次不超过100个)", 129, 50, 210, 22);
  ui_.panelPicture = Place(new QLabel(panel), "图片框2", 9, 24, 85, 85);
  ui_.panelPicture->setPixmap(ParcelPicture(48));
  ui_.panelPicture->setAlignment(Qt::AlignCenter);
  ui_.threadCountLabel = Label(panel, "透明标签4", "线程数:", 128, 87, 49, 25);
  ui_.threadCountBox = Place(new EditBox(panel), "编辑框_线程数", 182, 86, 92, 24);
  ui_.threadCountBox->setText(QStringLiteral("2"));  // design text; the set-up writes it afresh
  ui_.initialsLabel = Label(panel, "透明标签1", "请输入首字母：\r\n（中文无效）", 8, 128, 88, 24);
  ui_.initialsBox = Place(new EditBox(panel), "编辑框2", 97, 127, 112, 25);
  ui_.numberLabel = Label(panel, "透明标签2", "请输入单号：", 216, 128, 88, 24);
  ui_.queryButton = Button(panel, "按钮4", "查询", 295, 126, 68, 20);
  ui_.queryStrip = Place(new QLabel(panel), "图片框1", 297, 148, 66, 3);
  ui_.queryStrip->setPixmap(PictureStrip(66, 3));

  const CompanyPicker::Lists companies = CompanyPicker::PlaceLists(panel, 11, 168, 168, 239);
  ui_.companyList = companies.companyList;
  ui_.companySearchList = companies.searchList;

  ui_.numberBox = Place(new MultiLineEditBox(panel), "编辑框4", 182, 167, 183, 240);
  ui_.numberBox->setContextMenuPolicy(Qt::PreventContextMenu);  // the window's own menu opens instead
  ui_.foldButton = Button(panel, "按钮2", "<", 365, 175, 9, 43);

  ui_.queryProgress = Place(new QProgressBar(this), "进度条_查询进度", kProgressPlace.x(), kProgressPlace.y(),
                            kProgressPlace.width(), kProgressPlace.height());
  ui_.queryProgress->hide();

  ui_.statusBar = new PartStatusBar({158, 0, 0, 800, 100}, this);
  ui_.statusBar->setObjectName(QString::fromUtf8("状态条1"));
  ui_.statusBar->SetPartText(0, Gbk("Zentrova 批量快递查询"));
  ui_.statusBar->SetPartText(kMessagePart, Gbk("欢迎使用Zentrova！Welcome to use！"));
  ui_.statusBar->SetPartText(4, Gbk("查询失败记录"));

  ui_.panelHoverTimer = new PeriodTimer(this);
  ui_.panelHoverTimer->setObjectName(QString::fromUtf8("时钟3"));
  ui_.elapsedTimer = new PeriodTimer(this);
  ui_.elapsedTimer->setObjectName(QString::fromUtf8("时钟6"));

  ui_.courierCodeBox = HiddenBox(this, "编辑框_快递公司代码");
  ui_.courierNameBox = HiddenBox(this, "编辑框_快递公司名");
  ui_.hasChineseBox = HiddenBox(this, "编辑框_是否有中文");
  ui_.runNumbersBox = HiddenBox(this, "编辑框1");
  ui_.detailBox = HiddenBox(this, "编辑框5");
}

void MainWindow::BuildMenus() {
  std::vector<MenuRow> rows = ListMenuHead(*this, ResultListKind(), "导入查询", "重新查询");
  const std::vector<MenuRow> own = {
      {"导入单号库数据", [this] { ImportLibraryMenu_Selected(); }},
      {"保存到单号库", [this] { SaveToLibraryMenu_Selected(); }},
      {"删除单号库数据", [this] { DeleteLibraryMenu_Selected(); }},
      {"----------------------", {}},
      SaveTxtRow(*this),
      {"导出Excel1", [this] { ExportExcel1Menu_Selected(); }},
      {"导出Excel2", [this] { ExportExcel2Menu_Selected(); }},
      ExportHtmlRow(*this),
      {"添加/修改备注", [this] { RemarkMenu_Selected(); }},
      {"----------------------", {}},
      {"保存本次查询记录", [this] { SaveHistoryMenu_Selected(); }},
      {"删除上次保存记录", [this] { DeleteHistoryMenu_Selected(); }},
  };
  rows.insert(rows.end(), own.begin(), own.end());
  ui_.resultMenu = BuildPopupMenu(this, "菜单2", std::move(rows));
  ui_.numberMenu = BuildPopupMenu(this, "菜单3", NumberMenuRows(*this));
  // It restores a filtered list, and no list is filtered at creation.
  MenuEntry(ui_.resultMenu, "显示所有")->setEnabled(false);
}

QAction* MainWindow::MenuEntry(QMenu* menu, const char* utf8Text) { return zentrova::MenuEntry(menu, utf8Text); }

void MainWindow::ConnectCommands() {
  companyPicker_ = new CompanyPicker(this,
                                     {ui_.initialsBox, ui_.companyList, ui_.companySearchList, ui_.courierCodeBox,
                                      ui_.courierNameBox, ui_.hasChineseBox, ui_.statusBar},
                                     program_.services.messages, this);
  companyPicker_->SetChosenCallback([inputs = program_.runInputs](const std::string& code, const std::string& name) {
    inputs->SetCourier(code, name);
  });
  connect(ui_.threadCountBox, &EditBox::Changed, this, &MainWindow::ThreadCountBox_TextChanged);
  queryRuns_ = MakeQueryRuns();
  ConnectCommandHandlers();
  ConnectRecordsCommands();
}

void MainWindow::Created() {
  // The window keeps the desktop's own look (no skin is attached): the set-up
  // starts with the window's place.
  move(250, 150);

  ui_.threadCountBox->SetText(ReadSettingFile(program_.programFolder, kThreadCountFile).text);
  if (ui_.threadCountBox->Text().empty()) ui_.threadCountBox->SetText("2");

  setWindowTitle(FromGbk(Gbk("Zentrova（多线程）20160806 - 状态更准确,更方便! 官网：http://www.example.com")));

  ui_.trayIcon = new QSystemTrayIcon(windowIcon(), this);
  ui_.trayIcon->setToolTip(QStringLiteral("Zentrova"));
  ui_.trayIcon->show();
  tray_ = new TrayCommands(program_, ui_.trayIcon, this);
  trayCanRestore_ = [this] { return tray_->CanRestore(); };

  ui_.statusBar->SetPartText(kMessagePart, Gbk("欢迎使用Zentrova！Welcome to use！"));
  // Said once, at start: the access key in relay.cfg is open to other users.
  if (LoadRelaySettings(program_.programFolder).othersMayRead) {
    std::fprintf(stderr, "zentrova: %s\n", OthersMayReadWarning().c_str());
    ui_.statusBar->SetPartText(kMessagePart, Gbk("relay.cfg 可被本机其他用户读取，其中的访问密钥不安全：请执行 chmod 600 relay.cfg"));
  }
  ui_.panelHoverTimer->SetPeriod(10);

  std::error_code ignored;  // a missing "Data" is reported by the export that needs it
  std::filesystem::create_directory(program_.programFolder / "Data", ignored);

  program_.exportDbConnection = {this, Gbk("数据库连接_临时")};

  if (program_.courierList && !program_.courierList->LoadInto(*CompanyTable())) {
    ui_.statusBar->SetPartText(kMessagePart, Gbk(kCourierListFailedText));
  }
  ui_.companyList->Model().RefreshNow();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  Window::resizeEvent(event);
  if (!ui_.resultList) return;  // still being built
  // What the design leaves free right of and under the list and right of the
  // progress bar stays free at any size.
  const int growX = width() - kClientWidth;
  const int growY = height() - kClientHeight;
  ui_.resultList->setGeometry(kResultListPlace.adjusted(0, 0, growX, growY));
  ui_.queryProgress->move(kProgressPlace.topLeft() + QPoint(growX, 0));
  if (IsLoaded()) PositionChanged();
}

bool MainWindow::CanBeClosed() {
  EndProgramOnMainWindowClose(program_, *this);
  return true;
}

void MainWindow::ThreadCountBox_TextChanged() {
  // A failed write is not reported; the box keeps its text.
  WriteSettingFile(program_.programFolder, kThreadCountFile, ui_.threadCountBox->Text());
}

}  // namespace zentrova
