/*
 * Exercises the main window's commands through the program's real windows, built in a fresh folder
 * with fake services. OrderedMessages replaces the message service so that each message records
 * what the clipboard and status part 3 held when it showed, which proves the order of steps. Tests
 * trigger menu entries or call the command methods directly, then check the result list,
 * clipboard, status text and messages. Modal windows are checked from inside through WhileModal. A
 * held-relay fixture keeps a query run busy for the delete refusals, and the last test runs the
 * real message loop to its end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <functional>
#include <future>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "engine/query_run.h"
#include "relay_sim_fixture.h"
#include "ui/run_controller.h"
#include "foundation/file_io.h"
#include "support/fake_services.h"
#include "support/held_relay_program.h"
#include "support/serve_until.h"
#include "support/while_modal.h"
#include "ui/controls/gbk_text.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/range_input_window.h"
#include "ui/remark_window.h"
#include "ui/tracking_detail_window.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// Records, at the moment each message shows, what the clipboard and the
// status bar held, so tests see the order of the steps.
class OrderedMessages : public MessageBoxService {
 public:
  struct Shown {
    std::string text, title, clipboardThen, statusThen;
  };
  // Answers Ok to every message. A title left out is recorded as the service's default title.
  MessageAnswer Show(QWidget*, const std::string& text, const std::optional<std::string>& title, MessageButtons,
                     MessageIcon) override {
    // Before clipboard or status is set, the text recorded is empty. status is set only after the
    // main window opens.
    shown.push_back({text, title.value_or(DefaultTitle()), clipboard ? clipboard->text : "",
                     status ? status->PartText(3) : ""});
    return MessageAnswer::Ok;
  }
  std::vector<Shown> shown;
  std::shared_ptr<fakes::FakeClipboard> clipboard;
  PartStatusBar* status = nullptr;
};

// A side window that stands in for a loaded one of another unit.
class SideWindow : public Window {
 public:
  // The 200x100 size is checked after docking to show that moves keep a side window's size.
  explicit SideWindow(const char* name, bool refuseClose = false) {
    setObjectName(QString::fromUtf8(name));
    resize(200, 100);
    SetRefuseClose(refuseClose);
  }
};

class MainWindowCommandsTest : public ::testing::Test {
 protected:
  MainWindowCommandsTest() {
    folder = test_support::FreshTestFolder("zentrova-commands-");
    messages = std::make_shared<OrderedMessages>();
    messages->clipboard = fakes.clipboard;
    UiServices services = fakes.Services();
    // The copied services get OrderedMessages before the context is built, so the windows use it
    // instead of the fakes' own message service.
    services.messages = messages;
    program = std::make_unique<ProgramContext>(folder, services, std::make_shared<fakes::FakeCourierSource>());
    InstallProgramWindows(*program);
    OpenMainWindows(*program);
    window = program->windows.main.As<MainWindow>();
    // The status bar exists only once the main windows are open.
    messages->status = window->Controls().statusBar;
  }
  ~MainWindowCommandsTest() override {
    program.reset();
    fs::remove_all(folder);
  }

  ReportList* Results() const { return window->Controls().resultList; }
  std::string Status() const { return window->Controls().statusBar->PartText(3); }
  // Rows of ten numbers: column 0 the position, column 2 "N<position>", column 9 "无".
  void AddRows(int count) {
    for (int i = 1; i <= count; ++i) {
      TextTable::Row row(17);
      row[0] = std::to_string(i);
      row[2] = "N" + std::to_string(i);
      row[9] = Gbk("无");
      window->ResultTable()->AppendRow(row);
    }
    Results()->Model().RefreshNow();
  }
  void Select(std::initializer_list<int> rows) {
    // FirstSelectedRow goes by position, not by the order given here: the remark test selects {2,
    // 1} and gets row 1.
    Results()->ClearRowSelection();
    for (int row : rows) Results()->SelectRow(row, true);
  }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> cells;
    // Reads what the list shows, through CellText, rather than the table.
    for (int row = 0; row < Results()->RowCount(); ++row) cells.push_back(Results()->CellText(row, column));
    return cells;
  }
  template <class W>
  static void WhileModal(const std::function<void()>& open, const std::function<void(W*)>& inside) {
    fakes::WhileModal<W>(open, inside);
  }

  fs::path folder;
  fakes::FakeServices fakes;
  std::shared_ptr<OrderedMessages> messages;
  std::unique_ptr<ProgramContext> program;
  MainWindow* window = nullptr;
};

TEST_F(MainWindowCommandsTest, MenuEntriesEnabledOnlyWhereTheirCommandExists) {
  struct Entry {
    const char* text;
    bool enabled;
  };
  // Of all the result menu's entries, only show-all starts disabled, because no filter is active.
  const Entry results[] = {
      {"只看未签收", true},      {"只看已签收", true},      {"只看延误", true},
      {"只看登记疑难件", true},  {"只看查询失败", true},    {"显示所有", false},
      {"导入查询", true},        {"重新查询", true},        {"复制单号", true},
      {"复制整行", true},        {"删除本条", true},        {"删除选中", true},
      {"导入单号库数据", true},  {"保存到单号库", true},    {"删除单号库数据", true},
      {"保存为TXT", true},       {"导出Excel1", true},      {"导出Excel2", true},
      {"导出HTML文件", true},    {"添加/修改备注", true},   {"保存本次查询记录", true},
      {"删除上次保存记录", true}};
  for (const auto& e : results) {
    QAction* action = MainWindow::MenuEntry(window->Controls().resultMenu, e.text);
    ASSERT_NE(action, nullptr) << e.text;
    EXPECT_EQ(action->isEnabled(), e.enabled) << e.text;
    EXPECT_TRUE(action->isVisible()) << e.text;
  }
  const Entry numbers[] = {{"输入首尾单号", true}, {"粘贴", true}, {"复制全部", true}, {"清空单号", true}};
  for (const auto& e : numbers) {
    QAction* action = MainWindow::MenuEntry(window->Controls().numberMenu, e.text);
    ASSERT_NE(action, nullptr) << e.text;
    EXPECT_EQ(action->isEnabled(), e.enabled) << e.text;
  }
}

TEST_F(MainWindowCommandsTest, PopupsOpenOnTheirControls) {
  QMenu* results = window->Controls().resultMenu;
  QMenu* numbers = window->Controls().numberMenu;
  // Emitting the control's signal directly is enough to open its popup. Each popup is hidden again
  // so the next check starts clean.
  emit Results()->RightClicked();
  EXPECT_TRUE(results->isVisible());
  results->hide();
  emit window->Controls().numberBox->RightMouseDown(QPoint(1, 1));
  EXPECT_TRUE(numbers->isVisible());
  numbers->hide();
}

TEST_F(MainWindowCommandsTest, CopyNumber) {
  AddRows(3);
  Select({1});
  MainWindow::MenuEntry(window->Controls().resultMenu, "复制单号")->trigger();
  EXPECT_EQ(fakes.clipboard->text, "N2");
  EXPECT_EQ(Status(), Gbk("快递单号：N2 的单号已为您复制！"));
  EXPECT_TRUE(messages->shown.empty());

  // No row: the clipboard and the status first, then the message.
  fakes.clipboard->text = "old";
  Results()->ClearRowSelection();
  // With no row the clipboard is emptied and the status names an empty number. clipboardThen and
  // statusThen prove both happened before the message.
  window->CopyNumberMenu_Selected();
  EXPECT_EQ(fakes.clipboard->text, "");
  EXPECT_EQ(Status(), Gbk("快递单号： 的单号已为您复制！"));
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, Gbk("请选择一条！"));
  EXPECT_EQ(messages->shown[0].title, Gbk("提示："));
  EXPECT_EQ(messages->shown[0].clipboardThen, "");
  EXPECT_EQ(messages->shown[0].statusThen, Gbk("快递单号： 的单号已为您复制！"));
}

TEST_F(MainWindowCommandsTest, CopyRow) {
  struct Case {
    const char* name;
    bool filled;
    std::string expected;
  };
  // Columns 1 to 16 are copied, each after its label and joined by CRLF, with no break after the
  // last. Column 0 is left out.
  const std::string full = Gbk(
      "查询时间：c1\r\n快递单号：c2\r\n快递公司：c3\r\n发出物流时间：c4\r\n发出物流信息：c5\r\n最后更新时间：c6"
      "\r\n最后更新物流：c7\r\n最后状态：c8\r\n备注：c9\r\n时效（分钟）：c10\r\n发出日期：c11\r\n发出时间：c12"
      "\r\n签收日期：c13\r\n签收时间：c14\r\nState：c15\r\n延误：c16");
  const std::string sparse = Gbk(
      "查询时间：c1\r\n快递单号：c2\r\n快递公司：\r\n发出物流时间：\r\n发出物流信息：\r\n最后更新时间："
      "\r\n最后更新物流：\r\n最后状态：\r\n备注：\r\n时效（分钟）：\r\n发出日期：\r\n发出时间："
      "\r\n签收日期：\r\n签收时间：\r\nState：\r\n延误：");
  for (const Case& c : {Case{"every cell", true, full}, Case{"cells 3 to 16 empty", false, sparse}}) {
    SCOPED_TRACE(c.name);
    window->ResultTable()->Clear();
    TextTable::Row row(17);
    row[0] = "c0";  // not copied
    for (int column = 1; column <= 16; ++column) {
      // In the sparse case only columns 1 and 2 get text, so cells 3 to 16 copy as bare labels.
      if (c.filled || column <= 2) row[static_cast<size_t>(column)] = "c" + std::to_string(column);
    }
    window->ResultTable()->AppendRow(row);
    Results()->Model().RefreshNow();
    Select({0});
    window->CopyRowMenu_Selected();
    EXPECT_EQ(fakes.clipboard->text, c.expected);
    EXPECT_EQ(Status(), Gbk("快递单号：c2 的整行信息已为您复制！"));
  }
  EXPECT_TRUE(messages->shown.empty());

  Results()->ClearRowSelection();
  // Even with no row, the clipboard gets every label with empty values before the refusal message.
  window->CopyRowMenu_Selected();
  EXPECT_EQ(Status(), Gbk("快递单号： 的整行信息已为您复制！"));
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, Gbk("请选择一条！"));
  EXPECT_EQ(messages->shown[0].clipboardThen, sparse.substr(0, 0) + Gbk(
      "查询时间：\r\n快递单号：\r\n快递公司：\r\n发出物流时间：\r\n发出物流信息：\r\n最后更新时间："
      "\r\n最后更新物流：\r\n最后状态：\r\n备注：\r\n时效（分钟）：\r\n发出日期：\r\n发出时间："
      "\r\n签收日期：\r\n签收时间：\r\nState：\r\n延误："));
}

TEST_F(MainWindowCommandsTest, NumberBoxCopyPasteClear) {
  MultiLineEditBox* box = window->Controls().numberBox;
  box->SetText("111\r\n222");
  // Copy-all takes the raw text, shows no message and leaves the welcome status alone.
  MainWindow::MenuEntry(window->Controls().numberMenu, "复制全部")->trigger();
  EXPECT_EQ(fakes.clipboard->text, "111\r\n222");
  EXPECT_TRUE(messages->shown.empty());
  EXPECT_EQ(Status(), Gbk("欢迎使用Zentrova！Welcome to use！"));

  // A pasted list joins the last line when the box does not end with a line break.
  fakes.clipboard->text = "333\r\n444";
  MainWindow::MenuEntry(window->Controls().numberMenu, "粘贴")->trigger();
  // No break is inserted: "222" and "333" join, and the cursor ends after the pasted text.
  EXPECT_EQ(box->Text(), "111\r\n222333\r\n444");
  EXPECT_EQ(box->textCursor().position(), box->toPlainText().size());

  MainWindow::MenuEntry(window->Controls().numberMenu, "清空单号")->trigger();
  EXPECT_EQ(box->Text(), "");
  window->PasteMenu_Selected();
  EXPECT_EQ(box->Text(), "333\r\n444");
}

TEST_F(MainWindowCommandsTest, DeleteSelectedKeepsTheOtherRowsPositions) {
  AddRows(10);
  Select({2, 5, 7});
  MainWindow::MenuEntry(window->Controls().resultMenu, "删除选中")->trigger();
  // Deleting indexes 2, 5 and 7 removes positions 3, 6 and 8. The others keep their own column 0
  // values, with no renumbering, and the selection is cleared.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "4", "5", "7", "9", "10"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"N1", "N2", "N4", "N5", "N7", "N9", "N10"}));
  EXPECT_EQ(Results()->FirstSelectedRow(), -1);

  Select({3, 0});
  // From 1,2,4,5,7,9,10 with indexes 3 and 0 selected, delete-row removes only index 0 (position
  // 1), the first selected by position.
  MainWindow::MenuEntry(window->Controls().resultMenu, "删除本条")->trigger();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"2", "4", "5", "7", "9", "10"}));
  EXPECT_TRUE(messages->shown.empty());
}

using DeleteCommand = void (MainWindow::*)();
// Both delete commands share the refusal rules, so each test loops over the pair.
const DeleteCommand kDeleteCommands[] = {&MainWindow::DeleteRowMenu_Selected, &MainWindow::DeleteSelectedMenu_Selected};

TEST_F(MainWindowCommandsTest, DeleteNeedsARowWithANumber) {
  AddRows(2);
  // Row 1 now has no number, so selecting it counts the same as selecting nothing.
  window->ResultTable()->SetCellAt(1, 2, "");
  for (DeleteCommand command : kDeleteCommands) {
    // Cleared per command so each command must give exactly two refusals.
    messages->shown.clear();
    Results()->ClearRowSelection();
    std::invoke(command, window);
    Select({1});  // a row without a number
    std::invoke(command, window);
    ASSERT_EQ(messages->shown.size(), 2u);
    for (const auto& shown : messages->shown) {
      EXPECT_EQ(shown.text, Gbk("请选择一条！"));
      EXPECT_EQ(shown.title, Gbk("提示："));
    }
    EXPECT_EQ(Results()->RowCount(), 2);
  }
}

// Deleting while the window's query run goes: the relay holds its answers,
// so the run is still going whatever the machine's speed.
class MainWindowDeleteDuringRunTest : public test_support::HeldRelayProgram {};

TEST_F(MainWindowDeleteDuringRunTest, RefusedInAMessageBoxAndTheStatusText) {
  OpenMainWindows(*program);
  auto* window = program->windows.main.As<MainWindow>();
  ASSERT_NE(window, nullptr);
  ReportList* results = window->Controls().resultList;
  for (const char* number : {"SIM-SIGNED1", "SIM-SIGNED2", "SIM-SIGNED3"}) {
    TextTable::Row row(17);
    row[2] = number;
    window->ResultTable()->AppendRow(row);
  }
  results->Model().RefreshNow();
  // The relay holds its answers, so the run started here stays busy through every delete attempt
  // below.
  ASSERT_TRUE(window->QueryRuns().Run().Start("1"));
  for (DeleteCommand command : kDeleteCommands) {
    // Cleared first so the busy text seen afterwards must come from this command.
    window->Controls().statusBar->SetPartText(3, "");
    results->SelectRow(1);
    std::invoke(command, window);
    EXPECT_EQ(results->RowCount(), 3);
    EXPECT_EQ(window->Controls().statusBar->PartText(3), kQueryRunBusyText);
  }
  // This fixture uses the fakes' own message service, one refusal per command, each with the
  // default title.
  ASSERT_EQ(fakes.messages->shown.size(), std::size(kDeleteCommands));
  for (const auto& shown : fakes.messages->shown) {
    EXPECT_EQ(shown.text, kQueryRunBusyText);
    EXPECT_EQ(shown.title, MessageBoxService::DefaultTitle());
  }
  EXPECT_TRUE(window->QueryRuns().Busy());
  ASSERT_TRUE(relay->Release());
  ASSERT_TRUE(test_support::ServeUntil([&] { return !window->QueryRuns().Busy(); }))
      << "the run did not end within 20 s of the relay's release";
  // After the run ends the same delete works: index 1 (SIM-SIGNED2) goes and SIM-SIGNED3 moves up.
  results->SelectRow(1);
  window->DeleteRowMenu_Selected();
  EXPECT_EQ(results->RowCount(), 2);
  EXPECT_EQ(results->CellText(1, 2), "SIM-SIGNED3");
}

TEST_F(MainWindowCommandsTest, ThreadCountLostFocus) {
  struct Case {
    std::string text;
    std::string after;
  };
  // The cases mapped to "2" are replaced. Every other case is kept as typed, including leading
  // digits followed by other text.
  const Case cases[] = {{"", "2"},      {"0", "2"},        {"-3", "2"},       {"abc", "2"}, {"4x", "4x"},
                        {" 3", " 3"},   {Gbk("３"), Gbk("３")}, {"3abc", "3abc"}, {"+5", "+5"},
                        {"4294967297", "4294967297"},  // wraps to 1
                        {"2147483648", "2"}};          // wraps below 0
  EditBox* box = window->Controls().threadCountBox;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    box->SetText(c.text);
    // SetText alone already writes the file. The focus loss then rewrites it to match the box.
    ASSERT_EQ(ReadWholeFile(folder / MainWindow::kThreadCountFile).value_or("<none>"), c.text);
    emit box->FocusLost();
    EXPECT_EQ(box->Text(), c.after);
    EXPECT_EQ(ReadWholeFile(folder / MainWindow::kThreadCountFile).value_or("<none>"), c.after);
  }
}

TEST_F(MainWindowCommandsTest, PanelFoldsAndUnfoldsOnHover) {
  const MainWindowControls& c = window->Controls();
  QWidget* under = nullptr;
  // Injects which widget is under the mouse, so ticks can be driven without moving a real pointer.
  window->SetWidgetUnderMouse([&] { return under; });
  ASSERT_TRUE(c.operationPanel->isVisible());
  ASSERT_FALSE(c.unfoldButton->isVisible());

  under = c.resultList->viewport();
  window->PanelHoverTimer_Tick();
  EXPECT_TRUE(c.operationPanel->isVisible());

  under = c.foldButton;
  window->PanelHoverTimer_Tick();
  // Resting on the fold button folds the panel and shows the unfold button.
  EXPECT_FALSE(c.operationPanel->isVisible());
  EXPECT_TRUE(c.unfoldButton->isVisible());

  // Moving away leaves it folded until the mouse rests on ">".
  under = c.resultList->viewport();
  window->PanelHoverTimer_Tick();
  EXPECT_FALSE(c.operationPanel->isVisible());

  under = c.unfoldButton;
  // Emitting the timer's Tick reaches the same handler as the direct call, and the period
  // afterwards is 10.
  emit c.panelHoverTimer->Tick();
  EXPECT_TRUE(c.operationPanel->isVisible());
  EXPECT_FALSE(c.unfoldButton->isVisible());
  EXPECT_EQ(c.panelHoverTimer->Period(), 10);
}

TEST_F(MainWindowCommandsTest, SideWindowsDockOnEveryMove) {
  program->windows.import.SetFactory([] { return std::make_unique<SideWindow>("ImportWindow"); });
  program->windows.statistics.SetFactory([] { return std::make_unique<SideWindow>("StatisticsWindow", true); });
  program->windows.import.Load();
  program->windows.statistics.Load();
  auto frameOf = [](WindowSlot& slot) { return slot.Get()->pos(); };  // a top-level window's pos is its frame's
  program->windows.import.SetVisible(false);
  QCoreApplication::processEvents();  // the platform's own placing of the new windows
  // Recorded so the test can show that docking never changes the register window's visibility.
  const bool registerVisible = program->windows.registerWindow.Get()->isVisible();

  for (QPoint to : {QPoint(260, 150), QPoint(300, 220)}) {
    window->move(to);
    QCoreApplication::processEvents();
    const QRect main = window->frameGeometry();
    // Fails early if the platform placed the window elsewhere, since every expected position is
    // worked out from this frame.
    ASSERT_EQ(main.topLeft(), to);
    EXPECT_EQ(frameOf(program->windows.registerWindow), QPoint(main.left(), main.top() + main.height()));
    EXPECT_EQ(frameOf(program->windows.import), QPoint(main.left() + main.width(), main.top()));
    // Register goes under the main frame, import to its right at the same top, and statistics to
    // its right 84 below the top. The hidden import window is moved too.
    EXPECT_EQ(frameOf(program->windows.statistics), QPoint(main.left() + main.width(), main.top() + 84));
  }
  // Side windows keep their size and their own visibility.
  EXPECT_EQ(program->windows.import.Get()->size(), QSize(200, 100));
  EXPECT_FALSE(program->windows.import.Get()->isVisible());
  EXPECT_EQ(program->windows.registerWindow.Get()->isVisible(), registerVisible);
}

TEST_F(MainWindowCommandsTest, NotYetLoadedSideWindowsOpenAtTheirPlace) {
  program->windows.import.SetFactory([] { return std::make_unique<SideWindow>("ImportWindow"); });
  window->move(400, 100);
  QCoreApplication::processEvents();
  program->windows.import.Load();
  // The import window is placed only when loaded; the register slot always.
  const QRect main = window->frameGeometry();
  // The register slot was placed by the move before import loaded.
  EXPECT_EQ(program->windows.registerWindow.Get()->frameGeometry().topLeft(),
            QPoint(main.left(), main.top() + main.height()));
  window->move(410, 100);
  QCoreApplication::processEvents();
  // main is the frame from before the second move, so the import window's left is its right edge
  // plus the 10 moved.
  EXPECT_EQ(program->windows.import.Get()->frameGeometry().topLeft(), QPoint(main.left() + 10 + main.width(), 100));
}

TEST_F(MainWindowCommandsTest, MinimisedWindowHidesOnlyWhereTheTrayBringsItBack) {
  window->showMinimized();
  QCoreApplication::processEvents();
  // With the default tray check, minimising leaves the window visible.
  EXPECT_TRUE(window->isVisible()) << "no tray on this display to bring it back";

  window->showNormal();
  QCoreApplication::processEvents();
  window->SetTrayCanRestore([] { return true; });
  window->showMinimized();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowCommandsTest, SubscribeButtonsLoadTheirWindowsOnce) {
  int built = 0;
  program->windows.multiSubscribe.SetFactory([&built] {
    ++built;
    return std::make_unique<SideWindow>("MultiSubscribeWindow");
  });
  window->Controls().multiThreadSubscribeButton->click();
  window->Controls().multiThreadSubscribeButton->click();
  // The second click reuses the loaded window instead of calling the factory again.
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(program->windows.multiSubscribe.Get()->isVisible());
  window->Controls().batchSubscribeButton->click();
  Window* subscribe = program->windows.subscribe.Get();
  ASSERT_NE(subscribe, nullptr);
  EXPECT_EQ(subscribe->objectName(), QStringLiteral("SubscribeWindow"));
  // Hidden (closing hides it): the button shows the same window again.
  subscribe->close();
  EXPECT_FALSE(subscribe->isVisible());
  window->Controls().batchSubscribeButton->click();
  // Closing only hid it, so the button shows the same instance.
  EXPECT_EQ(program->windows.subscribe.Get(), subscribe);
  EXPECT_TRUE(subscribe->isVisible());
}

TEST_F(MainWindowCommandsTest, DoubleClickShowsAndCopiesTheDetail) {
  AddRows(3);
  window->Controls().courierCodeBox->SetText("zto");
  window->Controls().courierNameBox->SetText(Gbk("中通"));
  std::vector<std::string> asked;
  window->SetDetailLookup([&asked](const std::string& code, const std::string& number, const std::string& name) {
    asked = {code, number, name};
    // The fake builds its detail from the number it was asked for, so the text proves which row
    // was looked up.
    return std::optional<std::string>(Gbk("快递单号：") + number + "\r\n\r\nT1\r\n    S1\r\n\r\n");
  });
  Select({1});
  const std::string detail = Gbk("快递单号：N2\r\n\r\nT1\r\n    S1\r\n\r\n");
  WhileModal<TrackingDetailWindow>([&] { emit Results()->DoubleClicked(); },
             [&](TrackingDetailWindow* shown) {
               EXPECT_EQ(shown->DetailBox()->Text(), detail);
               EXPECT_EQ(shown->StatusBar()->PartText(0), Gbk("快递单号：N2 的详细物流信息，已为您复制！"));
               EXPECT_EQ(shown->size(), QSize(561, 322));
               // Copy takes the box as it stands, edits included.
               fakes.clipboard->text.clear();
               shown->StatusBar()->SetPartText(0, "");
               shown->DetailBox()->AppendText("x");
               shown->CopyButton()->click();
               // Copy takes the box with the appended "x" and sets the status again.
               EXPECT_EQ(fakes.clipboard->text, detail + "x");
               EXPECT_EQ(shown->StatusBar()->PartText(0), Gbk("快递单号：N2 的详细物流信息，已为您复制！"));
               shown->CloseButton()->click();
             });
  EXPECT_EQ(asked, (std::vector<std::string>{"zto", "N2", Gbk("中通")}));
  // The main detail box holds the looked-up text, without the edits made in the modal.
  EXPECT_EQ(window->Controls().detailBox->Text(), detail);
  EXPECT_EQ(Status(), Gbk("快递单号：N2 的物流信息已为您复制！"));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowCommandsTest, DetailErrorAnswerEndsSilently) {
  AddRows(1);
  window->Controls().detailBox->SetText("earlier detail");
  fakes.clipboard->text = "kept";
  window->SetDetailLookup([](const std::string&, const std::string&, const std::string&) {
    // An empty optional stands for a failed lookup.
    return std::optional<std::string>();
  });
  Select({0});
  window->ShowTrackingDetails();
  // The lookup finishes asynchronously, so the test serves events until it ends.
  ASSERT_TRUE(test_support::ServeUntil([&] { return !window->DetailLookupGoing(); })) << "the lookup never ended";
  // The detail box is cleared, but the clipboard, status and messages stay as they were.
  EXPECT_EQ(window->Controls().detailBox->Text(), "");
  EXPECT_EQ(fakes.clipboard->text, "kept");
  EXPECT_EQ(Status(), Gbk("欢迎使用Zentrova！Welcome to use！"));
  EXPECT_TRUE(messages->shown.empty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowCommandsTest, DetailLookupKeepsTheWindowPaintingWhileItWaits) {
  AddRows(1);
  Select({0});
  // The request is answered only once the UI thread's timer has ticked three times.
  std::promise<void> ticked;
  std::shared_future<void> release = ticked.get_future().share();
  window->SetDetailLookup([release](const std::string&, const std::string&, const std::string&) {
    // Bounded, so a UI thread that blocks on the request fails the test instead of hanging it.
    release.wait_for(std::chrono::seconds(30));
    return std::optional<std::string>();
  });
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (++ticks == 3) ticked.set_value();
  });
  ticker.start(1);
  window->ShowTrackingDetails();
  // ShowTrackingDetails returns while the lookup is still out.
  EXPECT_TRUE(window->DetailLookupGoing());
  ASSERT_TRUE(test_support::ServeUntil([&] { return !window->DetailLookupGoing(); })) << "the lookup never ended";
  EXPECT_GE(ticks, 3) << "the UI thread's timer stood still while the request was out";
}

TEST_F(MainWindowCommandsTest, RemarkWindow) {
  AddRows(3);
  Select({2, 1});  // the first selected row is row 1
  WhileModal<RemarkWindow>([&] { MainWindow::MenuEntry(window->Controls().resultMenu, "添加/修改备注")->trigger(); },
             [&](RemarkWindow* remark) {
               EXPECT_EQ(remark->windowTitle(), QString::fromUtf8("添加/修改备注"));
               // The box starts with column 9 of the first selected row.
               EXPECT_EQ(remark->RemarkBox()->Text(), Gbk("无"));
               // Enter on an empty box and the button with an empty box are both refused.
               remark->RemarkBox()->SetText("");
               emit remark->RemarkBox()->returnPressed();
               remark->ApplyButton()->click();
               // Enter and the button each give one refusal, and the window stays open.
               ASSERT_EQ(messages->shown.size(), 2u);
               for (const auto& shown : messages->shown) {
                 EXPECT_EQ(shown.text, Gbk("备注不能为空"));
                 EXPECT_EQ(shown.title, Gbk("信息："));
               }
               EXPECT_TRUE(remark->isVisible());
               // Blanks are a remark and are kept as typed.
               remark->RemarkBox()->SetText("  ");
               // Enter with blanks applies them, closing the modal, and they are stored unchanged
               // in column 9.
               emit remark->RemarkBox()->returnPressed();
             });
  EXPECT_EQ(Column(9), (std::vector<std::string>{Gbk("无"), "  ", Gbk("无")}));

  WhileModal<RemarkWindow>([&] { window->RemarkMenu_Selected(); },
             [&](RemarkWindow* remark) {
               EXPECT_EQ(remark->RemarkBox()->Text(), "  ");
               remark->RemarkBox()->SetText(Gbk("[疑难] 改"));
               remark->ApplyButton()->click();
             });
  EXPECT_EQ(Column(9), (std::vector<std::string>{Gbk("无"), Gbk("[疑难] 改"), Gbk("无")}));

  // Closed with its close box: nothing changes.
  WhileModal<RemarkWindow>([&] { window->RemarkMenu_Selected(); },
             [&](RemarkWindow* remark) {
               remark->RemarkBox()->SetText("unused");
               remark->close();
             });
  // Closing with the close box discards the typed text.
  EXPECT_EQ(Results()->CellText(1, 9), Gbk("[疑难] 改"));

  messages->shown.clear();
  Results()->ClearRowSelection();
  window->RemarkMenu_Selected();
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, Gbk("请选择一条！"));
  EXPECT_EQ(messages->shown[0].title, Gbk("提示："));
}

TEST_F(MainWindowCommandsTest, RangeInputFillsTheNumberBox) {
  window->Controls().numberBox->SetText("old");
  WhileModal<RangeInputWindow>(
      [&] { MainWindow::MenuEntry(window->Controls().numberMenu, "输入首尾单号")->trigger(); },
      [&](RangeInputWindow* range) {
        EXPECT_EQ(range->objectName(), QStringLiteral("MainRangeInputWindow"));
        EXPECT_EQ(range->windowTitle(), QString::fromUtf8("添加单号"));
        EXPECT_TRUE(range->isModal());
        EXPECT_EQ(range->parentWidget(), window);
        range->StartBox()->SetText("100");
        range->EndBox()->SetText("105");
        range->AddButton()->click();
      });
  // Back here only after the window closed itself.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // The box is replaced, not appended to. Each number from 100 to 105 ends with CRLF, the last
  // included.
  EXPECT_EQ(window->Controls().numberBox->Text(), "100\r\n101\r\n102\r\n103\r\n104\r\n105\r\n");
  EXPECT_TRUE(messages->shown.empty());
}

// The real program end: closing the main window ends the message loop with 0,
// even while a side window refuses to close.
TEST(ProgramEndTest, ClosingTheMainWindowEndsTheLoopWhileASideWindowRefusesToClose) {
  // With no fixture here, the folder is named by process id.
  fs::path folder = fs::temp_directory_path() / ("zentrova-end-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fakes::FakeServices fakes;
  UiServices services = fakes.Services();
  // Uses the real process-end service so that closing the main window ends exec.
  services.processEnd = MakeQtServices().processEnd;
  {
    ProgramContext program(folder, services, std::make_shared<fakes::FakeCourierSource>());
    InstallProgramWindows(program);
    program.windows.statistics.SetFactory([] { return std::make_unique<SideWindow>("StatisticsWindow", true); });
    OpenMainWindows(program);
    program.windows.statistics.Load();
    // Queued so the close happens inside the loop that exec starts.
    QTimer::singleShot(0, [&] { program.windows.main.Get()->close(); });
    QObject guard;  // the fallback dies with this test
    // If the loop never ends, exit(7) fails the check below instead of hanging. Tying the timer to
    // guard drops it when guard dies with the block.
    QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(7); });  // a loop that would not end
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(program.windows.main.IsLoaded());
    // The statistics window refused to close and is still loaded, yet the loop ended with 0.
    EXPECT_TRUE(program.windows.statistics.IsLoaded());
  }
  // The context was destroyed at the end of the block, before the folder is removed.
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zentrova
