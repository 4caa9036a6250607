// The Excel-import window: its layout, the close refusal, the template label
// and both import roads run from the window with recording services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <functional>

#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "records/list_snapshot.h"
#include "records/number_library.h"
#include "records/xls/xls_writer.h"
#include "support/fake_services.h"
#include "support/serve_until.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/status_bar.h"
#include "ui/import_window.h"
#include "ui/list_records_commands.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/run_controller.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

using test_support::ServeUntil;

// Loads the main and import windows once per test over a fresh folder. `main` and `window` are
// non-owning pointers into the program.
class ImportWindowTest : public ::testing::Test {
 protected:
  ImportWindowTest() {
    folder = test_support::FreshTestFolder("zentrova-import-");
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), nullptr);
    InstallProgramWindows(*program);
    program->windows.main.Load();
    program->windows.import.Load();
    main = program->windows.main.As<MainWindow>();
    window = program->windows.import.As<ImportWindow>();
    window->SetPausesTaken(false);
  }
  ~ImportWindowTest() override {
    // An import and a query run may still be working off the UI thread. Both are waited for before
    // the program is destroyed.
    if (window) ServeUntil([&] { return !window->Importing(); });
    if (main) ServeUntil([&] { return !main->QueryRuns().Busy(); });
    program.reset();
    fs::remove_all(folder);
  }
  // Each call overwrites the same in.xls, with the rows as Sheet1.
  fs::path Workbook(const std::vector<std::vector<std::string>>& rows) {
    const fs::path path = folder / "in.xls";
    EXPECT_TRUE(WriteXlsWorkbook(path, {{"Sheet1", rows}}).ok());
    return path;
  }
  void RunImport(QPushButton* button) {
    button->click();
    // click() returns at once, so events are served until the import reports it has ended.
    ASSERT_TRUE(ServeUntil([&] { return !window->Importing(); }));
  }
  // Part 3 of the main window's status bar, where the import and the busy refusals report.
  std::string Status() const { return main->Controls().statusBar->PartText(3); }
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& m : fakes.messages->shown) texts.push_back(m.text);
    return texts;
  }

  fs::path folder;
  fakes::FakeServices fakes;
  std::unique_ptr<ProgramContext> program;
  MainWindow* main = nullptr;
  ImportWindow* window = nullptr;
};

// The window docks against the right edge of the main window's frame, level with its top. Closing
// it is refused with an information box, and the window stays visible.
TEST_F(ImportWindowTest, LayoutDockAndCloseRefused) {
  EXPECT_EQ(ToGbk(window->windowTitle()), Gbk("导入Excel数据到超级列表框"));
  EXPECT_EQ(window->size(), QSize(187, 78));
  const QRect frame = main->frameGeometry();
  // frame.left() + frame.width() is the first pixel column to the right of the frame.
  EXPECT_EQ(window->pos(), QPoint(frame.left() + frame.width(), frame.top()));
  EXPECT_EQ(ToGbk(window->ImportAndQueryButton()->text()), Gbk("导入查询"));
  EXPECT_EQ(ToGbk(window->ImportOnlyButton()->text()), Gbk("导入不查询"));
  EXPECT_EQ(ToGbk(window->TemplateLabel()->text()), Gbk("模板"));
  EXPECT_TRUE(window->ImportAndQueryButton()->isEnabled());
  EXPECT_TRUE(window->ImportOnlyButton()->isEnabled());

  EXPECT_FALSE(window->close());
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("此窗口禁止关闭！"));
  EXPECT_EQ(fakes.messages->shown[0].icon, MessageIcon::Information);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ImportWindowTest, TemplateLabelWritesTheTemplateWorkbook) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // sendEvent delivers the press synchronously, so the workbook exists when the call returns.
  QCoreApplication::sendEvent(window->TemplateLabel(), &press);
  const fs::path path = folder / "导入excel到列表框模板.xls";
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(Status(), Gbk("导入excel到列表框模板已经为您生成至软件运行目录，请查看！"));
}

