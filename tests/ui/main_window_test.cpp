/*
 * Tests the main window as the program opens it: its controls' places, texts and classes, the
 * result columns, the start state, the menus and the window's resizing with the windows docked to
 * it. Each fixture test builds a program in a fresh folder with faked desktop services and a fake
 * courier source, and opens the main windows when it calls Open. The thread-count tests read the
 * settings file the window writes on each change, and the courier tests load the company list from
 * the fake source, from a relay that cannot be reached, or from a local relay simulator. Messages,
 * file dialogs and program exit go to the fakes so tests can count them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <filesystem>
#include <fstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/file_io.h"
#include "relay_sim_fixture.h"
#include "support/fake_services.h"
#include "ui/controls/gbk_text.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/register_window.h"
#include "ui/statistics_window.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// A program in a fresh temporary folder, with fakes for the desktop services.
class MainWindowTest : public ::testing::Test {
 protected:
  // Installing the windows opens none of them; each test opens the main windows through Open, so
  // it can change the folder or sources first.
  MainWindowTest() {
    folder = test_support::FreshTestFolder("zentrova-main-");
    couriers = std::make_shared<fakes::FakeCourierSource>();
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), couriers);
    InstallProgramWindows(*program);
  }
  ~MainWindowTest() override {
    program.reset();
    fs::remove_all(folder);
  }
  MainWindow* Open() {
    OpenMainWindows(*program);
    return program->windows.main.As<MainWindow>();
  }
  // A missing file reads as "<missing>", which no case's expected content equals.
  std::string ThreadCountFile() const { return ReadWholeFile(folder / "settingxcs1.cfg").value_or("<missing>"); }
  template <class W>
  W* Find(MainWindow* window, const char* name) {
    // Controls are found by object name, the names the layout gives them.
    return window->findChild<W*>(QString::fromUtf8(name));
  }

  fs::path folder;
  fakes::FakeServices fakes;
  std::shared_ptr<fakes::FakeCourierSource> couriers;
  std::unique_ptr<ProgramContext> program;
};

TEST_F(MainWindowTest, LayoutTable) {
  MainWindow* window = Open();
  ASSERT_NE(window, nullptr);
  struct Control {
    const char* name;
    const char* className;
    QRect place;
    const char* text;  // nullptr: no text to compare
    bool visible;
  };
  // Each entry gives the object name, class, geometry in its parent, the text or none, and whether
  // it is shown.
  const Control controls[] = {
      {"分组框1", "QGroupBox", {1, 7, 375, 416}, "操作区", true},
      {"按钮3", "QPushButton", {129, 19, 210, 22}, "多线程批量订阅(推荐)", true},
      {"按钮7", "QPushButton", {129, 50, 210, 22}, "批量订阅(每次不超过100个)", true},
      {"图片框2", "QLabel", {9, 24, 85, 85}, nullptr, true},
      {"透明标签4", "zentrova::TransparentLabel", {128, 87, 49, 25}, "线程数:", true},
      {"编辑框_线程数", "zentrova::EditBox", {182, 86, 92, 24}, "2", true},
      {"透明标签1", "zentrova::TransparentLabel", {8, 128, 88, 24}, "请输入首字母：\n（中文无效）", true},
      {"编辑框2", "zentrova::EditBox", {97, 127, 112, 25}, "", true},
      {"透明标签2", "zentrova::TransparentLabel", {216, 128, 88, 24}, "请输入单号：", true},
      {"按钮4", "QPushButton", {295, 126, 68, 20}, "查询", true},
      {"图片框1", "QLabel", {297, 148, 66, 3}, nullptr, true},
      {"超级列表框_快递公司列表", "zentrova::ReportList", {11, 168, 168, 239}, nullptr, true},
      {"超级列表框_快递公司列表搜索显示", "zentrova::ReportList", {11, 168, 168, 239}, nullptr, false},
      {"编辑框4", "zentrova::MultiLineEditBox", {182, 167, 183, 240}, "", true},
      {"按钮2", "QPushButton", {365, 175, 9, 43}, "<", true},
      {"按钮1", "QPushButton", {1, 182, 9, 43}, ">", false},
      {"超级列表框2", "zentrova::ReportList", {5, 30, 1051, 396}, nullptr, true},
      {"进度条_查询进度", "QProgressBar", {854, 1, 200, 23}, nullptr, false},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* widget = Find<QWidget>(window, c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), c.className);
    EXPECT_EQ(widget->geometry(), c.place);
    // isVisibleTo checks against the window, so hidden children count even while the window itself
    // is shown.
    EXPECT_EQ(widget->isVisibleTo(window), c.visible);
    if (!c.text) continue;
    QString text;
    if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) text = box->title();
    if (auto* label = qobject_cast<TransparentLabel*>(widget)) text = label->text();
    if (auto* edit = qobject_cast<EditBox*>(widget)) text = edit->text();
    if (auto* edit = qobject_cast<MultiLineEditBox*>(widget)) text = edit->toPlainText();
    EXPECT_EQ(text, QString::fromUtf8(c.text));
  }
  // The operation panel lies over the left of the result list.
  QWidget* panel = Find<QWidget>(window, "分组框1");
  // The point (100, 200) lies on the panel or a control inside it, as the panel covers the left of
  // the list.
  QWidget* atPanel = window->childAt(100, 200);
  EXPECT_TRUE(atPanel == panel || panel->isAncestorOf(atPanel));
  // At (600, 200) the widget hit is a direct child of the result list, so the list is what shows
  // there.
  EXPECT_EQ(window->childAt(600, 200)->parentWidget(), Find<QWidget>(window, "超级列表框2"));
  // These boxes exist to hold values but are never shown.
  for (const char* hidden : {"编辑框_快递公司代码", "编辑框_快递公司名", "编辑框_是否有中文", "编辑框1", "编辑框5"}) {
    auto* box = Find<EditBox>(window, hidden);
    ASSERT_NE(box, nullptr) << hidden;
    EXPECT_FALSE(box->isVisibleTo(window)) << hidden;
  }
  EXPECT_EQ(window->size(), QSize(1065, 448));
}

TEST_F(MainWindowTest, ResultColumnsInOrderWithTheirWidths) {
  MainWindow* window = Open();
  auto* list = Find<ReportList>(window, "超级列表框2");
  const char* titles[] = {"序号",     "查询时间", "快递单号", "快递公司",   "发出物流时间", "发出物流信息",
                          "最后更新时间", "最后更新物流", "最后状态", "备注",     "时效丨分钟", "发出日期",
                          "发出时间", "签收日期", "签收时间", "State",      "延误"};
  // The widths follow the titles' order; the state column is 75 and the delay column 100.
  const int widths[] = {40, 150, 130, 70, 150, 240, 150, 240, 70, 85, 85, 85, 75, 85, 75, 75, 100};
  ASSERT_EQ(list->model()->columnCount(), 17);
  for (int column = 0; column < 17; ++column) {
    EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(titles[column]));
    EXPECT_EQ(list->ColumnWidth(column), widths[column]) << column;
    // The table keeps its titles in GBK while the view shows the UTF-8 headers.
    EXPECT_EQ(window->ResultTable()->ColumnTitle(static_cast<size_t>(column)), Gbk(titles[column]));
  }
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  for (const char* name : {"超级列表框_快递公司列表", "超级列表框_快递公司列表搜索显示"}) {
    auto* companies = Find<ReportList>(window, name);
    EXPECT_EQ(companies->model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("请选择快递公司"));
    EXPECT_EQ(companies->Table().ColumnTitle(0), Gbk("快递公司代码"));
    // Column 0 holds the courier code at width 0, so only the names in column 1 show.
    EXPECT_EQ(companies->ColumnWidth(0), 0);
    EXPECT_EQ(companies->ColumnWidth(1), 140);
  }
}

TEST_F(MainWindowTest, CreatedState) {
  MainWindow* window = Open();
  EXPECT_EQ(window->pos(), QPoint(250, 150));
  EXPECT_EQ(window->windowTitle(),
            QString::fromUtf8("Zentrova（多线程）20160806 - 状态更准确,更方便! 官网：http://www.example.com"));
  auto* status = Find<PartStatusBar>(window, "状态条1");
  ASSERT_EQ(status->PartCount(), 5);
  // Parts 1 and 2 have width 0, so part 3 with the messages follows part 0 directly.
  const int widths[] = {158, 0, 0, 800, 100};
  for (int part = 0; part < 5; ++part) EXPECT_EQ(status->PartWidth(part), widths[part]);
  EXPECT_EQ(status->PartText(3), Gbk("欢迎使用Zentrova！Welcome to use！"));
  EXPECT_EQ(status->PartText(4), Gbk("查询失败记录"));
  auto* hover = Find<PeriodTimer>(window, "时钟3");
  auto* elapsed = Find<PeriodTimer>(window, "时钟6");
  ASSERT_TRUE(hover && elapsed);
  // The hover timer runs every 10 ms from the start; the elapsed timer has no period and does not
  // run until a query starts it.
  EXPECT_EQ(hover->Period(), 10);
  EXPECT_TRUE(hover->Running());
  EXPECT_EQ(elapsed->Period(), 0);
  EXPECT_FALSE(elapsed->Running());
  ASSERT_NE(window->Controls().trayIcon, nullptr);
  EXPECT_EQ(window->Controls().trayIcon->toolTip(), "Zentrova");
  // Opening the window makes the Data folder in the program folder.
  EXPECT_TRUE(fs::is_directory(folder / "Data"));
  EXPECT_EQ(program->exportDbConnection.window, window);
  EXPECT_EQ(program->exportDbConnection.control, Gbk("数据库连接_临时"));
  EXPECT_TRUE(window->isVisible());
  // The register window is loaded after the main window.
  EXPECT_TRUE(program->windows.registerWindow.IsLoaded());
  EXPECT_TRUE(fakes.messages->shown.empty());
}

TEST_F(MainWindowTest, MenusOfTheResultListAndTheNumberBox) {
  MainWindow* window = Open();
  auto* results = Find<QMenu>(window, "菜单2");
  auto* numbers = Find<QMenu>(window, "菜单3");
  ASSERT_TRUE(results && numbers);
  QStringList numberItems;
  for (QAction* action : numbers->actions()) numberItems << action->text();
  EXPECT_EQ(numberItems, QString::fromUtf8("输入首尾单号|粘贴|复制全部|清空单号").split('|'));
  // The result menu has 27 entries; entry 5 is "显示所有", off while no filter is on, and entry 6 is a
  // dash line used as a separator.
  ASSERT_EQ(results->actions().size(), 27);
  EXPECT_EQ(results->actions()[5]->text(), QString::fromUtf8("显示所有"));
  EXPECT_FALSE(results->actions()[5]->isEnabled());
  EXPECT_EQ(results->actions()[6]->text(), "----------------------");
  EXPECT_EQ(results->actions()[26]->text(), QString::fromUtf8("删除上次保存记录"));
  EXPECT_FALSE(results->isVisible());
}

TEST_F(MainWindowTest, ThreadCountFromTheSettingsFile) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    std::string box;
    std::string fileAfter;
  };
  // No file or an empty one gives the default 2 and writes it; any other text stays as written,
  // even non-numbers and zero; reading stops at the first zero byte, so "12\0 99" gives 12, and a
  // zero byte first reads as empty and gives 2.
  const Case cases[] = {
      {"absent", std::nullopt, "2", "2"},
      {"empty", std::string(), "2", "2"},
      {"eight", std::string("8"), "8", "8"},
      {"not a number stays", std::string("abc"), "abc", "abc"},
      {"zero stays until focus leaves", std::string("0"), "0", "0"},
      {"cut at the zero byte", std::string("12\0" "99", 5), "12", "12"},
      {"zero byte first", std::string("\0" "7", 2), "2", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "settingxcs1.cfg");
    if (c.file) {
      ASSERT_TRUE(WriteWholeFile(folder / "settingxcs1.cfg", *c.file));
    }
    program->windows.main.Unload();
    // The unloaded window is deleted later; delivering the deferred deletes ends it before the
    // next Open makes a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MainWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Controls().threadCountBox->Text(), c.box);
    EXPECT_EQ(ThreadCountFile(), c.fileAfter);
  }
}

// Each change is written at once, and a full-width digit is stored as typed.
TEST_F(MainWindowTest, ThreadCountBoxWritesTheFileOnEveryChange) {
  MainWindow* window = Open();
  window->Controls().threadCountBox->SetText("16");
  EXPECT_EQ(ThreadCountFile(), "16");
  window->Controls().threadCountBox->SetText(Gbk("４"));
  EXPECT_EQ(ThreadCountFile(), Gbk("４"));
}

TEST_F(MainWindowTest, CompanyListFilledFromTheCourierSource) {
  // Rows go in as given, line breaks and empty rows included, and the search list stays empty
  // until initials are typed.
  couriers->rows = {{"a", Gbk("快递甲")}, {"b", Gbk("快递乙\r\n二")}, {"", ""}};
  MainWindow* window = Open();
  EXPECT_EQ(couriers->loads, 1);
  auto* list = window->Controls().companyList;
  ASSERT_EQ(list->RowCount(), 3);
  EXPECT_EQ(list->CellText(0, 0), "a");
  EXPECT_EQ(list->CellText(0, 1), Gbk("快递甲"));
  EXPECT_EQ(list->CellText(1, 1), Gbk("快递乙\r\n二"));
  EXPECT_EQ(list->CellText(2, 1), "");
  EXPECT_EQ(window->Controls().companySearchList->RowCount(), 0);
  // A second load of the main window brings it forward; no second download.
  program->windows.main.Load();
  EXPECT_EQ(couriers->loads, 1);
}

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int ClosedLocalPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  int port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// A relay.cfg that others may read is pointed out in the status bar at start; a private one is not.
TEST_F(MainWindowTest, StatusBarSaysSoWhenOthersMayReadRelayCfg) {
  // The program is rebuilt for each mode since the file's permissions are checked when the program
  // starts.
  for (const unsigned mode : {0600u, 0644u}) {
    // The last argument of WriteWholeFile is the file mode.
    ASSERT_TRUE(WriteWholeFile(folder / "relay.cfg", "host=127.0.0.1\nkey=4815162342108866\n", nullptr, mode));
    program.reset();
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), couriers);
    InstallProgramWindows(*program);
    MainWindow* window = Open();
    ASSERT_NE(window, nullptr);
    const std::string text = Find<PartStatusBar>(window, "状态条1")->PartText(3);
    if (mode == 0600u) {
      EXPECT_EQ(text, Gbk("欢迎使用Zentrova！Welcome to use！"));
    } else {
      EXPECT_NE(text.find(Gbk("可被本机其他用户读取")), std::string::npos);
      EXPECT_NE(text.find("chmod 600 relay.cfg"), std::string::npos);
    }
    EXPECT_TRUE(fakes.messages->shown.empty());
  }
}

TEST_F(MainWindowTest, UnreachableRelayLeavesAnEmptyCompanyListAndSaysSoInTheStatusBar) {
  int port = ClosedLocalPort();
  ASSERT_GT(port, 0);
  // Both the relay port and the table port point at the closed port, so the list fetch fails.
  ASSERT_TRUE(WriteWholeFile(folder / "relay.cfg",
                             "host=127.0.0.1\nport=" + std::to_string(port) + "\ntable_port=" + std::to_string(port) +
                                 "\nkey=4815162342108866\n",
                             nullptr, 0600));
  // The fake source is replaced with one that asks the relay named in relay.cfg.
  program->courierList = MakeRelayCourierListSource(folder);
  MainWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Controls().companyList->RowCount(), 0);
  EXPECT_EQ(window->Controls().statusBar->PartText(3), Gbk(MainWindow::kCourierListFailedText));
  EXPECT_TRUE(fakes.messages->shown.empty());
  // A failed fetch neither stops the window showing nor moves it from its start place.
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->pos(), QPoint(250, 150));
}

TEST_F(MainWindowTest, ACourierListThatCannotBeFetchedIsReportedInPartThree) {
  // The fake reports the relay as unreachable; the window still loads the source once.
  couriers->reachable = false;
  MainWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(couriers->loads, 1);
  EXPECT_EQ(window->Controls().companyList->RowCount(), 0);
  EXPECT_EQ(window->Controls().statusBar->PartText(3), Gbk(MainWindow::kCourierListFailedText));
  EXPECT_TRUE(fakes.messages->shown.empty());
}

TEST(MainWindowRelayTest, CompanyListLoadedFromTheLocalRelay) {
  test_support::RelaySimProcess sim;
  ASSERT_TRUE(sim.ok()) << sim.error();
  fakes::FakeServices fakes;
  // The simulator's folder holds its relay.cfg, so the program asks the local relay for the list.
  ProgramContext program(sim.folder(), fakes.Services(), MakeRelayCourierListSource(sim.folder()));
  InstallProgramWindows(program);
  OpenMainWindows(program);
  auto* window = program.windows.main.As<MainWindow>();
  ASSERT_NE(window, nullptr);
  ReportList* list = window->Controls().companyList;
  ASSERT_EQ(list->RowCount(), 44);
  EXPECT_EQ(list->CellText(0, 0), "QINGWU");
  EXPECT_EQ(list->CellText(0, 1), Gbk("青梧快运"));
  // CellText gives GBK while the model gives Unicode text for the view; both must hold the same
  // name.
  EXPECT_EQ(list->model()->data(list->model()->index(0, 1)).toString(), QString::fromUtf8("青梧快运"));
  EXPECT_EQ(list->CellText(43, 1), Gbk("晴岚快递"));  // sent %XX-escaped
  EXPECT_EQ(window->Controls().statusBar->PartText(3), Gbk("欢迎使用Zentrova！Welcome to use！"));
  EXPECT_TRUE(fakes.messages->shown.empty());
  auto stats = sim.Stats();
  ASSERT_TRUE(stats.has_value());
  // The simulator counts exactly one table request for opening the window.
  EXPECT_EQ(stats->requests["table"], 1);
}

TEST_F(MainWindowTest, TheListAndStatusBarGrowWithTheWindowAndDockedWindowsFollow) {
  MainWindow* window = Open();
  ASSERT_NE(window, nullptr);
  program->windows.statistics.Load();
  QCoreApplication::processEvents();
  const MainWindowControls& ui = window->Controls();
  EXPECT_EQ(window->size(), QSize(1065, 448));  // the design size is the starting size
  EXPECT_EQ(window->minimumSize(), QSize(1065, 448));

  // The list grows by the same 300 by 200, the progress bar moves right by 300, the status bar
  // spans the new width and the panel stays where it is.
  window->resize(1065 + 300, 448 + 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(ui.resultList->geometry(), QRect(5, 30, 1051 + 300, 396 + 200));
  EXPECT_EQ(ui.queryProgress->geometry(), QRect(854 + 300, 1, 200, 23));
  EXPECT_EQ(ui.statusBar->geometry(), QRect(0, window->height() - ui.statusBar->height(), window->width(),
                                            ui.statusBar->height()));
  EXPECT_EQ(ui.operationPanel->geometry(), QRect(1, 7, 375, 416));  // the panel keeps its place
  const QRect frame = window->frameGeometry();
  EXPECT_EQ(program->windows.statistics.Get()->pos(), StatisticsWindow::DockPlace(frame));
  EXPECT_EQ(program->windows.registerWindow.Get()->pos(), RegisterWindow::DockPlace(frame));

  // A smaller size is refused: the minimum is the design size, and the docked window follows
  // again.
  window->resize(800, 300);  // never below the design size
  QCoreApplication::processEvents();
  EXPECT_EQ(window->size(), QSize(1065, 448));
  EXPECT_EQ(ui.resultList->geometry(), QRect(5, 30, 1051, 396));
  EXPECT_EQ(program->windows.statistics.Get()->pos(), StatisticsWindow::DockPlace(window->frameGeometry()));
}

TEST_F(MainWindowTest, ClosingTheMainWindowEndsTheProgram) {
  MainWindow* window = Open();
  EXPECT_TRUE(window->close());
  // Closing the main window asks the fake process end to quit once.
  EXPECT_EQ(fakes.processEnd->quits, 1);
}

// FreeGlobalTexts empties the global texts the program keeps while it runs.
TEST(GlobalTextsTest, ExitRoutineReleasesThem) {
  ProgramGlobalTexts().importDatabasePath = "json.zqj";
  ProgramGlobalTexts().fileBrowserCurrentFolder = "/tmp";
  FreeGlobalTexts();
  EXPECT_TRUE(ProgramGlobalTexts().importDatabasePath.empty());
  EXPECT_TRUE(ProgramGlobalTexts().fileBrowserCurrentFolder.empty());
}

}  // namespace
}  // namespace zentrova
