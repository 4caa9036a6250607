// The two subscription windows: layout, menus, the thread-count setting, the
// number box and list commands, the record list; offscreen with fakes.
#include <gtest/gtest.h>

#include <QAction>
#include <QMouseEvent>
#include <QWindow>
#include <QTest>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>

#include "foundation/file_io.h"
#include "support/fake_services.h"
#include "support/serve_until.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/main_window.h"
#include "ui/multi_subscribe_window.h"
#include "ui/program.h"
#include "ui/subscribe_window.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// Test fixture: each test gets a fresh folder, a courier source holding two rows and a program
// context with its windows installed but not yet opened. Tests therefore choose which windows to
// load, and couriers->loads counts only the loads those openings cause.
class SubscriptionWindowsTest : public ::testing::Test {
 protected:
  // The order is required: the courier source must exist before the context takes it, and
  // InstallProgramWindows needs the finished context.
  SubscriptionWindowsTest() {
    folder = test_support::FreshTestFolder("zentrova-subwin-");
    couriers = std::make_shared<fakes::FakeCourierSource>();
    // Two companies, so both windows' company lists show 2 rows, and CompanyTable()->Cell(1, 1)
    // reads the second row's name.
    couriers->rows = {{"yuantong", Gbk("圆通速递")}, {"zhongtong", Gbk("中通快递")}};
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), couriers);
    InstallProgramWindows(*program);
  }
  // The context is reset before the folder is removed, so its windows and timers are destroyed
  // before the folder they were created over disappears.
  ~SubscriptionWindowsTest() override {
    program.reset();
    fs::remove_all(folder);
  }

  // Opens the main window set through the program, then returns the main slot as a MainWindow.
  MainWindow* OpenMain() {
    OpenMainWindows(*program);
    return program->windows.main.As<MainWindow>();
  }
  // Loads the multi-thread window on demand. The closing test shows a second load of this slot
  // keeps the same window.
  MultiSubscribeWindow* OpenMulti() {
    program->windows.multiSubscribe.Load();
    return program->windows.multiSubscribe.As<MultiSubscribeWindow>();
  }
  SubscribeWindow* OpenSingle() {
    program->windows.subscribe.Load();
    return program->windows.subscribe.As<SubscribeWindow>();
  }
  // Paths are relative to the test folder. A failed read yields "<missing>" rather than "", so an
  // absent file never matches an expected empty text.
  std::string File(const fs::path& relative) const { return ReadWholeFile(folder / relative).value_or("<missing>"); }
  // Only these five widget kinds have a text to compare, tried in this order. Any other class
  // gives an empty string, which is why list and progress controls are listed with nullptr text.
  static QString ShownText(QWidget* widget) {
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
    if (auto* label = qobject_cast<TransparentLabel*>(widget)) return label->text();
    if (auto* edit = qobject_cast<EditBox*>(widget)) return edit->text();
    if (auto* edit = qobject_cast<MultiLineEditBox*>(widget)) return edit->toPlainText();
    return {};
  }
  // One expected control: the object name passed to findChild, the exact meta class name including
  // the namespace, the shown text or nullptr, and the visibility relative to the window.
  struct Control {
    const char* name;
    const char* className;
    const char* text;  // nullptr: no text to compare
    bool visible;
  };
  // SCOPED_TRACE tags each failure with the control's name. Because ASSERT_NE returns from this
  // helper, a control that cannot be found stops the checks of the controls listed after it.
  static void ExpectControls(QWidget* window, std::initializer_list<Control> controls) {
    for (const Control& c : controls) {
      SCOPED_TRACE(c.name);
      QWidget* widget = window->findChild<QWidget*>(QString::fromUtf8(c.name));
      ASSERT_NE(widget, nullptr);
      EXPECT_STREQ(widget->metaObject()->className(), c.className);
      EXPECT_EQ(widget->isVisibleTo(window), c.visible);
      // Inside the window's client area, above the status bar when shown.
      if (c.visible) {
        // mapTo gives the widget's origin in window coordinates. For example, a 100x20 widget at
        // (850, 10) in an 895-wide window fails: its right edge is 949, past the window's 894.
        const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(window->rect().contains(place)) << place.x() << "," << place.y();
      }
      // The text is compared only when one is given, through ShownText.
      if (c.text) {
        EXPECT_EQ(ShownText(widget), QString::fromUtf8(c.text));
      }
    }
  }
  // One expected menu action: its text and whether it is enabled.
  struct Entry {
    const char* text;
    bool enabled;
  };
  // The count is asserted first, so the index walk below can never run past the actions. Entries
  // are compared in order, and every action must be visible, dividers included, since they are
  // plain actions with text.
  static void ExpectMenu(QMenu* menu, std::initializer_list<Entry> entries) {
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(entries.size()));
    qsizetype i = 0;
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.text);
      EXPECT_EQ(actions[i]->text(), QString::fromUtf8(e.text));
      EXPECT_EQ(actions[i]->isEnabled(), e.enabled);
      EXPECT_TRUE(actions[i]->isVisible());
      ++i;
    }
  }
  // Rows of the subscription list: serial, time, "N<serial>", company, status.
  void AddRows(MultiSubscribeWindow* window, int count) {
    // Serials start at 1. For example, count 6 gives serials 1..6, times t1..t6 and numbers
    // N1..N6, all with the same company and status.
    for (int i = 1; i <= count; ++i) {
      window->SubscriptionTable()->AppendRow({std::to_string(i), "t" + std::to_string(i), "N" + std::to_string(i),
                                              Gbk("圆通速递"), Gbk("订阅成功")});
    }
    // The list shows the table through its model, so it is refreshed after the appends and before
    // any test reads or selects rows.
    window->Controls().subscriptionList->Model().RefreshNow();
  }
  // Reads cells from the displayed list rather than the table, so results after a delete show what
  // the list presents, in row order.
  static std::vector<std::string> Column(MultiSubscribeWindow* window, int column) {
    std::vector<std::string> cells;
    ReportList* list = window->Controls().subscriptionList;
    for (int row = 0; row < list->RowCount(); ++row) cells.push_back(list->CellText(row, column));
    return cells;
  }
  // The record list entries' texts, top to bottom. The result is empty until the first refresh of
  // the list.
  static std::vector<QString> Records(MultiSubscribeWindow* window) {
    std::vector<QString> names;
    for (int i = 0; i < window->Controls().recordList->count(); ++i) {
      names.push_back(window->Controls().recordList->item(i)->text());
    }
    return names;
  }

  // A unique folder per test, created by FreshTestFolder and removed by the destructor.
  fs::path folder;
  // The fakes' messages and clipboard are inspected by the tests after each command.
  fakes::FakeServices fakes;
  // Shared with the context so tests can set rows and read how often the source was loaded.
  std::shared_ptr<fakes::FakeCourierSource> couriers;
  // Held by pointer so a test can reset the context and build a new one, as the thread-count
  // setting test does per case.
  std::unique_ptr<ProgramContext> program;
};

