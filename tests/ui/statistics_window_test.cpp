/*
 * Tests StatisticsWindow loaded through a WindowSlot. The slot's factory builds the window over a
 * fresh folder, fake services, a shared RunInputsStore and a results TextTable. The tests cover
 * setting.cfg and settingyanwu.cfg on first start and on load, and how every edit rewrites its
 * file and republishes the run inputs. They also cover the delay box's check on focus loss,
 * copying the statistic labels to the clipboard, the refused close, and disabling rule controls
 * during a run. The numbers view is built from column 2 of the results, with its menu. Docking
 * beside the main window is checked too. Tests must call Load before using Find.
 */
#include "ui/statistics_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>
#include <filesystem>

#include "foundation/file_io.h"
#include "support/fake_services.h"
#include "ui/controls/gbk_text.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// Counts the moves that reach a window from outside the program.
class SpontaneousMoves : public QObject {
 public:
  int seen = 0;
  // Returning false lets every event go on to the window. Only moves flagged spontaneous, that is
  // ones coming from the window system, are counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Move && event->spontaneous()) ++seen;
    return false;
  }
};

class StatisticsWindowTest : public ::testing::Test {
 protected:
  StatisticsWindowTest() {
    folder = test_support::FreshTestFolder("zentrova-statswin-");
    // Column titles are set before any window exists, and the numbers view later reads column 2 of
    // these rows.
    results->SetColumnTitles({"0", "1", Gbk("快递单号"), "3"});
    // The factory runs at Load, so a test can set mainWindow or add results rows first and the
    // window sees them.
    slot.SetFactory([this] {
      return std::make_unique<StatisticsWindow>(folder, fakes.Services(), inputs, results, mainWindow);
    });
  }
  ~StatisticsWindowTest() override {
    // The window is unloaded before its folder is removed. The error_code overload keeps the
    // destructor from throwing.
    slot.Unload();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // Returns null when the slot fails to load, which tests catch with ASSERT_NE.
  StatisticsWindow* Load() { return slot.Load() ? slot.As<StatisticsWindow>() : nullptr; }
  template <class W>
  W* Find(const char* name) const {
    // Looks the control up by object name among all of the loaded window's descendants.
    return slot.Get()->findChild<W*>(QString::fromUtf8(name));
  }
  // A missing file gives nullopt, so comparing with std::string() tells an empty written file from
  // an absent one.
  std::optional<std::string> File(const char* name) const { return ReadWholeFile(folder / name); }

  fs::path folder;
  fakes::FakeServices fakes;
  std::shared_ptr<RunInputsStore> inputs = std::make_shared<RunInputsStore>();
  std::shared_ptr<TextTable> results = std::make_shared<TextTable>();
  // Stays null unless a test points it at a widget before Load.
  QWidget* mainWindow = nullptr;
  WindowSlot slot;
};

// At the font the program uses, the warning under the rules box keeps a
// margin from both edges of the window.
TEST_F(StatisticsWindowTest, TheRulesWarningKeepsClearOfTheWindowEdges) {
  StatisticsWindow* window = Load();
  ASSERT_NE(window, nullptr);
  auto* warning = Find<TransparentLabel>("透明biaoqian1");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->Text(), Gbk("切记:该框内不能有多余空行,空格"));
  EXPECT_GE(warning->x(), 2);
  // The text, not just the label, must end at least 2 px inside the window's right edge.
  EXPECT_LE(warning->x() + warning->TextWidth(), window->width() - 2);
  EXPECT_LE(warning->TextWidth(), warning->width());
  EXPECT_GE(QFontInfo(warning->font()).pixelSize(), 9);
}

