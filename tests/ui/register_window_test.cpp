/*
 * Drives the register window through a whole ProgramContext built on fake services in a fresh
 * folder, with the fake clock fixed on one day so every added entry has a known text. The tests
 * cover the opening prompt's layout, docking under the main window, what confirming each switch
 * choice opens and publishes, the refusal to close, and adding, deleting, loading, importing and
 * template writing. Throughout, the register file, the register box and the text published to the
 * run inputs are expected to match. Each test reaches the window through Open, which goes through
 * OpenMainWindows.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <filesystem>

#include "engine/run_inputs.h"
#include "foundation/file_io.h"
#include "records/register_import.h"
#include "records/xls/xls_writer.h"
#include "support/fake_services.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/transparent_label.h"
#include "ui/import_window.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/register_window.h"
#include "ui/statistics_window.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// The entry a click adds on the fake clock's day.
std::string Entry(const std::string& n, const std::string& reason) {
  // Entry("A", r) gives "%A%2016-08-06[A]", then the bracketed reason, then "[A]\r\n"; the day is
  // the one the fixture sets on the clock, so the clock and this helper must change together.
  return "%" + n + "%2016-08-06[" + n + "]" + Gbk("：【") + reason + Gbk("】") + "[" + n + "]\r\n";
}

class RegisterWindowTest : public ::testing::Test {
 protected:
  RegisterWindowTest() {
    // A fresh folder per test keeps a register file or template written by one test from being
    // read by the next.
    folder = test_support::FreshTestFolder("zentrova-register-");
    fakes.clock->SetNow({2016, 8, 6, 12, 0, 0});
    // The program reads and writes its files under this folder, so every path the tests check
    // below is built from the same folder.
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), nullptr);
    InstallProgramWindows(*program);
  }
  ~RegisterWindowTest() override {
    // The program and its windows are destroyed before the folder is removed, so no window still
    // refers to files that are already gone.
    program.reset();
    fs::remove_all(folder);
  }
  RegisterWindow* Open() {
    OpenMainWindows(*program);
    return program->windows.registerWindow.As<RegisterWindow>();
  }
  MainWindow* Main() const { return program->windows.main.As<MainWindow>(); }
  std::string Status() const { return Main()->Controls().statusBar->PartText(3); }
  // A failed read yields "<missing>" rather than "", so an absent file never passes for an empty
  // register.
  std::string File() const { return ReadWholeFile(folder / "yinan.txt").value_or("<missing>"); }
  // The text the register publishes to the run inputs, which other parts of the program read
  // instead of the file.
  std::string PublishedText() const { return program->runInputs->Get()->registerText; }

  fs::path folder;
  fakes::FakeServices fakes;
  std::unique_ptr<ProgramContext> program;
};

TEST_F(RegisterWindowTest, PromptLayout) {
  RegisterWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ToGbk(window->windowTitle()), Gbk("是否开启疑难件登记窗口"));
  EXPECT_EQ(window->size(), QSize(218, 93));
  EXPECT_TRUE(window->isVisible());
  struct Control {
    const char* name;
    QRect place;
    // Geometry is relative to each control's parent: the controls placed inside the group are
    // positioned from the group's corner, not the window's.
    bool visible;  // as the prompt shows it (children of the hidden group count as shown)
  };
  const Control controls[] = {
      {"组合框2", {32, 16, 152, 20}, true},    {"按钮4", {64, 48, 88, 32}, true},
      {"编辑框1", {0, 8, 674, 180}, false},    {"透明标签1", {0, 8, 655, 180}, false},
      {"分组框1", {685, 3, 376, 185}, false},  {"编辑框2", {9, 47, 167, 71}, true},
      {"组合框1", {9, 153, 120, 20}, true},    {"按钮1", {137, 150, 40, 21}, true},
      {"外形框1", {184, -2, 1, 182}, true},    {"编辑框3", {193, 47, 172, 94}, true},
      {"按钮2", {220, 151, 40, 21}, true},     {"按钮3", {281, 151, 63, 21}, true},
      {"按钮5", {834, 128, 32, 21}, true},     {"按钮6", {797, 128, 32, 21}, true},
  };
  for (const Control& c : controls) {
    QWidget* w = window->findChild<QWidget*>(QString::fromUtf8(c.name));
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->geometry(), c.place) << c.name;
    // isHidden reports only a widget's own hide flag, which is why the children of the hidden
    // group read as shown here.
    EXPECT_EQ(!w->isHidden(), c.visible) << c.name;
  }
  const RegisterWindowControls& ui = window->Controls();
  ASSERT_EQ(ui.switchBox->count(), 2);
  EXPECT_EQ(ToGbk(ui.switchBox->itemText(0)), Gbk("开启疑难件登记窗口"));
  // The current text differs from item 0, so with two items the prompt starts on the second, off,
  // choice.
  EXPECT_EQ(ToGbk(ui.switchBox->currentText()), Gbk("不开启疑难件登记窗口"));
  EXPECT_FALSE(ui.switchBox->isEditable());
  EXPECT_TRUE(ui.reasonBox->isEditable());
  EXPECT_EQ(ui.reasonBox->currentText(), QString());
  ASSERT_EQ(ui.reasonBox->count(), 1);
  EXPECT_EQ(ToGbk(ui.reasonBox->itemText(0)), Gbk("发件公司要求退回"));
  // The title is two captions joined by exactly 25 spaces, so any change to that padding breaks
  // this check.
  EXPECT_EQ(ToGbk(ui.group->title()), Gbk("添加区") + std::string(25, ' ') + Gbk("删除区"));
  EXPECT_EQ(ToGbk(ui.confirmButton->text()), Gbk("确定"));
  EXPECT_EQ(ToGbk(ui.deleteAllButton->text()), Gbk("删除全部"));
  EXPECT_EQ(ui.addCaption->Text(), Gbk("请输入单号："));
  EXPECT_EQ(ui.reasonCaption->Text(), Gbk("请输入或选择备注："));
  EXPECT_EQ(ui.deleteCaption->Text(), Gbk("请输入单号："));
}

// At the font the program uses, the reason caption is not covered by the
// template button beside it, and the two buttons keep left of the divider.
TEST_F(RegisterWindowTest, TheReasonCaptionIsNotCoveredByTheTemplateButton) {
  RegisterWindow* window = Open();
  ASSERT_NE(window, nullptr);
  const RegisterWindowControls& ui = window->Controls();
  const QRect caption(ui.reasonCaption->mapTo(window, QPoint(0, 0)), ui.reasonCaption->size());
  // TextWidth is the width the caption's text needs, so this checks that the whole text fits and
  // not just that the box exists.
  EXPECT_GE(caption.width(), ui.reasonCaption->TextWidth());
  // The caption's origin is mapped into window coordinates before it is compared with the buttons'
  // geometry.
  EXPECT_LT(caption.left() + ui.reasonCaption->TextWidth(), ui.templateButton->geometry().left());
  EXPECT_FALSE(caption.intersects(ui.templateButton->geometry()));
  EXPECT_FALSE(caption.intersects(ui.importButton->geometry()));
  EXPECT_GE(QFontInfo(ui.reasonCaption->font()).pixelSize(), 9);
  const int divider = ui.divider->mapTo(window, QPoint(0, 0)).x();
  EXPECT_LT(ui.importButton->geometry().right(), divider);
  EXPECT_LT(ui.templateButton->geometry().right(), ui.importButton->geometry().left());
}

TEST_F(RegisterWindowTest, DocksUnderTheMainWindow) {
  // Worked example: the frame's left edge stays at 10 and its bottom edge, 20 + 400 = 420, becomes
  // the docked top.
  EXPECT_EQ(RegisterWindow::DockPlace(QRect(10, 20, 300, 400)), QPoint(10, 420));
  RegisterWindow* window = Open();
  const QRect main = Main()->frameGeometry();
  // Docking uses the frame geometry, so the title bar's height is counted in the offset.
  EXPECT_EQ(window->pos(), QPoint(main.left(), main.top() + main.height()));
  window->DockUnder(QRect(100, 50, 500, 300));
  EXPECT_EQ(window->pos(), QPoint(100, 350));
}

TEST_F(RegisterWindowTest, ConfirmingTheStartChoiceHidesTheWindowAndLeavesTheRegisterOff) {
  RegisterWindow* window = Open();
  // The import window is only loaded once the prompt is confirmed.
  ASSERT_FALSE(program->windows.import.IsLoaded());
  window->Controls().confirmButton->click();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->Controls().switchBox->isHidden());
  EXPECT_TRUE(window->Controls().confirmButton->isHidden());
  EXPECT_TRUE(window->Controls().registerBox->isHidden());
  EXPECT_TRUE(program->windows.import.IsLoaded());
  EXPECT_TRUE(program->windows.statistics.IsLoaded());
  EXPECT_FALSE(Main()->Controls().resultList->isHidden());
  EXPECT_FALSE(Main()->Controls().unfoldButton->isHidden());
  // Confirming with the default choice publishes the off choice, so RegisterOn reads false.
  EXPECT_EQ(program->runInputs->Get()->registerChoice, std::string(kRegisterOffChoice));
  EXPECT_FALSE(program->runInputs->Get()->RegisterOn());
}

TEST_F(RegisterWindowTest, ConfirmingOnOpensTheRegisterEditor) {
  RegisterWindow* window = Open();
  window->Controls().switchBox->setCurrentIndex(0);
  // Run inputs follow the switch at once, before the confirm button is pressed.
  EXPECT_TRUE(program->runInputs->Get()->RegisterOn()) << "the switch is published as it changes";
  window->Controls().confirmButton->click();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(ToGbk(window->windowTitle()), Gbk("疑难件登记窗口"));
  // The same window object takes on the editor role with a new title and size instead of a
  // separate window being opened.
  EXPECT_EQ(window->size(), QSize(1062, 193));
  EXPECT_FALSE(window->Controls().registerBox->isHidden());
  EXPECT_FALSE(window->Controls().group->isHidden());
  EXPECT_FALSE(window->Controls().underlay->isHidden());
  EXPECT_TRUE(window->Controls().switchBox->isHidden());
  EXPECT_TRUE(window->Controls().confirmButton->isHidden());
  auto* import = program->windows.import.As<ImportWindow>();
  ASSERT_NE(import, nullptr);
  const QRect main = Main()->frameGeometry();
  // The import window docks against the main frame's right edge at the same top.
  EXPECT_EQ(import->pos(), QPoint(main.left() + main.width(), main.top()));
  EXPECT_EQ(ToGbk(import->windowTitle()), Gbk("导入Excel数据到超级列表框"));
  EXPECT_EQ(import->size(), QSize(187, 78));
  auto* statistics = program->windows.statistics.As<StatisticsWindow>();
  ASSERT_NE(statistics, nullptr);
  EXPECT_EQ(statistics->pos(), StatisticsWindow::DockPlace(main));
  EXPECT_TRUE(program->runInputs->Get()->RegisterOn());
}

// The side windows the confirmation opens stay beside the main window as it
// moves, whichever role the register window took.
TEST_F(RegisterWindowTest, WindowsOpenedByTheConfirmationFollowTheMainWindow) {
  // Choice 0 switches the register on and leaves the window showing; choice 1 switches it off and
  // hides it.
  for (int choice : {0, 1}) {
    SCOPED_TRACE(choice);
    RegisterWindow* window = Open();
    window->Controls().switchBox->setCurrentIndex(choice);
    window->Controls().confirmButton->click();
    auto* import = program->windows.import.As<ImportWindow>();
    auto* statistics = program->windows.statistics.As<StatisticsWindow>();
    ASSERT_NE(import, nullptr);
    ASSERT_NE(statistics, nullptr);
    for (QPoint to : {QPoint(240, 130), QPoint(310, 205)}) {
      Main()->move(to);
      QCoreApplication::processEvents();
      const QRect main = Main()->frameGeometry();
      ASSERT_EQ(main.topLeft(), to);
      // With the off choice the register window is hidden, so only the import and statistics
      // windows are checked.
      if (window->isVisible()) {
        EXPECT_EQ(window->pos(), RegisterWindow::DockPlace(main));
      }
      EXPECT_EQ(import->pos(), ImportWindow::DockPlace(main));
      EXPECT_EQ(statistics->pos(), StatisticsWindow::DockPlace(main));
    }
    program->windows.statistics.Unload();
    program->windows.import.Unload();
    program->windows.registerWindow.Unload();
    program->windows.main.Unload();
    // Running the pending deferred deletions lets the next pass open fresh windows rather than
    // meeting the last pass's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(RegisterWindowTest, CloseIsRefusedInBothRoles) {
  RegisterWindow* window = Open();
  auto expectRefused = [&](const char* role) {
    // Messages are cleared first so that each role is checked for exactly one message of its own.
    fakes.messages->shown.clear();
    // close() returning false means the close was refused; the window also stays loaded.
    EXPECT_FALSE(window->close()) << role;
    EXPECT_TRUE(program->windows.registerWindow.IsLoaded()) << role;
    ASSERT_EQ(fakes.messages->shown.size(), 1u) << role;
    EXPECT_EQ(fakes.messages->shown[0].text, Gbk("疑难件登记窗口一旦开启禁止关闭！"));
    EXPECT_EQ(fakes.messages->shown[0].title, Gbk("信息："));
    EXPECT_EQ(fakes.messages->shown[0].icon, MessageIcon::Information);
  };
  expectRefused("prompt");
  window->Controls().confirmButton->click();
  ASSERT_FALSE(window->isVisible());
  // The window is refused a close even while hidden after the prompt was confirmed with the off
  // choice.
  expectRefused("hidden");
}

TEST_F(RegisterWindowTest, AddAndDeleteThroughTheBoxes) {
  RegisterWindow* window = Open();
  const RegisterWindowControls& ui = window->Controls();
  ui.addBox->SetText("A\r\n\r\n\r\nB");
  EXPECT_EQ(ui.addBox->Text(), "A\r\nB") << "blank lines collapse as they arrive";
  ui.reasonBox->setEditText(FromGbk(Gbk("破损")));
  ui.addButton->click();
  // Both numbers get the same typed reason, one entry each in the order they were entered.
  const std::string two = Entry("A", Gbk("破损")) + Entry("B", Gbk("破损"));
  EXPECT_EQ(File(), two);
  EXPECT_EQ(ui.registerBox->Text(), two);
  EXPECT_EQ(PublishedText(), two);
  EXPECT_EQ(ui.addBox->Text(), "A\r\nB") << "the add box keeps its text";

  ui.addButton->click();
  // Both numbers already exist, so a second click changes nothing and the status reports the last
  // number that was refused.
  EXPECT_EQ(File(), two);
  EXPECT_EQ(Status(), Gbk("已经添加 B，请删除后再试！")) << "the last message stays";

  ui.deleteBox->SetText("Z\r\nA");
  ui.deleteButton->click();
  // An unknown number is reported in the status while the known number on the next line is still
  // deleted.
  EXPECT_EQ(Status(), Gbk("未找到 Z 此单号！"));
  // This is B's entry without its trailing "\r\n": deleting A leaves the remaining entry without a
  // line ending.
  const std::string one = "%B%2016-08-06[B]" + Gbk("：【破损】") + "[B]";
  EXPECT_EQ(File(), one);
  EXPECT_EQ(ui.registerBox->Text(), one);
  EXPECT_EQ(PublishedText(), one);

  ui.deleteAllButton->click();
  EXPECT_EQ(File(), "");
  EXPECT_EQ(ui.registerBox->Text(), "");
  EXPECT_EQ(PublishedText(), "");
}

TEST_F(RegisterWindowTest, HandEditsAreSavedAndPublished) {
  RegisterWindow* window = Open();
  // A direct edit of the register box is written and published without any button being pressed.
  window->Controls().registerBox->SetText("[7] by hand\r\n");
  EXPECT_EQ(File(), "[7] by hand\r\n");
  EXPECT_EQ(PublishedText(), "[7] by hand\r\n");
}

TEST_F(RegisterWindowTest, LoadsTheFileWithoutRewritingIt) {
  // The trailing text has no line ending and no entry form, yet it must come back byte for byte.
  const std::string bytes = Entry("1", "x") + "kept as is";
  ASSERT_TRUE(WriteWholeFile(folder / "yinan.txt", bytes));
  struct stat before {};
  ASSERT_EQ(::stat((folder / "yinan.txt").c_str(), &before), 0);
  RegisterWindow* window = Open();
  EXPECT_EQ(window->Controls().registerBox->Text(), bytes);
  EXPECT_EQ(PublishedText(), bytes);
  struct stat after {};
  ASSERT_EQ(::stat((folder / "yinan.txt").c_str(), &after), 0);
  // An unchanged inode shows the file was not replaced by a newly written one while it was loaded.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(fakes.messages->shown.empty());
}

TEST_F(RegisterWindowTest, UnreadableFileIsReportedAndKept) {
  // A directory standing where the register file should be makes it unreadable, and the child
  // entry keeps the path from being removed.
  fs::create_directories(folder / "yinan.txt" / "keep");
  RegisterWindow* window = Open();
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].icon, MessageIcon::Warning);
  window->Controls().addBox->SetText("1");
  window->Controls().addButton->click();
  // Entry("1", "") is an entry with an empty reason, since no reason was chosen.
  EXPECT_EQ(PublishedText(), Entry("1", "")) << "the register still counts in memory";
  EXPECT_TRUE(fs::exists(folder / "yinan.txt" / "keep"));
}

TEST_F(RegisterWindowTest, ImportsFromTheChosenWorkbook) {
  RegisterWindow* window = Open();
  const fs::path book = folder / "in.xls";
  // Rows: 1 with reason a, 2 with no reason, 1 again with b, 3 with c. Only 1/a and 3/c are added:
  // the row with an empty reason is skipped and the second 1 is refused as a duplicate, which is
  // why the status names 1.
  ASSERT_TRUE(WriteXlsWorkbook(book, {{"Sheet1",
                                       {{Gbk("快递单号"), Gbk("备注")},
                                        {"1", "a"},
                                        {"2", ""},
                                        {"1", "b"},
                                        {"3", "c"}}}})
                  .ok());
  // The first dialog answer is a cancel and the second is the workbook, one answer used per click.
  fakes.fileDialogs->answers = {std::nullopt, book};
  window->Controls().importButton->click();  // cancelled: nothing happens
  EXPECT_EQ(File(), "");
  window->Controls().importButton->click();
  ASSERT_EQ(fakes.fileDialogs->openRequests.size(), 2u);
  EXPECT_EQ(fakes.fileDialogs->openRequests[1].filter, Gbk("excel文件|*.xls"));
  EXPECT_EQ(fakes.fileDialogs->openRequests[1].defaultSuffix, "xls");
  EXPECT_EQ(File(), Entry("1", "a") + Entry("3", "c"));
  EXPECT_EQ(PublishedText(), File());
  EXPECT_EQ(Status(), Gbk("已经添加 1，请删除后再试！"));
  EXPECT_TRUE(fakes.messages->shown.empty());
}

TEST_F(RegisterWindowTest, ImportFailuresShowTheirMessage) {
  RegisterWindow* window = Open();
  ASSERT_TRUE(WriteWholeFile(folder / "text.xls", "not a workbook"));
  ASSERT_TRUE(WriteXlsWorkbook(folder / "other.xls", {{"Sheet2", {{Gbk("快递单号"), Gbk("备注")}}}}).ok());
  // A plain text file given an xls name fails with the first message; a workbook whose only sheet
  // is named Sheet2 fails with the second.
  fakes.fileDialogs->answers = {folder / "text.xls", folder / "other.xls"};
  window->Controls().importButton->click();
  window->Controls().importButton->click();
  ASSERT_EQ(fakes.messages->shown.size(), 2u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("数据库连接失败！"));
  EXPECT_EQ(fakes.messages->shown[1].text, Gbk("查询失败!"));
  for (const auto& shown : fakes.messages->shown) EXPECT_EQ(shown.icon, MessageIcon::Error);
  EXPECT_EQ(File(), "");
}

TEST_F(RegisterWindowTest, TemplateButtonWritesTheTemplateOrSaysItFailed) {
  RegisterWindow* window = Open();
  window->Controls().templateButton->click();
  EXPECT_EQ(Status(), Gbk("登记疑难件窗口模板已经为您生成至软件运行目录，请查看！"));
  // The generated template must be readable by the same reader the import uses.
  EXPECT_TRUE(ReadRegisterSheet(RegisterTemplatePath(folder)).ok());
  fs::remove(RegisterTemplatePath(folder));
  // A non-empty directory at the template path makes the next write fail.
  fs::create_directories(RegisterTemplatePath(folder) / "keep");
  window->Controls().templateButton->click();
  EXPECT_EQ(Status(), Gbk("登记疑难件窗口模板生成失败，请检查软件运行目录！"));
}

}  // namespace
}  // namespace zentrova
