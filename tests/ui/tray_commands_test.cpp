/*
 * Tests the tray icon's events and menu against a whole program wired to fake services. Each
 * fixture builds the program in a fresh folder and opens its main windows. It also installs a
 * chooser that records every menu the tray shows and picks the item whose command equals `answer`.
 * Choose sets `answer` and sends a context-menu event. Visible reports main, register, import and
 * statistics, in that order. TrayStripTest checks the picture strip on its own.
 */
#include "ui/tray_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <filesystem>

#include "foundation/file_io.h"
#include "support/fake_services.h"
#include "ui/file_browser_window.h"
#include "ui/main_window.h"
#include "ui/pictures.h"
#include "ui/program.h"
#include "ui/controls/gbk_text.h"
#include "ui/register_window.h"
#include "ui/statistics_window.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// What one shown tray menu held.
struct ShownItem {
  // A separator keeps the empty text and the -1 command, which is how the expected nullptr entries
  // match it.
  QString text;  // empty for a separator
  // For an item, this is the action's data as an int.
  int command = -1;
  QImage picture;
};

class TrayCommandsTest : public ::testing::Test {
 protected:
  TrayCommandsTest() {
    folder = test_support::FreshTestFolder("zentrova-tray-");
    // The courier source is a reachable fake with no rows.
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), std::make_shared<fakes::FakeCourierSource>());
    InstallProgramWindows(*program);
    // After this only main and register are loaded; import and statistics wait for
    // AnswerRegisterPrompt.
    OpenMainWindows(*program);
    main = program->windows.main.As<MainWindow>();
    tray = main->Tray();
    // The user's answer to each menu: the item with this command, or none.
    tray->SetChooser([this](QMenu& menu, const QPoint&) -> QAction* {
      // One entry per menu shown, even a dismissed one, so a test can count how often a menu was
      // built.
      menus.emplace_back();
      QAction* chosen = nullptr;
      for (QAction* action : menu.actions()) {
        ShownItem item;
        if (!action->isSeparator()) {
          item.text = action->text();
          item.command = action->data().toInt();
          // Rendered at 16x16 so it can be compared pixel for pixel with the strip picture.
          item.picture = action->icon().pixmap(16, 16).toImage();
          // An unset `answer`, or one matching no item, leaves `chosen` null, the same as
          // dismissing the menu.
          if (answer && *answer == item.command) chosen = action;
        }
        menus.back().push_back(item);
      }
      return chosen;
    });
  }
  ~TrayCommandsTest() override {
    // The program is destroyed before the folder it works in is removed.
    program.reset();
    fs::remove_all(folder);
  }

  // Answers the register prompt with its start choice, which loads the
  // import and statistics windows.
  void AnswerRegisterPrompt() {
    auto* prompt = program->windows.registerWindow.As<RegisterWindow>();
    ASSERT_NE(prompt, nullptr);
    prompt->Controls().confirmButton->click();
    // Serves what the click posted, so the windows it loads are up before the test looks.
    QCoreApplication::processEvents();
  }
  // Whether each of the four windows is visible (false when not loaded).
  std::vector<bool> Visible() const {
    std::vector<bool> visible;
    for (WindowSlot* slot : {&program->windows.main, &program->windows.registerWindow, &program->windows.import,
                             &program->windows.statistics}) {
      // Get() is null for a slot not loaded yet, which counts as not visible.
      visible.push_back(slot->Get() && slot->Get()->isVisible());
    }
    return visible;
  }
  void Choose(std::optional<int> command) {
    answer = command;
    // The chooser runs inside this call; processEvents then serves what the chosen command posted.
    tray->TrayIcon_Event(TrayCommands::kContextMenu);
    QCoreApplication::processEvents();
  }

  fs::path folder;
  fakes::FakeServices fakes;
  std::unique_ptr<ProgramContext> program;
  MainWindow* main = nullptr;
  TrayCommands* tray = nullptr;
  // nullopt chooses nothing, which dismisses the menu.
  std::optional<int> answer;
  std::vector<std::vector<ShownItem>> menus;
};