// With no courier code set, import-and-query stops at a notice before any file is asked for.
TEST_F(ImportWindowTest, ImportAndQueryNeedsACourier) {
  window->ImportAndQueryButton()->click();
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("请先选择快递公司！"));
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("温馨提示"));
  EXPECT_TRUE(fakes.fileDialogs->openRequests.empty());
  EXPECT_FALSE(window->Importing());
}

TEST_F(ImportWindowTest, ImportOnlyFillsTheListOffTheUiThread) {
  std::vector<std::string> titles = ResultColumnTitles();
  // Swapping titles 2 and 3 gives one mismatch message per differing position. The cells still
  // land in the columns checked by name below.
  std::swap(titles[2], titles[3]);
  std::vector<std::string> row(17);
  row[2] = "company";
  row[3] = "A1";
  fakes.fileDialogs->answers.push_back(Workbook({titles, row}));
  // This row is replaced; only the imported row remains afterwards.
  main->ResultTable()->AppendRow({"old"});

  window->ImportOnlyButton()->click();
  // The handler returned at once; the buttons stay off until the import ends.
  EXPECT_TRUE(window->Importing());
  EXPECT_FALSE(window->ImportOnlyButton()->isEnabled());
  EXPECT_FALSE(window->ImportAndQueryButton()->isEnabled());
  ASSERT_TRUE(ServeUntil([&] { return !window->Importing(); }));

  ASSERT_EQ(fakes.fileDialogs->openRequests.size(), 1u);
  EXPECT_EQ(fakes.fileDialogs->openRequests[0].filter, Gbk("Excel文件(*.xls)|*.xls"));
  // The open dialog starts in the Excel folder under the program folder.
  EXPECT_EQ(fakes.fileDialogs->openRequests[0].initialPath, folder / "Excel");
  // One message per differing position, in order, each waited for.
  EXPECT_EQ(Shown(), (std::vector<std::string>{Gbk("快递公司 与 快递单号 这两个字段名不符！"),
                                                Gbk("快递单号 与 快递公司 这两个字段名不符！")}));
  ASSERT_EQ(main->ResultTable()->RowCount(), 1u);
  EXPECT_EQ(main->ResultTable()->Cell(0, kColNumber), "A1");
  EXPECT_EQ(main->ResultTable()->Cell(0, kColCompany), "company");
  EXPECT_EQ(Status(), Gbk("导入超级列表框成功，共1条记录"));
  EXPECT_EQ(main->Controls().queryProgress->value(), 100);
  EXPECT_TRUE(window->ImportOnlyButton()->isEnabled());
  EXPECT_TRUE(window->ImportAndQueryButton()->isEnabled());
  // The path of json.zqj is recorded program-wide, yet no such file is left behind.
  EXPECT_FALSE(fs::exists(folder / "json.zqj"));
  EXPECT_EQ(ProgramGlobalTexts().importDatabasePath, (folder / "json.zqj").string());
  EXPECT_FALSE(main->QueryRuns().Busy());
}

TEST_F(ImportWindowTest, TheQuestionIsAnsweredOnTheUiThread) {
  // The Cancel answers the import's OK/Cancel question. The list keeps its row and the buttons
  // come back.
  fakes.fileDialogs->answers.push_back(Workbook({{"a"}, {"1"}}));
  fakes.messages->answers.push_back(MessageAnswer::Cancel);
  main->ResultTable()->AppendRow({"keep"});
  RunImport(window->ImportOnlyButton());
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].buttons, MessageButtons::OkCancel);
  EXPECT_EQ(fakes.messages->shown[0].title, MessageBoxService::DefaultTitle());
  EXPECT_EQ(main->ResultTable()->Cell(0, 0), "keep");
  EXPECT_TRUE(window->ImportOnlyButton()->isEnabled());
}