TEST_F(StatisticsWindowTest, FirstStartWritesBothSettingsWithDefaults) {
  StatisticsWindow* w = Load();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Find<MultiLineEditBox>("编辑框1")->Text(), "");
  EXPECT_EQ(Find<EditBox>("编辑框_延误")->Text(), "24");
  // First start writes both files: an empty rules file and a delay of "24".
  EXPECT_EQ(File("setting.cfg"), std::string());
  EXPECT_EQ(File("settingyanwu.cfg"), std::string("24"));
  EXPECT_TRUE(Find<QRadioButton>("单选框1")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>("单选框2")->isChecked());
  EXPECT_EQ(w->size(), QSize(182, 400));
  EXPECT_EQ(w->windowTitle(), QString());
  const auto in = inputs->Get();
  EXPECT_EQ(in->delayHours, "24");
  EXPECT_EQ(in->remarkRules, "");
  EXPECT_EQ(in->ruleScope, RuleScope::kLatestTrace);
}

TEST_F(StatisticsWindowTest, SettingsAreLoadedAndPublished) {
  const std::string rules = Gbk("签收----已签收\r\n退回----退件");
  ASSERT_TRUE(WriteWholeFile(folder / "setting.cfg", rules));
  // On load the delay text is taken as is: "12h" is not checked here, only on focus loss.
  ASSERT_TRUE(WriteWholeFile(folder / "settingyanwu.cfg", "12h"));
  Load();
  EXPECT_EQ(Find<MultiLineEditBox>("编辑框1")->Text(), rules);
  EXPECT_EQ(Find<EditBox>("编辑框_延误")->Text(), "12h");
  EXPECT_EQ(inputs->Get()->remarkRules, rules);
  EXPECT_EQ(inputs->Get()->delayHours, "12h");
  EXPECT_EQ(File("setting.cfg"), rules);
}

TEST_F(StatisticsWindowTest, EmptyDelayFileGivesDefault) {
  // An empty delay file counts as unset, so "24" is shown and written back.
  ASSERT_TRUE(WriteWholeFile(folder / "settingyanwu.cfg", ""));
  Load();
  EXPECT_EQ(Find<EditBox>("编辑框_延误")->Text(), "24");
  EXPECT_EQ(File("settingyanwu.cfg"), std::string("24"));
}

TEST_F(StatisticsWindowTest, EveryChangeRewritesItsFileAndRunInputs) {
  Load();
  auto* rules = Find<MultiLineEditBox>("编辑框1");
  rules->setFocus();
  // Every keystroke rewrites the file, so after typing "ab" it holds exactly "ab".
  QTest::keyClicks(rules, "ab");
  EXPECT_EQ(File("setting.cfg"), std::string("ab"));
  rules->SetText(Gbk("派送----派件中\r\n签收----完成"));
  EXPECT_EQ(File("setting.cfg"), Gbk("派送----派件中\r\n签收----完成"));
  EXPECT_EQ(inputs->Get()->remarkRules, Gbk("派送----派件中\r\n签收----完成"));

  auto* delay = Find<EditBox>("编辑框_延误");
  delay->SetText("48");
  EXPECT_EQ(File("settingyanwu.cfg"), std::string("48"));
  EXPECT_EQ(inputs->Get()->delayHours, "48");

  // The two radio buttons exclude each other, and each click republishes ruleScope.
  Find<QRadioButton>("单选框2")->click();
  EXPECT_EQ(inputs->Get()->ruleScope, RuleScope::kWholeReply);
  EXPECT_FALSE(Find<QRadioButton>("单选框1")->isChecked());
  Find<QRadioButton>("单选框1")->click();
  EXPECT_EQ(inputs->Get()->ruleScope, RuleScope::kLatestTrace);
}

TEST_F(StatisticsWindowTest, DelayBoxLostFocusTable) {
  Load();
  auto* delay = Find<EditBox>("编辑框_延误");
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {{"0", "24"}, {"-3", "24"}, {"abc", "24"}, {"", "24"}, {"12", "12"}, {"12h", "12h"}};
  for (const auto& c : cases) {
    delay->SetText(c.typed);
    EXPECT_EQ(File("settingyanwu.cfg"), std::string(c.typed)) << c.typed;  // while typing, anything goes
    // A synthetic FocusOut is sent straight to the box, so no real focus change is needed.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(delay, &out);
    EXPECT_EQ(delay->Text(), c.kept) << c.typed;
    EXPECT_EQ(File("settingyanwu.cfg"), std::string(c.kept)) << c.typed;
    EXPECT_EQ(inputs->Get()->delayHours, c.kept) << c.typed;
  }
}