// The multi-thread window opened alone: its title, a fixed 895x448 size, the named controls with
// classes, texts and visibility, then panel placement, list columns and status bar parts.
TEST_F(SubscriptionWindowsTest, MultiSubscribeWindowLayout) {
  MultiSubscribeWindow* window = OpenMulti();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Halvorn（多线程）QQ:Vantrel"));
  EXPECT_EQ(window->size(), QSize(895, 448));
  EXPECT_TRUE(window->isVisible());
  ExpectControls(window,
                 {
                     {"分组框1", "QGroupBox", "操作区", true},
                     {"透明标签4", "zentrova::TransparentLabel", "线程数:", true},
                     {"编辑框_线程数", "zentrova::EditBox", "2", true},
                     {"按钮4", "QPushButton", "订阅", true},
                     {"透明标签1", "zentrova::TransparentLabel", "请输入首字母：\n（中文无效）", true},
                     {"编辑框2", "zentrova::EditBox", "", true},
                     {"透明标签2", "zentrova::TransparentLabel", "请输入单号：", true},
                     {"超级列表框_快递公司列表", "zentrova::ReportList", nullptr, true},
                     {"超级列表框_快递公司列表搜索显示", "zentrova::ReportList", nullptr, false},
                     {"编辑框4", "zentrova::MultiLineEditBox", "", true},
                     {"按钮2", "QPushButton", "<", true},
                     {"按钮1", "QPushButton", ">", false},
                     {"超级列表框2", "zentrova::ReportList", nullptr, true},
                     {"透明标签3", "zentrova::TransparentLabel", "订阅记录:（选择后自动加入单号到主窗口）", true},
                     {"列表框1", "QListWidget", nullptr, true},
                     {"透明标签5", "zentrova::TransparentLabel",
                      "注:右键列表框选择清空列表框即可清空订阅记录\n\n不管订阅成功、订阅失败、重复订阅，都会记录！\n\n"
                      "加入后要手动输入首字母选择快递公司再点查询！",
                      true},
                     {"进度条_查询进度", "QProgressBar", nullptr, false},
                     {"状态条1", "zentrova::PartStatusBar", nullptr, true},
                     {"编辑框_快递公司代码", "zentrova::EditBox", nullptr, false},
                     {"编辑框_快递公司名", "zentrova::EditBox", nullptr, false},
                     {"编辑框_是否有中文", "zentrova::EditBox", nullptr, false},
                 });
  // The panel holds the company choice, the count, "订阅" and the numbers.
  QWidget* panel = window->Controls().operationPanel;
  // Each of these must be a direct child of the panel, so hiding the panel hides all of them at
  // once (see PanelFoldsAndUnfoldsOnHover).
  for (QWidget* inside : std::initializer_list<QWidget*>{
           window->Controls().initialsBox, window->Controls().companyList, window->Controls().companySearchList,
           window->Controls().threadCountBox, window->Controls().subscribeButton, window->Controls().numberBox,
           window->Controls().foldButton}) {
    EXPECT_EQ(inside->parentWidget(), panel) << inside->objectName().toStdString();
  }
  // ... and lies over the left part of the subscription list.
  const QRect list = window->Controls().subscriptionList->geometry();
  // Geometries are compared as given, each in its parent's coordinates. The list must overlap the
  // panel and reach further right than it.
  EXPECT_TRUE(list.intersects(panel->geometry()));
  EXPECT_GT(list.right(), panel->geometry().right());

  ReportList* subscriptions = window->Controls().subscriptionList;
  // Titles and widths pair by column index. For example, column 2 is "快递单号" at 130 pixels.
  const char* titles[] = {"序号", "订阅时间", "快递单号", "快递公司", "返回状态"};
  const int widths[] = {40, 150, 130, 70, 75};
  ASSERT_EQ(subscriptions->Model().columnCount(), 5);
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(subscriptions->Model().headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(titles[column]));
    EXPECT_EQ(subscriptions->ColumnWidth(column), widths[column]);
  }
  // Several rows may be selected at once, which the delete-selected test relies on.
  EXPECT_EQ(subscriptions->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_TRUE(subscriptions->font().families().contains(QString::fromUtf8("幼圆")));

  // Part 3 carries the messages the copy commands write. The tests read it after each copy.
  EXPECT_EQ(window->Controls().statusBar->PartCount(), 5);
  EXPECT_EQ(window->Controls().statusBar->PartText(3), Gbk("欢迎使用Halvorn！Welcome to use！"));
  EXPECT_EQ(window->Controls().statusBar->PartText(4), Gbk("订阅失败记录"));
}