// A file that is no workbook (an .xlsx renamed .xls): one message box with
// the reason, no question, the list as it was, both buttons back.
TEST_F(ImportWindowTest, AWorkbookThatCannotBeReadShowsOneMessage) {
  const fs::path renamed = folder / "renamed.xls";
  ASSERT_TRUE(WriteWholeFile(renamed, std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml"));
  fakes.fileDialogs->answers.push_back(renamed);
  main->ResultTable()->AppendRow({"keep"});
  RunImport(window->ImportOnlyButton());
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  // The box shows the failure prefix and the reader's reason, with an OK button only.
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("连接ODBC驱动失败：不是Excel 97-2003工作簿"));
  EXPECT_EQ(fakes.messages->shown[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(fakes.messages->shown[0].title, MessageBoxService::DefaultTitle());
  EXPECT_EQ(main->ResultTable()->Cell(0, 0), "keep");
  EXPECT_FALSE(fs::exists(folder / "json.zqj"));
  EXPECT_TRUE(window->ImportOnlyButton()->isEnabled());
  EXPECT_TRUE(window->ImportAndQueryButton()->isEnabled());
}

TEST_F(ImportWindowTest, ACancelledDialogDoesNothing) {
  // No path is queued, so the open dialog is cancelled: no box, no file, and the buttons come
  // back.
  RunImport(window->ImportOnlyButton());
  EXPECT_TRUE(fakes.messages->shown.empty());
  EXPECT_FALSE(fs::exists(folder / "json.zqj"));
  EXPECT_TRUE(window->ImportOnlyButton()->isEnabled());
}

// While the import loads the list, each list-changing command is refused with
// kExcelImportBusyText, both in a box and in part 3. No query run starts.
TEST_F(ImportWindowTest, CommandsThatChangeTheListAreRefusedWhileTheImportLoadsIt) {
  main->Controls().courierCodeBox->SetText("yuantong");
  main->Controls().numberBox->SetText("TYPED-1");
  // A typed number and a library file give the refused commands input they could act on.
  ASSERT_TRUE(WriteWholeFile(folder / kLibraryFile, "LIB-1\r\n"));
  fakes.fileDialogs->answers.push_back(Workbook({{Gbk("快递单号")}, {"X1"}, {"X2"}}));
  window->ImportOnlyButton()->click();
  ASSERT_TRUE(window->Importing());
  ASSERT_TRUE(main->QueryRuns().ListLoading());

  // Nothing is served meanwhile, so the import cannot have finished: each
  // command is refused in a box with the default title, kept in part 3.
  const struct {
    const char* name;
    std::function<void()> command;
  } commands[] = {
      {"query button", [&] { main->Controls().queryButton->click(); }},
      {"import numbers", [&] { MainWindow::MenuEntry(main->Controls().resultMenu, "导入查询")->trigger(); }},
      {"requery", [&] { MainWindow::MenuEntry(main->Controls().resultMenu, "重新查询")->trigger(); }},
      {"library import", [&] { MainWindow::MenuEntry(main->Controls().resultMenu, "导入单号库数据")->trigger(); }},
      {"delete row", [&] { main->DeleteRowMenu_Selected(); }},
      {"delete selected", [&] { main->DeleteSelectedMenu_Selected(); }},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    // Counted per command, so each one must add exactly one box.
    const size_t before = fakes.messages->shown.size();
    // Cleared so Status() proves that this command wrote the busy text.
    main->Controls().statusBar->SetPartText(3, "");
    c.command();
    ASSERT_EQ(fakes.messages->shown.size(), before + 1);
    EXPECT_EQ(fakes.messages->shown.back().text, kExcelImportBusyText);
    EXPECT_EQ(fakes.messages->shown.back().title, MessageBoxService::DefaultTitle());
    EXPECT_EQ(Status(), kExcelImportBusyText);
    EXPECT_FALSE(main->QueryRuns().Busy());
  }
  // None of the refused commands asked for a file.
  EXPECT_EQ(fakes.fileDialogs->openRequests.size(), 1u);  // the import's own choice only

  ASSERT_TRUE(ServeUntil([&] { return !window->Importing(); }));
  EXPECT_FALSE(main->QueryRuns().ListLoading());
  EXPECT_FALSE(main->QueryRuns().Busy());
  // The list holds the imported rows, and the commands work again.
  ASSERT_EQ(main->ResultTable()->RowCount(), 2u);
  EXPECT_EQ(main->ResultTable()->Cell(1, kColNumber), "X2");
  // After the import the query button adds no box, and row 0 takes the typed number.
  const size_t before = fakes.messages->shown.size();
  main->Controls().queryButton->click();
  EXPECT_EQ(fakes.messages->shown.size(), before);
  EXPECT_EQ(main->ResultTable()->Cell(0, kColNumber), "TYPED-1");
}

// When import-and-query ends, it starts a re-query; the second wait lets that run finish.
TEST_F(ImportWindowTest, ImportAndQueryStartsTheRequery) {
  main->Controls().courierCodeBox->SetText("yuantong");
  fakes.fileDialogs->answers.push_back(Workbook({{Gbk("快递单号"), Gbk("备注")}, {"A1", "x"}, {"A2", ""}}));
  RunImport(window->ImportAndQueryButton());
  ASSERT_TRUE(ServeUntil([&] { return !main->QueryRuns().Busy(); }));
  // The re-query rebuilt the rows from their numbers and queried them.
  ASSERT_EQ(main->ResultTable()->RowCount(), 2u);
  EXPECT_EQ(main->ResultTable()->Cell(0, kColSerial), "1");
  EXPECT_EQ(main->ResultTable()->Cell(1, kColNumber), "A2");
  // A non-empty query time shows the row was queried.
  EXPECT_NE(main->ResultTable()->Cell(1, kColQueryTime), "");
  EXPECT_TRUE(window->ImportAndQueryButton()->isEnabled());
}

// The workbook's rows replace a filtered list: its re-query is a new list's
// run, so the filter ends and "显示所有" never brings the old rows back.
TEST_F(ImportWindowTest, ImportAndQueryOfAFilteredListEndsTheFilter) {
  main->Controls().courierCodeBox->SetText("yuantong");
  // The rows differ only in number and last state, so 只看未签收 keeps OLD-1 alone.
  TextTable::Row kept(kResultColumnCount);
  kept[kColNumber] = "OLD-1";
  kept[kColLastState] = Gbk("未签收");
  TextTable::Row hidden = kept;
  hidden[kColNumber] = "OLD-2";
  hidden[kColLastState] = Gbk("已签收");
  main->ResultTable()->ReplaceAll({kept, hidden});
  ListRecordsCommands& records = main->ResultRecords();
  records.FilterBy(Gbk("只看未签收"));
  // FilterBy works in the background, so the test waits for it before reading the menu.
  ASSERT_TRUE(ServeUntil([&] { return !records.Working(); }));
  // 显示所有 being enabled shows the filter is active.
  ASSERT_TRUE(MainWindow::MenuEntry(main->Controls().resultMenu, "显示所有")->isEnabled());

  fakes.fileDialogs->answers.push_back(Workbook({{Gbk("快递单号")}, {"A1"}, {"A2"}}));
  RunImport(window->ImportAndQueryButton());
  ASSERT_TRUE(ServeUntil([&] { return !main->QueryRuns().Busy(); }));
  main->Controls().resultList->Model().RefreshNow();
  EXPECT_TRUE(MainWindow::MenuEntry(main->Controls().resultMenu, "只看未签收")->isEnabled());
  EXPECT_FALSE(MainWindow::MenuEntry(main->Controls().resultMenu, "显示所有")->isEnabled());
  // No snapshot file is left for ShowAll to restore the old rows from.
  EXPECT_FALSE(fs::exists(folder / kResultSnapshotFile));
  // ShowAll after the import leaves the two imported rows, in order.
  records.ShowAll();
  ASSERT_TRUE(ServeUntil([&] { return !records.Working(); }));
  ASSERT_EQ(main->ResultTable()->RowCount(), 2u);
  EXPECT_EQ(main->ResultTable()->Cell(0, kColNumber), "A1");
  EXPECT_EQ(main->ResultTable()->Cell(1, kColNumber), "A2");
}

}  // namespace
}  // namespace zentrova