TEST_F(TrayCommandsTest, DoubleClickHidesTheFourWindowsThenShowsThemNormal) {
  AnswerRegisterPrompt();
  // The start choice hides the register window; show it so all four are up.
  program->windows.registerWindow.SetVisible(true);
  ASSERT_EQ(Visible(), (std::vector<bool>{true, true, true, true}));

  // A first double-click hides all four; the second shows them again, not minimised.
  tray->TrayIcon_Event(TrayCommands::kDoubleClick);
  EXPECT_EQ(Visible(), (std::vector<bool>{false, false, false, false}));

  tray->TrayIcon_Event(TrayCommands::kDoubleClick);
  EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, true}));
  EXPECT_FALSE(main->isMinimized());
  // Double-clicks never bring up the menu.
  EXPECT_TRUE(menus.empty());
}

TEST_F(TrayCommandsTest, MinimisedAndHiddenMainWindowComesBackRestored) {
  AnswerRegisterPrompt();
  // With a tray able to restore it, minimising hides the main window, as the assert below shows.
  main->SetTrayCanRestore([] { return true; });  // a desktop with a tray
  main->showMinimized();
  QCoreApplication::processEvents();
  ASSERT_FALSE(main->isVisible());
  ASSERT_TRUE(program->windows.statistics.Get()->isVisible()) << "the side windows keep their visibility";

  tray->TrayIcon_Event(TrayCommands::kDoubleClick);
  QCoreApplication::processEvents();
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(main->isMinimized());
  EXPECT_TRUE(program->windows.statistics.Get()->isVisible());
  // The docked windows stand beside the restored main window again.
  EXPECT_EQ(program->windows.statistics.Get()->frameGeometry().topLeft(),
            StatisticsWindow::DockPlace(main->frameGeometry()));
}

TEST_F(TrayCommandsTest, WindowsNotLoadedYetOpenWithTheToggledVisibility) {
  ASSERT_FALSE(program->windows.import.IsLoaded());
  // The toggle happens before import and statistics are loaded; they load afterwards and take the
  // hidden state, so all four come up hidden.
  tray->TrayIcon_Event(TrayCommands::kDoubleClick);  // hides
  AnswerRegisterPrompt();
  ASSERT_TRUE(program->windows.import.IsLoaded());
  ASSERT_TRUE(program->windows.statistics.IsLoaded());
  EXPECT_EQ(Visible(), (std::vector<bool>{false, false, false, false}));

  tray->TrayIcon_Event(TrayCommands::kDoubleClick);
  EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, true}));
}

TEST_F(TrayCommandsTest, HiddenThenShownBeforeTheirLoadTheyOpenShown) {
  tray->TrayIcon_Event(TrayCommands::kDoubleClick);
  // Two toggles cancel out, so after the prompt only the register window is hidden, by its own
  // start choice.
  tray->TrayIcon_Event(TrayCommands::kDoubleClick);
  AnswerRegisterPrompt();
  EXPECT_EQ(Visible(), (std::vector<bool>{true, false, true, true}))
      << "the prompt's start choice hides the register window itself";
}

TEST_F(TrayCommandsTest, SingleClickAndUnknownEventsChangeNothing) {
  AnswerRegisterPrompt();
  const std::vector<bool> before = Visible();
  // kLeftButtonUp, plus values that are no known event kind.
  for (int kind : {static_cast<int>(TrayCommands::kLeftButtonUp), 0, 4, -1}) {
    tray->TrayIcon_Event(kind);
    EXPECT_EQ(Visible(), before) << kind;
  }
  EXPECT_TRUE(menus.empty());
  EXPECT_TRUE(fakes.desktopPrograms->started.empty());
}

TEST_F(TrayCommandsTest, MenuItemsInOrderWithTheirPictures) {
  Choose(std::nullopt);
  ASSERT_EQ(menus.size(), 1u);
  struct Expected {
    const char* text;  // nullptr: separator
    int command;
    int picture;
  };
  // Item N shows strip picture N. Separators follow show/hide and the file browser item, and
  // command 4 is absent.
  const Expected expected[] = {{"显示/隐藏", 0, 0},   {nullptr, -1, -1},   {"计算器", 1, 1}, {"记事本", 2, 2},
                               {"资源管理器", 3, 3}, {nullptr, -1, -1}, {"退出", 5, 5}};
  ASSERT_EQ(menus[0].size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ShownItem& item = menus[0][i];
    if (!expected[i].text) {
      EXPECT_TRUE(item.text.isEmpty()) << i;
      continue;
    }
    EXPECT_EQ(item.text, QString::fromUtf8(expected[i].text)) << i;
    EXPECT_EQ(item.command, expected[i].command) << i;
    // Both sides are converted to ARGB32 so the comparison is of pixels, not of image formats.
    const QImage picture = TrayStripPicture(expected[i].picture).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(item.picture.convertToFormat(QImage::Format_ARGB32), picture) << i;
  }
}