// The export's database connection follows the most recently created window, and the records
// folder "dingyue" appears only when the multi-thread window is created.
TEST_F(SubscriptionWindowsTest, MultiSubscribeWindowCreation) {
  OpenMain();
  EXPECT_EQ(program->exportDbConnection.window, program->windows.main.Get());
  // Opening the main window alone must not create the records folder.
  EXPECT_FALSE(fs::exists(folder / "dingyue"));
  MultiSubscribeWindow* window = OpenMulti();
  // Hover polling runs every 100 ms and the record refresh every 2000 ms, already running after
  // creation. The elapsed timer's period is 0 at this point.
  EXPECT_EQ(window->Controls().panelHoverTimer->Period(), 100);
  EXPECT_EQ(window->Controls().recordFilesTimer->Period(), 2000);
  EXPECT_TRUE(window->Controls().recordFilesTimer->Running());
  EXPECT_EQ(window->Controls().elapsedTimer->Period(), 0);
  EXPECT_TRUE(fs::is_directory(folder / "Data"));
  EXPECT_TRUE(fs::is_directory(folder / "dingyue"));
  // The window created last provides the export's connection.
  EXPECT_EQ(program->exportDbConnection.window, window);
  EXPECT_EQ(program->exportDbConnection.control, Gbk("数据库连接_临时"));
  // One load for each company list: the main window's and this window's.
  EXPECT_EQ(couriers->loads, 2);  // the main window's list and this window's
  ASSERT_EQ(window->CompanyTable()->RowCount(), 2u);
  // Row 1, column 1 is the second company's name, so the table keeps the fixture's pairs as rows
  // of code then name.
  EXPECT_EQ(window->CompanyTable()->Cell(1, 1), Gbk("中通快递"));
  EXPECT_EQ(window->Controls().companyList->RowCount(), 2);
}