TEST_F(StatisticsWindowTest, CopiedStatisticsAreExactBytes) {
  StatisticsWindow* w = Load();
  w->findChild<QPushButton*>(QString::fromUtf8("按钮1"))->click();
  // Five lines joined by \r\n with no trailing line break, all counts zero before any run.
  EXPECT_EQ(fakes.clipboard->text,
            Gbk("未签收:0 个\r\n已签收:0 个\r\n查询失败:0 个\r\n登记疑难件:0 个\r\n本次查询总计:0 个"));
  EXPECT_TRUE(fakes.messages->shown.empty());

  // Copying takes each label's current text verbatim, even a non-numeric one such as the "正在查询"
  // count.
  w->SetLabelText(Gbk("透明标签_统计本次查询总计"), Gbk("本次查询总计:正在查询 个"));
  w->SetLabelText(Gbk("透明标签_统计已签收"), Gbk("已签收:7 个"));
  EXPECT_EQ(w->LabelText(Gbk("透明标签_统计已签收")), Gbk("已签收:7 个"));
  // Calling the slot directly gives the same result as clicking 按钮1.
  w->CopyStatsButton_Clicked();
  EXPECT_EQ(fakes.clipboard->text,
            Gbk("未签收:0 个\r\n已签收:7 个\r\n查询失败:0 个\r\n登记疑难件:0 个\r\n本次查询总计:正在查询 个"));
}

TEST_F(StatisticsWindowTest, CloseIsRefused) {
  StatisticsWindow* w = Load();
  // close returns false; the window stays loaded and visible, and one message with the default
  // title is shown.
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(slot.IsLoaded());
  EXPECT_TRUE(w->isVisible());
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("此窗口禁止关闭"));
  EXPECT_EQ(fakes.messages->shown[0].title, MessageBoxService::DefaultTitle());
}

TEST_F(StatisticsWindowTest, RuleControlsDisableForARun) {
  StatisticsWindow* w = Load();
  w->SetRuleControlsEnabled(false);
  EXPECT_FALSE(Find<MultiLineEditBox>("编辑框1")->isEnabled());
  EXPECT_FALSE(Find<QRadioButton>("单选框1")->isEnabled());
  EXPECT_FALSE(Find<QRadioButton>("单选框2")->isEnabled());
  EXPECT_FALSE(Find<EditBox>("编辑框_延误")->isEnabled());
  w->SetRuleControlsEnabled(true);
  EXPECT_TRUE(Find<EditBox>("编辑框_延误")->isEnabled());
}