TEST_F(TrayCommandsTest, MenuIsBuiltForEachRightClickWithoutMissingPrograms) {
  Choose(std::nullopt);
  // `available` is read on each right click, so a missing program drops out of the very next menu.
  fakes.desktopPrograms->available = {DesktopProgram::TextEditor};
  Choose(std::nullopt);
  fakes.desktopPrograms->available = {};
  Choose(std::nullopt);
  ASSERT_EQ(menus.size(), 3u);
  auto texts = [](const std::vector<ShownItem>& menu) {
    QStringList list;
    for (const ShownItem& item : menu) list << (item.text.isEmpty() ? QStringLiteral("-") : item.text);
    return list.join(QLatin1Char(' '));
  };
  // "-" stands for a separator in these strings.
  EXPECT_EQ(texts(menus[0]), QString::fromUtf8("显示/隐藏 - 计算器 记事本 资源管理器 - 退出"));
  EXPECT_EQ(texts(menus[1]), QString::fromUtf8("显示/隐藏 - 记事本 资源管理器 - 退出"));
  EXPECT_EQ(texts(menus[2]), QString::fromUtf8("显示/隐藏 - 资源管理器 - 退出"));
}

TEST_F(TrayCommandsTest, DismissedMenuChangesNothing) {
  AnswerRegisterPrompt();
  const std::vector<bool> before = Visible();
  Choose(std::nullopt);
  EXPECT_EQ(menus.size(), 1u);
  EXPECT_EQ(Visible(), before);
  EXPECT_TRUE(fakes.desktopPrograms->started.empty());
  EXPECT_FALSE(program->windows.fileBrowser.IsLoaded());
  EXPECT_EQ(fakes.processEnd->endNows, 0);
  EXPECT_EQ(fakes.processEnd->quits, 0);
}

TEST_F(TrayCommandsTest, ShowHideItemActsAsADoubleClick) {
  AnswerRegisterPrompt();
  program->windows.registerWindow.SetVisible(true);
  Choose(TrayCommands::kShowHide);
  EXPECT_EQ(Visible(), (std::vector<bool>{false, false, false, false}));
  // Minimised while hidden; the next show/hide must bring it back restored.
  main->setWindowState(Qt::WindowMinimized);  // hidden and minimised
  Choose(TrayCommands::kShowHide);
  EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, true}));
  EXPECT_FALSE(main->isMinimized());
}

TEST_F(TrayCommandsTest, CalculatorAndTextEditorStartTheDesktopPrograms) {
  Choose(TrayCommands::kCalculator);
  Choose(TrayCommands::kTextEditor);
  EXPECT_EQ(fakes.desktopPrograms->started,
            (std::vector<DesktopProgram>{DesktopProgram::Calculator, DesktopProgram::TextEditor}));
  // One that does not start says nothing.
  fakes.desktopPrograms->available = {DesktopProgram::Calculator};
  Choose(TrayCommands::kCalculator);
  // No message box appeared for any of the three starts.
  EXPECT_TRUE(fakes.messages->shown.empty());
}

TEST_F(TrayCommandsTest, FileBrowserChosenTwiceIsOneWindow) {
  Choose(TrayCommands::kFileBrowser);
  auto* first = program->windows.fileBrowser.As<FileBrowserWindow>();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  // Minimised first, so the second choice must raise this same window back to normal.
  first->showMinimized();
  Choose(TrayCommands::kFileBrowser);
  EXPECT_EQ(program->windows.fileBrowser.As<FileBrowserWindow>(), first);
  EXPECT_FALSE(first->isMinimized());
  int browsers = 0;
  // Counting top-level widgets catches a second browser that the slot does not hold.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<FileBrowserWindow*>(widget)) ++browsers;
  }
  EXPECT_EQ(browsers, 1);
}