// The single window opened without the main window: size 626x293, one number box, and a long fixed
// help label.
TEST_F(SubscriptionWindowsTest, SubscribeWindowLayout) {
  SubscribeWindow* window = OpenSingle();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Halvorn"));
  EXPECT_EQ(window->size(), QSize(626, 293));
  ExpectControls(window,
                 {
                     {"透明标签2", "zentrova::TransparentLabel", "请输入首字母：\n（中文无效）", true},
                     {"编辑框2", "zentrova::EditBox", "", true},
                     {"超级列表框_快递公司列表", "zentrova::ReportList", nullptr, true},
                     {"超级列表框_快递公司列表搜索显示", "zentrova::ReportList", nullptr, false},
                     {"透明标签3", "zentrova::TransparentLabel", "请输入单号：", true},
                     {"编辑框_快递单号", "zentrova::MultiLineEditBox", "", true},
                     {"按钮2", "QPushButton", "订阅", true},
                     {"透明标签1", "zentrova::TransparentLabel",
                      "每次只能订阅100个单号，超过100个\n\n请使用多线程批量订阅\n\n说明：\n\n该方式订阅\n\n"
                      "如果100个中有1个失败，\n\n那100个都会订阅失败\n\n如果100个中有1个已经订阅，\n\n"
                      "那100个都会订阅失败\n\n所以建议大家尽量不要使用这个方式\n\n用多线程批量订阅即可！",
                      true},
                     {"状态条1", "zentrova::PartStatusBar", nullptr, true},
                     {"编辑框_订阅临时", "zentrova::EditBox", nullptr, false},
                     {"编辑框_快递公司代码", "zentrova::EditBox", nullptr, false},
                     {"编辑框_快递公司名", "zentrova::EditBox", nullptr, false},
                     {"编辑框_是否有中文", "zentrova::EditBox", nullptr, false},
                 });
  EXPECT_EQ(window->Controls().statusBar->PartCount(), 5);
  EXPECT_EQ(window->Controls().statusBar->PartText(3), Gbk("欢迎使用Zentrova！Welcome to use！"));
  EXPECT_EQ(window->Controls().statusBar->PartText(4), Gbk("查询失败记录"));
  // Only this window has loaded companies, since the main window was not opened.
  EXPECT_EQ(couriers->loads, 1);
  EXPECT_EQ(window->Controls().companyList->RowCount(), 2);
  // Its creation makes no folder and leaves the export's connection alone.
  EXPECT_FALSE(fs::exists(folder / "dingyue"));
  // Still null because no window has set the export's connection yet.
  EXPECT_EQ(program->exportDbConnection.window, nullptr);
  EXPECT_TRUE(window->Controls().subscribeButton->isEnabled());
}

// Checks the popup menus' entries, states, order and object names, that a divider action has no
// effect, and that each popup opens from its control's signal.
TEST_F(SubscriptionWindowsTest, PopupMenusInOrderWithDividers) {
  MultiSubscribeWindow* multi = OpenMulti();
  // The divider text. It appears three times in the list menu, each time as an enabled action.
  const char* divider = "----------------------";
  // "显示所有" starts disabled while the other filters are enabled.
  ExpectMenu(multi->Controls().listMenu,
             {{"只看订阅成功", true}, {"只看订阅失败", true}, {"显示所有", false}, {divider, true},
              {"导入订阅", true}, {"重新订阅", true}, {divider, true}, {"复制单号", true}, {"复制整行", true},
              {"删除本条", true}, {"删除选中", true}, {divider, true}, {"保存为TXT", true}, {"导出Excel", true},
              {"导出HTML文件", true}});
  ExpectMenu(multi->Controls().numberMenu,
             {{"输入首尾单号", true}, {"粘贴", true}, {"复制全部", true}, {"清空单号", true}});
  ExpectMenu(multi->Controls().recordMenu, {{"清空订阅记录", true}});
  EXPECT_EQ(multi->Controls().listMenu->objectName(), QString::fromUtf8("菜单2"));
  EXPECT_EQ(multi->Controls().numberMenu->objectName(), QString::fromUtf8("菜单3"));
  EXPECT_EQ(multi->Controls().recordMenu->objectName(), QString::fromUtf8("菜单4"));
  // A divider does nothing.
  const std::string statusBefore = multi->Controls().statusBar->PartText(3);
  // Triggering a divider must leave part 3 of the status bar as it was and show no message.
  MenuEntry(multi->Controls().listMenu, divider)->trigger();
  EXPECT_EQ(multi->Controls().statusBar->PartText(3), statusBefore);
  EXPECT_TRUE(fakes.messages->shown.empty());

  SubscribeWindow* single = OpenSingle();
  // The single window's number menu has three entries, with no paste, in an order different from
  // the multi-thread window's.
  ExpectMenu(single->Controls().numberMenu, {{"输入首尾单号", true}, {"清空单号", true}, {"复制全部", true}});
  EXPECT_EQ(single->Controls().numberMenu->objectName(), QString::fromUtf8("菜单1"));

  // The popups open on their controls; no window has a menu bar.
  emit multi->Controls().subscriptionList->RightClicked();
  EXPECT_TRUE(multi->Controls().listMenu->isVisible());
  multi->Controls().listMenu->hide();
  emit multi->Controls().numberBox->RightMouseDown(QPoint(1, 1));
  EXPECT_TRUE(multi->Controls().numberMenu->isVisible());
  multi->Controls().numberMenu->hide();
  emit multi->Controls().recordList->customContextMenuRequested(QPoint(1, 1));
  EXPECT_TRUE(multi->Controls().recordMenu->isVisible());
  multi->Controls().recordMenu->hide();
  emit single->Controls().numberBox->RightMouseDown(QPoint(1, 1));
  EXPECT_TRUE(single->Controls().numberMenu->isVisible());
  single->Controls().numberMenu->hide();
}