TEST_F(StatisticsWindowTest, NumbersViewCopyAndClose) {
  // Only column 2 feeds the numbers view; the all-empty row still gives an empty line.
  results->AppendRow({"", "", "YT100", ""});
  results->AppendRow({"", "", "", ""});
  results->AppendRow({"", "", "SF200", ""});
  StatisticsWindow* w = Load();
  auto* numbers = Find<MultiLineEditBox>("编辑框_单号");
  // Before 按钮2 is pressed the box shows "*" and sits at (264, 8).
  EXPECT_EQ(numbers->Text(), "*");
  EXPECT_EQ(numbers->pos(), QPoint(264, 8));

  w->findChild<QPushButton*>(QString::fromUtf8("按钮2"))->click();
  // Pressing moves the box to the corner and fills it with column 2, each value followed by \r\n.
  // It also hides the rules box, the delay box and the three labels.
  EXPECT_EQ(numbers->pos(), QPoint(0, 0));
  EXPECT_EQ(numbers->Text(), "YT100\r\n\r\nSF200\r\n");
  EXPECT_TRUE(Find<MultiLineEditBox>("编辑框1")->isHidden());
  EXPECT_TRUE(Find<EditBox>("编辑框_延误")->isHidden());
  EXPECT_TRUE(Find<TransparentLabel>("透明biaoqian")->isHidden());
  EXPECT_TRUE(Find<TransparentLabel>("透明biaoqian1")->isHidden());
  EXPECT_TRUE(Find<TransparentLabel>("透明biaoqian2")->isHidden());
  EXPECT_EQ(w->NumbersList()->Table().Rows(),
            (std::vector<TextTable::Row>{{"YT100"}, {""}, {"SF200"}}));

  // The view is a copy: later rows reach it only on the next press.
  results->AppendRow({"", "", "ZT300", ""});
  // Still 3 rows though results now holds 4.
  EXPECT_EQ(w->NumbersList()->Table().RowCount(), 3u);

  ASSERT_FALSE(w->ExportExcelAction()->isEnabled());
  w->CopyAllMenu_Selected();
  EXPECT_EQ(fakes.clipboard->text, "YT100\r\n\r\nSF200\r\n");
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("所有单号已为您复制！"));
  EXPECT_EQ(fakes.messages->shown[0].title, MessageBoxService::DefaultTitle());

  // Closing moves the box to (300, 300), empties it and the list, and shows the hidden controls
  // again.
  w->CloseMenu_Selected();
  EXPECT_EQ(numbers->pos(), QPoint(300, 300));
  EXPECT_EQ(numbers->Text(), "");
  EXPECT_EQ(w->NumbersList()->Table().RowCount(), 0u);
  EXPECT_FALSE(Find<MultiLineEditBox>("编辑框1")->isHidden());
  EXPECT_FALSE(Find<EditBox>("编辑框_延误")->isHidden());
  EXPECT_FALSE(Find<TransparentLabel>("透明biaoqian2")->isHidden());
}

// With no results the view is empty text rather than "*" or a lone line break.
TEST_F(StatisticsWindowTest, NumbersViewOfEmptyResultList) {
  StatisticsWindow* w = Load();
  w->ShowNumbersButton_Clicked();
  EXPECT_EQ(Find<MultiLineEditBox>("编辑框_单号")->Text(), "");
  EXPECT_EQ(w->NumbersList()->Table().RowCount(), 0u);
}

TEST_F(StatisticsWindowTest, MenuHasItsThreeEntries) {
  StatisticsWindow* w = Load();
  const auto actions = w->NumbersMenu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(ToGbk(actions[0]->text()), Gbk("复制全部"));
  EXPECT_EQ(ToGbk(actions[1]->text()), Gbk("导出为Excel"));
  EXPECT_EQ(ToGbk(actions[2]->text()), Gbk("关闭"));
  w->NumbersBox_RightMouseDown();
  // The popup is hidden afterwards so it does not stay open into later tests.
  EXPECT_TRUE(w->NumbersMenu()->isVisible());
  w->NumbersMenu()->hide();
}

TEST_F(StatisticsWindowTest, DocksBesideTheMainWindowAndStaysThere) {
  QWidget main;
  main.setGeometry(100, 50, 500, 300);
  main.show();
  mainWindow = &main;
  StatisticsWindow* w = Load();
  const QRect frame = main.frameGeometry();
  // The window docks right of the main frame and 84 px below its top. For example DockBeside(200,
  // 100, 400, 300) gives x = 200 + 400 = 600 and y = 100 + 84 = 184.
  EXPECT_EQ(w->pos(), QPoint(frame.left() + frame.width(), frame.top() + 84));

  w->DockBeside(QRect(200, 100, 400, 300));
  EXPECT_EQ(w->pos(), QPoint(600, 184));

  // A move that does not come from the program is undone.
  SpontaneousMoves moves;
  w->installEventFilter(&moves);
  // setFramePosition goes through the window system, so the move arrives as a spontaneous event.
  // The test first waits to see it, then waits for the window to return.
  w->windowHandle()->setFramePosition(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitFor([&] { return moves.seen > 0; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->pos() == QPoint(600, 184); }, 20000));
  EXPECT_EQ(w->pos(), QPoint(600, 184));
  // Unloaded here because main is a local that is destroyed when the test ends.
  slot.Unload();
}

}  // namespace
}  // namespace zentrova