TEST_F(TrayCommandsTest, ExitEndsTheProcessAtOnceWithoutTheExitRoutine) {
  AnswerRegisterPrompt();
  // A marker the exit routine would overwrite; if it still reads "kept", that routine did not run.
  ProgramGlobalTexts().importDatabasePath = "kept";
  Choose(TrayCommands::kExit);
  EXPECT_EQ(fakes.processEnd->endNows, 1);
  EXPECT_EQ(fakes.processEnd->quits, 0) << "no close event asked the program to end";
  EXPECT_TRUE(main->isVisible()) << "no window was closed";
  EXPECT_EQ(ProgramGlobalTexts().importDatabasePath, "kept") << "the exit routine did not run";
}

TEST_F(TrayCommandsTest, EverySettingIsOnDiskBeforeExit) {
  AnswerRegisterPrompt();
  // One edit per settings file; each is read back from its file after the exit.
  main->Controls().threadCountBox->SetText("7");
  Window* statistics = program->windows.statistics.Get();
  ASSERT_NE(statistics, nullptr);
  auto* rules = statistics->findChild<MultiLineEditBox*>(QString::fromUtf8("编辑框1"));
  auto* delay = statistics->findChild<EditBox*>(QString::fromUtf8("编辑框_延误"));
  ASSERT_NE(rules, nullptr);
  ASSERT_NE(delay, nullptr);
  rules->SetText(Gbk("签收----已签"));
  delay->SetText("36");
  auto* registerWindow = program->windows.registerWindow.As<RegisterWindow>();
  const std::string entry = Gbk("%123%2016-08-06[123]：【退回】[123]\r\n");
  // This text must reach yinan.txt byte for byte.
  registerWindow->Controls().registerBox->SetText(entry);
  // Load brings up the multi-subscribe window, which the register prompt does not load.
  Window* multiSubscribe = program->windows.multiSubscribe.Load();
  ASSERT_NE(multiSubscribe, nullptr);
  auto* subscribeThreads = multiSubscribe->findChild<EditBox*>(QString::fromUtf8("编辑框_线程数"));
  ASSERT_NE(subscribeThreads, nullptr);
  subscribeThreads->SetText("5");

  Choose(TrayCommands::kExit);
  ASSERT_EQ(fakes.processEnd->endNows, 1);
  // Exit ends the process through EndNow, so every file must already be written when that call is
  // made.
  EXPECT_EQ(ReadWholeFile(folder / "settingxcs1.cfg"), "7");
  EXPECT_EQ(ReadWholeFile(folder / "setting.cfg"), Gbk("签收----已签"));
  EXPECT_EQ(ReadWholeFile(folder / "settingyanwu.cfg"), "36");
  EXPECT_EQ(ReadWholeFile(folder / "yinan.txt"), entry);
  EXPECT_EQ(ReadWholeFile(folder / "settingxcs2.cfg"), "5");
}

TEST_F(TrayCommandsTest, WithoutADesktopTrayTheIconCannotRestore) {
  // The offscreen platform has no tray: a minimised main window must stay reachable.
  EXPECT_EQ(tray->CanRestore(), QSystemTrayIcon::isSystemTrayAvailable());
}

TEST(TrayStripTest, SixPicturesOfSixteenPixelsWithMagentaTransparent) {
  // Each picture must be 16x16, with over 20 opaque pixels and at least one clear one.
  for (int index = 0; index < kTrayStripImages; ++index) {
    const QImage picture = TrayStripPicture(index).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(16, 16)) << index;
    int opaque = 0, clear = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const QRgb pixel = picture.pixel(x, y);
        if (qAlpha(pixel) == 0) ++clear;
        if (qAlpha(pixel) == 255) {
          ++opaque;
          // Alpha is masked off. Opaque magenta means the key colour was not turned transparent.
          EXPECT_NE(pixel & 0xFFFFFF, 0xFF00FFu) << "magenta left opaque in picture " << index;
        }
      }
    }
    EXPECT_GT(opaque, 20) << index;
    EXPECT_GT(clear, 0) << index;
  }
  // Indexes outside 0 to kTrayStripImages - 1 give a null picture.
  EXPECT_TRUE(TrayStripPicture(-1).isNull());
  EXPECT_TRUE(TrayStripPicture(kTrayStripImages).isNull());
}

}  // namespace
}  // namespace zentrova