// The multi-thread window reads its thread count from settingxcs2.cfg when it is created. An
// absent or empty file gives "2", and a stored value is used exactly as written.
TEST_F(SubscriptionWindowsTest, ThreadCountFromTheSettingFile) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    std::string box;
  };
  // The last case has no settingxcs2.cfg at all. Only settingxcs1.cfg holds "7", and the box must
  // still show "2".
  const Case cases[] = {
      {"missing file", std::nullopt, "2"},
      {"empty file", std::string(), "2"},
      {"a count", std::string("8"), "8"},
      {"kept as written", std::string(" 3"), " 3"},
      {"the main window's file is another", std::nullopt, "2"},
  };
  // Each case removes the context and rebuilds the folder, so the window reads the file as it is
  // created, with no state left from the previous case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.reset();
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (c.file) {
      ASSERT_TRUE(WriteWholeFile(folder / "settingxcs2.cfg", *c.file));
    }
    // Written in every case, to show the window neither reads this file nor changes it.
    WriteWholeFile(folder / "settingxcs1.cfg", "7");
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), couriers);
    InstallProgramWindows(*program);
    MultiSubscribeWindow* window = OpenMulti();
    EXPECT_EQ(window->Controls().threadCountBox->Text(), c.box);
    // After opening, the file always holds the box's text. For example, a missing file gives box
    // "2", which is then written back as "2". " 3" keeps its space, so nothing is trimmed on load.
    EXPECT_EQ(File("settingxcs2.cfg"), c.box);  // the set-up's write is a change of the box
    EXPECT_EQ(File("settingxcs1.cfg"), "7");
  }
}

// Every edit of the thread-count box is written to settingxcs2.cfg at once. Losing focus then
// replaces some texts with "2" and writes that as well.
TEST_F(SubscriptionWindowsTest, ThreadCountBoxChangeAndLostFocus) {
  MultiSubscribeWindow* window = OpenMulti();
  EditBox* box = window->Controls().threadCountBox;
  struct Case {
    const char* typed;
    const char* after;  // the box and the file after it lost the focus
  };
  // Only the first four cases (zero, text without digits, empty, negative) turn into "2". The
  // others, including "5x" with a trailing letter, are kept exactly as typed.
  const Case cases[] = {{"0", "2"},   {"abc", "2"}, {"", "2"},   {"-4", "2"},
                        {" 3", " 3"}, {"12", "12"}, {"5x", "5x"}, {"\xa3\xb3", "\xa3\xb3"} /* full-width 3 */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    box->SetText(c.typed);
    // The write happens on the text change itself, before any loss of focus.
    EXPECT_EQ(File("settingxcs2.cfg"), c.typed);  // every change is written
    emit box->FocusLost();
    EXPECT_EQ(box->Text(), c.after);
    EXPECT_EQ(File("settingxcs2.cfg"), c.after);
  }
}

// Closing either window only hides it. The main window's buttons show the same objects again, with
// their typed text intact, and restore a minimised window.
TEST_F(SubscriptionWindowsTest, ClosingHidesAndTheButtonsBringTheWindowsBack) {
  MainWindow* main = OpenMain();
  main->Controls().multiThreadSubscribeButton->click();
  main->Controls().batchSubscribeButton->click();
  auto* multi = program->windows.multiSubscribe.As<MultiSubscribeWindow>();
  auto* single = program->windows.subscribe.As<SubscribeWindow>();
  ASSERT_NE(multi, nullptr);
  ASSERT_NE(single, nullptr);
  EXPECT_TRUE(multi->isVisible());
  EXPECT_TRUE(single->isVisible());
  multi->Controls().numberBox->SetText("kept");
  single->Controls().numberBox->SetText("kept too");

  // close() returning false means the close was refused. The window stays alive, so the slots
  // still hold the same pointers.
  EXPECT_FALSE(multi->close());
  EXPECT_FALSE(single->close());
  // Lets the queued hide take effect before visibility is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(multi->isVisible());
  EXPECT_FALSE(single->isVisible());
  EXPECT_EQ(program->windows.multiSubscribe.Get(), multi);
  EXPECT_EQ(program->windows.subscribe.Get(), single);

  main->Controls().multiThreadSubscribeButton->click();
  main->Controls().batchSubscribeButton->click();
  EXPECT_EQ(program->windows.multiSubscribe.Get(), multi);  // created once
  EXPECT_TRUE(multi->isVisible());
  EXPECT_TRUE(single->isVisible());
  EXPECT_EQ(multi->Controls().numberBox->Text(), "kept");
  EXPECT_EQ(single->Controls().numberBox->Text(), "kept too");
  // Three loads: main, multi-thread and single, one each. Showing the windows again loads nothing
  // new.
  EXPECT_EQ(couriers->loads, 3);

  // A minimised window comes back restored.
  multi->showMinimized();
  QCoreApplication::processEvents();
  main->Controls().multiThreadSubscribeButton->click();
  EXPECT_FALSE(multi->isMinimized());
}

// The number menus' copy-all, paste and clear work through the fake clipboard, with no message
// shown.
TEST_F(SubscriptionWindowsTest, NumberBoxPasteCopyAllClear) {
  MultiSubscribeWindow* multi = OpenMulti();
  MultiLineEditBox* box = multi->Controls().numberBox;
  box->SetText("111\r\n222");
  MenuEntry(multi->Controls().numberMenu, "复制全部")->trigger();
  EXPECT_EQ(fakes.clipboard->text, "111\r\n222");
  fakes.clipboard->text = "333\r\n444";
  MenuEntry(multi->Controls().numberMenu, "粘贴")->trigger();
  // Paste appends the clipboard text directly after the existing text. "222" and "333" end up on
  // one line as "222333".
  EXPECT_EQ(box->Text(), "111\r\n222333\r\n444");  // no line break added
  MenuEntry(multi->Controls().numberMenu, "清空单号")->trigger();
  EXPECT_EQ(box->Text(), "");

  SubscribeWindow* single = OpenSingle();
  single->Controls().numberBox->SetText("9\r\n8");
  MenuEntry(single->Controls().numberMenu, "复制全部")->trigger();
  EXPECT_EQ(fakes.clipboard->text, "9\r\n8");
  MenuEntry(single->Controls().numberMenu, "清空单号")->trigger();
  EXPECT_EQ(single->Controls().numberBox->Text(), "");
  EXPECT_TRUE(fakes.messages->shown.empty());
}

// "复制整行" and "复制单号" copy from the first selected row and report in status part 3. With no row
// selected, both still copy empty cells and report before showing their message.
TEST_F(SubscriptionWindowsTest, CopyNumberAndCopyRow) {
  MultiSubscribeWindow* window = OpenMulti();
  window->SubscriptionTable()->AppendRow(
      {"1", "2026-12-12 10:11:12", "123", Gbk("圆通速递"), Gbk("订阅成功")});
  window->Controls().subscriptionList->Model().RefreshNow();
  window->Controls().subscriptionList->SelectRow(0);

  MenuEntry(window->Controls().listMenu, "复制整行")->trigger();
  // The row text joins labelled cells with two spaces and leaves the serial column out.
  EXPECT_EQ(fakes.clipboard->text,
            Gbk("查询时间：2026-12-12 10:11:12  快递单号：123  快递公司：圆通速递  最后更新：订阅成功"));
  EXPECT_EQ(window->Controls().statusBar->PartText(3), Gbk("快递单号：123 的整行信息已为您复制！"));
  MenuEntry(window->Controls().listMenu, "复制单号")->trigger();
  EXPECT_EQ(fakes.clipboard->text, "123");
  EXPECT_EQ(window->Controls().statusBar->PartText(3), Gbk("快递单号：123 的单号已为您复制！"));
  EXPECT_TRUE(fakes.messages->shown.empty());

  // No row selected: the copy steps run with empty cells, then the message.
  window->Controls().subscriptionList->ClearRowSelection();
  // Called directly, since there is no selection: the clipboard becomes "", the status shows an
  // empty number, and then "请选择一条！" is shown.
  window->CopyNumberMenu_Selected();
  EXPECT_EQ(fakes.clipboard->text, "");
  EXPECT_EQ(window->Controls().statusBar->PartText(3), Gbk("快递单号： 的单号已为您复制！"));
  window->CopyRowMenu_Selected();
  EXPECT_EQ(fakes.clipboard->text, Gbk("查询时间：  快递单号：  快递公司：  最后更新："));
  EXPECT_EQ(window->Controls().statusBar->PartText(3), Gbk("快递单号： 的整行信息已为您复制！"));
  // One message from each of the two calls made without a selection.
  ASSERT_EQ(fakes.messages->shown.size(), 2u);
  for (const auto& shown : fakes.messages->shown) {
    EXPECT_EQ(shown.text, Gbk("请选择一条！"));
    EXPECT_EQ(shown.title, Gbk("提示："));
  }
}

// Deleting leaves the remaining rows' serials unchanged, and the number column follows its rows.
TEST_F(SubscriptionWindowsTest, DeleteRowAndDeleteSelectedKeepSerials) {
  MultiSubscribeWindow* window = OpenMulti();
  ReportList* list = window->Controls().subscriptionList;
  AddRows(window, 6);
  // Rows 1 and 3 (serials 2 and 4) are selected, the second added to the first. Deleting them
  // leaves serials 1, 3, 5 and 6.
  list->SelectRow(1);
  list->SelectRow(3, true);
  MenuEntry(window->Controls().listMenu, "删除选中")->trigger();
  EXPECT_EQ(Column(window, 0), (std::vector<std::string>{"1", "3", "5", "6"}));
  EXPECT_EQ(Column(window, 2), (std::vector<std::string>{"N1", "N3", "N5", "N6"}));

  // Row 2 (serial 5) is selected first, then row 0 (serial 1) is added. "删除本条" removes serial 1,
  // so "first" follows row order, not the order of clicks.
  list->SelectRow(2);
  list->SelectRow(0, true);
  MenuEntry(window->Controls().listMenu, "删除本条")->trigger();  // the first selected row only
  EXPECT_EQ(Column(window, 0), (std::vector<std::string>{"3", "5", "6"}));
  EXPECT_TRUE(fakes.messages->shown.empty());

  // Without a selected number: the message, nothing deleted.
  list->ClearRowSelection();
  window->DeleteRowMenu_Selected();
  window->DeleteSelectedMenu_Selected();
  // The new row has serial 9 and an empty number. It becomes row 3, after the three remaining
  // rows.
  window->SubscriptionTable()->AppendRow({"9", "", "", "", ""});
  list->Model().RefreshNow();
  list->SelectRow(3);
  // A selected row whose number cell is empty counts as no selection: a third message, and all 4
  // rows stay.
  window->DeleteSelectedMenu_Selected();
  EXPECT_EQ(list->RowCount(), 4);
  ASSERT_EQ(fakes.messages->shown.size(), 3u);
  for (const auto& shown : fakes.messages->shown) {
    EXPECT_EQ(shown.text, Gbk("请选择一条！"));
    EXPECT_EQ(shown.title, Gbk("提示："));
  }
}

// Each refresh lists the .txt files in "dingyue". Choosing an entry copies that file into the main
// window's number box. Clearing deletes those files, and the list changes only on the next
// refresh.
TEST_F(SubscriptionWindowsTest, RecordListRefreshChoiceAndClear) {
  MainWindow* main = OpenMain();
  MultiSubscribeWindow* window = OpenMulti();
  const fs::path records = folder / "dingyue";
  const std::string chinese = Gbk("2026年12月12日 10时11分12秒 圆通速递.txt");
  // Names on disk are UTF-8.
  const std::string chineseOnDisk = "2026年12月12日 10时11分12秒 圆通速递.txt";
  // Only regular files directly in "dingyue" whose names end in .txt, in any letter case, are
  // listed. The .log file, the file named "txt", the folder named "folder.txt" and the file
  // outside are not.
  ASSERT_TRUE(WriteWholeFile(records / chineseOnDisk, "111\r\n222\r\n"));
  ASSERT_TRUE(WriteWholeFile(records / "b.txt", Gbk("中文\r\n")));
  ASSERT_TRUE(WriteWholeFile(records / "UPPER.TXT", "3"));
  ASSERT_TRUE(WriteWholeFile(records / "notes.log", "keep"));
  ASSERT_TRUE(WriteWholeFile(records / "txt", "keep"));
  fs::create_directories(records / "folder.txt");
  ASSERT_TRUE(WriteWholeFile(folder / "outside.txt", "keep"));
  (void)chinese;

  EXPECT_TRUE(Records(window).empty());  // not before the first refresh
  window->RecordFilesTimer_Tick();
  // The expected order is the order of the names' bytes: the digit-led name, then upper case, then
  // lower case.
  EXPECT_EQ(Records(window), (std::vector<QString>{QString::fromUtf8(chineseOnDisk), QStringLiteral("UPPER.TXT"),
                                                   QStringLiteral("b.txt")}));

  // Choosing a record puts its text into the main window's number box.
  main->Controls().numberBox->SetText("old");
  // Selecting an entry replaces the box's whole text ("old") with the file's bytes.
  window->Controls().recordList->setCurrentRow(0);
  EXPECT_EQ(main->Controls().numberBox->Text(), "111\r\n222\r\n");
  window->Controls().recordList->setCurrentRow(2);
  // The box receives the same Gbk form the file was written with.
  EXPECT_EQ(main->Controls().numberBox->Text(), Gbk("中文\r\n"));
  EXPECT_TRUE(fakes.messages->shown.empty());
  // A record gone since the refresh leaves the box empty.
  fs::remove(records / "UPPER.TXT");
  window->Controls().recordList->setCurrentRow(1);
  EXPECT_EQ(main->Controls().numberBox->Text(), "");

  // The refresh drops the selection without running the choice.
  main->Controls().numberBox->SetText("still");
  // The refresh clears the selection without loading, so "still" survives.
  window->RecordFilesTimer_Tick();
  EXPECT_EQ(window->Controls().recordList->selectedItems().size(), 0);
  EXPECT_EQ(main->Controls().numberBox->Text(), "still");
  EXPECT_TRUE(fakes.messages->shown.empty());

  MenuEntry(window->Controls().recordMenu, "清空订阅记录")->trigger();
  // Two entries are still shown because UPPER.TXT was already removed before the last refresh.
  EXPECT_EQ(Records(window).size(), 2u);  // shown until the next refresh
  window->RecordFilesTimer_Tick();
  EXPECT_TRUE(Records(window).empty());
  // Clearing removes only the listed .txt files. Other names, the folder and the file outside
  // "dingyue" remain.
  EXPECT_EQ(File("dingyue/notes.log"), "keep");
  EXPECT_EQ(File("dingyue/txt"), "keep");
  EXPECT_TRUE(fs::is_directory(records / "folder.txt"));
  EXPECT_EQ(File("outside.txt"), "keep");
  EXPECT_TRUE(fakes.messages->shown.empty());
}

// A right click on the record list only opens "菜单4": it neither selects the
// entry under it nor loads that record, also when the menu is then dismissed.
// A left click or the keyboard chooses an entry.
TEST_F(SubscriptionWindowsTest, RightClickOnTheRecordListLoadsNothing) {
  // Two records, so the test can press on one entry and release on the other.
  MainWindow* main = OpenMain();
  MultiSubscribeWindow* window = OpenMulti();
  ASSERT_TRUE(WriteWholeFile(folder / "dingyue" / "a.txt", "A1\r\n"));
  ASSERT_TRUE(WriteWholeFile(folder / "dingyue" / "b.txt", "B1\r\n"));
  window->RecordFilesTimer_Tick();
  QListWidget* records = window->Controls().recordList;
  ASSERT_EQ(records->count(), 2);
  const QPoint second = records->visualItemRect(records->item(1)).center();
  const QPoint first = records->visualItemRect(records->item(0)).center();
  main->Controls().numberBox->SetText("typed");

  // Press, drag, release and double click with the right and the middle button. None of them may
  // select or load, which is checked once the menu below is dismissed.
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    QTest::mousePress(records->viewport(), button, {}, second);
    QTest::mouseMove(records->viewport(), first);
    QTest::mouseRelease(records->viewport(), button, {}, first);
    QTest::mouseDClick(records->viewport(), button, {}, second);
  }
  // A right click as the platform delivers it, through the window: the
  // presses, and the context-menu event that opens "菜单4".
  const QPoint inWindow = records->viewport()->mapTo(window, second);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, inWindow, window->mapToGlobal(inWindow), Qt::RightButton,
                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &click);
  }
  EXPECT_TRUE(window->Controls().recordMenu->isVisible());
  // Escape closes the menu, so the later checks show that dismissing it also loads nothing.
  QTest::keyClick(window->Controls().recordMenu, Qt::Key_Escape);  // dismissed
  EXPECT_FALSE(window->Controls().recordMenu->isVisible());
  EXPECT_TRUE(records->selectedItems().isEmpty());
  EXPECT_EQ(main->Controls().numberBox->Text(), "typed");

  // A left click on the second entry loads "B1\r\n". The Up key then moves to the first entry and
  // loads "A1\r\n".
  QTest::mouseClick(records->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(main->Controls().numberBox->Text(), "B1\r\n");
  records->setFocus();
  QTest::keyClick(records, Qt::Key_Up);
  EXPECT_EQ(main->Controls().numberBox->Text(), "A1\r\n");
  // With an entry chosen, a right click on another one leaves the choice.
  main->Controls().numberBox->SetText("typed");
  // With row 0 current, a right click on row 1 leaves the current row and the box ("typed")
  // unchanged.
  QTest::mouseClick(records->viewport(), Qt::RightButton, {}, second);
  EXPECT_EQ(records->currentRow(), 0);
  EXPECT_EQ(main->Controls().numberBox->Text(), "typed");
  EXPECT_TRUE(fakes.messages->shown.empty());
}

// No manual tick here. The record timer started at creation, and ServeUntil keeps serving events
// until the new file shows in the list.
TEST_F(SubscriptionWindowsTest, RecordListRefreshesOnItsTimer) {
  MultiSubscribeWindow* window = OpenMulti();
  ASSERT_TRUE(WriteWholeFile(folder / "dingyue" / "a.txt", "1"));
  test_support::ServeUntil([&] { return !Records(window).empty(); });
  EXPECT_EQ(Records(window), (std::vector<QString>{QStringLiteral("a.txt")}));
}

// The function given to SetWidgetUnderMouse replaces the real lookup, so the test decides which
// widget each hover tick sees under the mouse.
TEST_F(SubscriptionWindowsTest, PanelFoldsAndUnfoldsOnHover) {
  MultiSubscribeWindow* window = OpenMulti();
  QWidget* under = nullptr;
  window->SetWidgetUnderMouse([&under] { return under; });
  const auto& ui = window->Controls();
  under = ui.foldButton;
  // Hovering the fold button hides the panel and shows the unfold button in its place.
  window->PanelHoverTimer_Tick();
  EXPECT_FALSE(ui.operationPanel->isVisibleTo(window));
  EXPECT_TRUE(ui.unfoldButton->isVisibleTo(window));
  under = ui.subscriptionList->viewport();
  // Over the list the panel stays folded. Only hovering the unfold button brings the panel back
  // and hides that button again.
  window->PanelHoverTimer_Tick();
  EXPECT_FALSE(ui.operationPanel->isVisibleTo(window));
  under = ui.unfoldButton;
  window->PanelHoverTimer_Tick();
  EXPECT_TRUE(ui.operationPanel->isVisibleTo(window));
  EXPECT_FALSE(ui.unfoldButton->isVisibleTo(window));
}

}  // namespace
}  // namespace zentrova
