// The Excel export commands of the main window and the statistics window,
// run with recording services: confirmation, empty list, proposed name,
// messages, and the workbook opened with the desktop's program.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <filesystem>
#include <functional>

#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "records/xls/xls_reader.h"
#include "support/fake_services.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/main_window.h"
#include "ui/multi_subscribe_window.h"
#include "ui/program.h"
#include "ui/statistics_window.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder, a loaded main window and fake services. The fakes record message
// boxes, save requests and desktop opens, and answer dialogs from queued answers. A save dialog
// with no queued answer comes back cancelled.
class ExcelExportCommandsTest : public ::testing::Test {
 protected:
  // The clock is fixed before the program context exists, so every proposed export name reads
  // 2016年08月06日09时05分07秒 followed by its suffix.
  ExcelExportCommandsTest() {
    folder = test_support::FreshTestFolder("zentrova-excel-export-");
    fakes.clock->SetNow({2016, 8, 6, 9, 5, 7});
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), nullptr);
    InstallProgramWindows(*program);
    program->windows.main.Load();
    main = program->windows.main.As<MainWindow>();
  }
  // The program was built over `folder`, so it is destroyed first and the folder is removed after
  // it.
  ~ExcelExportCommandsTest() override {
    program.reset();
    fs::remove_all(folder);
  }
  // Fills `count` rows of kResultColumnCount cells, each reading "r<row>c<column>", so a cell read
  // back names its own source. For example, row 2, column 16 holds "r2c16".
  void AddResultRows(size_t count) {
    for (size_t r = 0; r < count; ++r) {
      TextTable::Row row;
      for (size_t c = 0; c < kResultColumnCount; ++c) row.push_back("r" + std::to_string(r) + "c" + std::to_string(c));
      main->ResultTable()->AppendRow(row);
    }
  }
  // A failed read is recorded as a non-fatal failure carrying the reader's message. The test then
  // goes on with whatever sheet the result holds.
  XlsSheet ReadBack(const fs::path& path) {
    XlsSheetResult read = ReadXlsFirstSheet(path);
    EXPECT_TRUE(read.ok()) << read.message;
    return read.sheet;
  }

  fs::path folder;
  fakes::FakeServices fakes;
  std::unique_ptr<ProgramContext> program;
  // Non-owning; points into the program's main window and is valid only while `program` lives.
  MainWindow* main = nullptr;
};

// The Excel1 menu entry first asks an OK/Cancel question. It then proposes a name in folder Excel
// built from the fixed clock, creating that folder and the scratch file Data/Data.dat on the way.
// Finally it writes the list under the answered path and opens that path with the desktop's
// program.
TEST_F(ExcelExportCommandsTest, Excel1WritesTheResultListAndOpensIt) {
  AddResultRows(3);
  // The apostrophe in a remark must come back unchanged from the sheet.
  main->ResultTable()->SetCellAt(1, kColRemark, "it's");
  const fs::path target = folder / "Excel" / "chosen.xls";
  // The queued path is what the save dialog answers.
  fakes.fileDialogs->answers.push_back(target);
  MainWindow::MenuEntry(main->Controls().resultMenu, "导出Excel1")->trigger();

  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("请问：是否保存？ By：Ostrel"));
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("查询记录"));
  EXPECT_EQ(fakes.messages->shown[0].buttons, MessageButtons::OkCancel);
  ASSERT_EQ(fakes.fileDialogs->saveRequests.size(), 1u);
  const FileDialogRequest& request = fakes.fileDialogs->saveRequests[0];
  EXPECT_EQ(request.filter, Gbk("Excel文件(*.xls)|*.xls"));
  EXPECT_EQ(request.defaultSuffix, "xls");
  EXPECT_EQ(request.initialPath, folder / "Excel" / "2016年08月06日09时05分07秒查询记录.xls");
  EXPECT_TRUE(fs::is_directory(folder / "Excel"));
  EXPECT_TRUE(fs::exists(folder / "Data" / "Data.dat"));

  // The sheet keeps the titles in row 0. So list row 1 is sheet row 2, and list row 2 is sheet row
  // 3, where kColDelay reads "r2c16". The row count is 1 title row plus 3 data rows, giving 4.
  const XlsSheet sheet = ReadBack(target);
  EXPECT_EQ(sheet.name, "ZentrovaQQVantrel");
  EXPECT_EQ(sheet.Titles(), ResultColumnTitles());
  ASSERT_EQ(sheet.row_count, 4u);
  EXPECT_EQ(sheet.CellText(2, kColRemark), "it's");
  EXPECT_EQ(sheet.CellText(3, kColDelay), "r2c16");
  EXPECT_EQ(fakes.opener->opened, std::vector<fs::path>{target});
}

// Covers three outcomes that write nothing: a cancelled question, an empty list, and a cancelled
// save dialog.
TEST_F(ExcelExportCommandsTest, CancelAndEmptyListDoNothing) {
  // This Cancel answers the save question, so no save dialog is ever requested.
  fakes.messages->answers.push_back(MessageAnswer::Cancel);
  AddResultRows(1);
  main->ExportExcel1Menu_Selected();
  EXPECT_TRUE(fakes.fileDialogs->saveRequests.empty());

  main->ResultTable()->Clear();
  fakes.messages->shown.clear();
  main->ExportExcel2Menu_Selected();
  // The question is still asked on an empty list. The empty-list notice is the second box, an
  // information box, and no save dialog follows it.
  ASSERT_EQ(fakes.messages->shown.size(), 2u);
  EXPECT_EQ(fakes.messages->shown[1].text, Gbk("当前列表没有可导出的数据。"));
  EXPECT_EQ(fakes.messages->shown[1].title, Gbk("温馨提示"));
  EXPECT_EQ(fakes.messages->shown[1].icon, MessageIcon::Information);
  EXPECT_TRUE(fakes.fileDialogs->saveRequests.empty());

  AddResultRows(1);
  main->ExportExcel2Menu_Selected();  // the dialog is cancelled
  // With no queued path the dialog is recorded but returns nothing. The count reaches 3 boxes: the
  // two earlier ones plus this question. Nothing is opened.
  EXPECT_EQ(fakes.fileDialogs->saveRequests.size(), 1u);
  EXPECT_EQ(fakes.messages->shown.size(), 3u);
  EXPECT_TRUE(fakes.opener->opened.empty());
}

// A commit hook that answers non-zero makes the engine refuse the COMMIT, as a
// full disk does.
int RefuseCommit(void*) { return 1; }

// Each failure is said, keeps the old file and opens nothing; once the cause
// is gone, the same export opens the new workbook and says no failure.
TEST_F(ExcelExportCommandsTest, Excel1FailureKeepsTheOldFileAndSaysSo) {
  // The scratch database belongs to the program. The second case reaches into its connection
  // directly.
  ExportScratchDatabase& database = *program->exportDatabase;
  // Each case pairs a step that makes the export fail with one that undoes it, plus the failure
  // text and icon expected in between.
  const struct {
    const char* what;
    std::function<void()> fail, mend;
    const char* text;
    MessageIcon icon;
  } cases[] = {
      {"no folder Data", [&] { fs::remove_all(folder / "Data"); }, [&] { fs::create_directories(folder / "Data"); },
       "连接临时数据库文件失败！", MessageIcon::Warning},
      {"the commit refused",
       [&] {
         // The hook can only be set on an open connection, so the case connects first. An ASSERT
         // here returns from this lambda only.
         ASSERT_TRUE(database.Connect());
         sqlite3_commit_hook(database.Handle(), RefuseCommit, nullptr);
       },
       [&] { sqlite3_commit_hook(database.Handle(), nullptr, nullptr); }, "导出Excel文件失败！", MessageIcon::Error},
  };
  // Two rows, so a successful export reads back 3 rows, counting the title row.
  AddResultRows(2);
  const fs::path target = folder / "old.xls";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The old text is rewritten on every pass, so each case compares against a known file.
    ASSERT_TRUE(WriteWholeFile(target, "old workbook"));
    c.fail();
    fakes.messages->shown.clear();
    fakes.opener->opened.clear();
    fakes.fileDialogs->answers.push_back(target);
    main->ExportExcel1Menu_Selected();
    // Two boxes appear: the save question, then the failure box titled 失败.
    ASSERT_EQ(fakes.messages->shown.size(), 2u);
    EXPECT_EQ(fakes.messages->shown[1].text, Gbk(c.text));
    EXPECT_EQ(fakes.messages->shown[1].title, Gbk("失败"));
    EXPECT_EQ(fakes.messages->shown[1].icon, c.icon);
    // After a failed export, the target must still hold exactly the old text.
    EXPECT_TRUE(ReadWholeFile(target) == "old workbook") << "the old workbook was replaced";
    EXPECT_TRUE(fakes.opener->opened.empty());

    // Once mended, the same export shows only the question, writes 3 rows and opens the target.
    c.mend();
    fakes.messages->shown.clear();
    fakes.fileDialogs->answers.push_back(target);
    main->ExportExcel1Menu_Selected();
    EXPECT_EQ(fakes.messages->shown.size(), 1u);  // the question only
    EXPECT_EQ(ReadBack(target).row_count, 3u);
    EXPECT_EQ(fakes.opener->opened, std::vector<fs::path>{target});
  }
}

// Excel2 writes through a three-sheet template and fills the first sheet. It overwrites a file
// that is already there. Success is reported in a second box with the service's default title.
TEST_F(ExcelExportCommandsTest, Excel2FillsTheTemplateAndReplacesAnOldFile) {
  AddResultRows(2);
  const fs::path target = folder / "old.xls";
  ASSERT_TRUE(WriteWholeFile(target, "old workbook"));
  fakes.fileDialogs->answers.push_back(target);
  MainWindow::MenuEntry(main->Controls().resultMenu, "导出Excel2")->trigger();
  ASSERT_EQ(fakes.messages->shown.size(), 2u);
  EXPECT_EQ(fakes.messages->shown[1].text, Gbk("恭喜您，导出成功！"));
  EXPECT_EQ(fakes.messages->shown[1].title, MessageBoxService::DefaultTitle());
  XlsWorkbook book = XlsWorkbook::Open(target);
  ASSERT_TRUE(book.ok());
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
  const XlsSheet sheet = ReadBack(target);
  ASSERT_EQ(sheet.row_count, 3u);
  // Row 0 holds titles, so sheet row 2 is list row 1, whose first cell is "r1c0".
  EXPECT_EQ(sheet.CellText(2, 0), "r1c0");
  EXPECT_EQ(fakes.opener->opened, std::vector<fs::path>{target});
}

// The subscription window's list menu asks with the same title and proposes the same name as the
// main list. It exports its five columns into a sheet with the same name.
TEST_F(ExcelExportCommandsTest, SubscriptionListExportsThroughTheScratchDatabase) {
  program->windows.multiSubscribe.Load();
  auto* multi = program->windows.multiSubscribe.As<MultiSubscribeWindow>();
  ASSERT_NE(multi, nullptr);
  multi->SubscriptionTable()->AppendRows({{"1", "t", "SF1", Gbk("顺丰"), Gbk("订阅成功")}});
  const fs::path target = folder / "subs.xls";
  fakes.fileDialogs->answers.push_back(target);
  // The menu is found by its object name 菜单2. A null result there fails the test through the
  // `entry` check below.
  QAction* entry = MenuEntry(multi->findChild<QMenu*>(QString::fromUtf8("菜单2")), "导出Excel");
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->isEnabled());
  entry->trigger();
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("查询记录"));
  EXPECT_EQ(fakes.fileDialogs->saveRequests.at(0).initialPath,
            folder / "Excel" / "2016年08月06日09时05分07秒查询记录.xls");
  const XlsSheet sheet = ReadBack(target);
  EXPECT_EQ(sheet.name, "ZentrovaQQVantrel");
  EXPECT_EQ(sheet.Titles(), (std::vector<std::string>{Gbk("序号"), Gbk("订阅时间"), Gbk("快递单号"), Gbk("快递公司"),
                                                      Gbk("返回状态")}));
  // Row 1 is the only data row, and column 4 holds its returned status.
  EXPECT_EQ(sheet.CellText(1, 4), Gbk("订阅成功"));
  EXPECT_EQ(fakes.opener->opened, std::vector<fs::path>{target});
}

// The statistics window's export asks under its own title and proposes a name ending in 单号. It
// writes a one-column sheet under its own sheet name.
TEST_F(ExcelExportCommandsTest, StatisticsNumberListExportsItsOwnSheet) {
  program->windows.statistics.Load();
  auto* statistics = program->windows.statistics.As<StatisticsWindow>();
  ASSERT_NE(statistics, nullptr);
  // The action is already enabled before the number list has any rows.
  ASSERT_TRUE(statistics->ExportExcelAction()->isEnabled());
  statistics->NumbersList()->SharedTable()->AppendRows({{"YT1"}, {"YT2"}});
  const fs::path target = folder / "numbers.xls";
  fakes.fileDialogs->answers.push_back(target);
  statistics->ExportExcelAction()->trigger();
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("温馨提示："));
  EXPECT_EQ(fakes.fileDialogs->saveRequests.at(0).initialPath,
            folder / "Excel" / "2016年08月06日09时05分07秒单号.xls");
  const XlsSheet sheet = ReadBack(target);
  EXPECT_EQ(sheet.name, "BYQQVantrel");
  EXPECT_EQ(sheet.Titles(), std::vector<std::string>{Gbk("快递单号")});
  // Sheet row 2 is the second number, after the title row and YT1.
  EXPECT_EQ(sheet.CellText(2, 0), "YT2");
  EXPECT_EQ(fakes.opener->opened, std::vector<fs::path>{target});
}

// No desktop program opens the workbook: the window names the saved file, in
// status-bar part 3, or in a message where the window has no status bar.
TEST_F(ExcelExportCommandsTest, AWorkbookThatNoProgramOpensIsNamed) {
  // The fake opener now answers failure, but it still records each path it is asked to open.
  fakes.opener->result = false;
  AddResultRows(2);
  // Part 3 is kept from before, to prove the exports change it.
  const std::string before = main->Controls().statusBar->PartText(3);
  const fs::path first = folder / "Excel" / "结果.xls";
  const fs::path second = folder / "Excel" / "template.xls";
  // Each export takes the next queued answer in order: first for Excel1, second for Excel2.
  fakes.fileDialogs->answers = {first, second};
  MainWindow::MenuEntry(main->Controls().resultMenu, "导出Excel1")->trigger();
  EXPECT_EQ(fakes.opener->opened, std::vector<fs::path>{first});
  // The saved path, after the prefix and converted to GBK, goes into part 3 of the status bar. No
  // box is added to the question.
  EXPECT_EQ(main->Controls().statusBar->PartText(3), Gbk("文件已为您保存至：") + Gbk(first.string()));
  ASSERT_EQ(fakes.messages->shown.size(), 1u);  // the question only
  MainWindow::MenuEntry(main->Controls().resultMenu, "导出Excel2")->trigger();
  EXPECT_EQ(main->Controls().statusBar->PartText(3), Gbk("文件已为您保存至：") + Gbk(second.string()));
  EXPECT_NE(before, main->Controls().statusBar->PartText(3));

  program->windows.multiSubscribe.Load();
  auto* multi = program->windows.multiSubscribe.As<MultiSubscribeWindow>();
  multi->SubscriptionTable()->AppendRows({{"1", "t", "SF1", Gbk("顺丰"), Gbk("订阅成功")}});
  const fs::path subs = folder / "subs.xls";
  fakes.fileDialogs->answers = {subs};
  // The subscription window has its own status bar and shows the same text in its part 3.
  MenuEntry(multi->Controls().listMenu, "导出Excel")->trigger();
  EXPECT_EQ(multi->Controls().statusBar->PartText(3), Gbk("文件已为您保存至：") + Gbk(subs.string()));

  program->windows.statistics.Load();
  auto* statistics = program->windows.statistics.As<StatisticsWindow>();
  statistics->NumbersList()->SharedTable()->AppendRows({{"YT1"}});
  const fs::path numbers = folder / "numbers.xls";
  fakes.fileDialogs->answers = {numbers};
  fakes.messages->shown.clear();
  statistics->ExportExcelAction()->trigger();
  // The statistics window has no status bar, so the path arrives in a second, information box
  // after the question.
  ASSERT_EQ(fakes.messages->shown.size(), 2u);
  EXPECT_EQ(fakes.messages->shown[1].text, Gbk("文件已为您保存至：") + Gbk(numbers.string()));
  EXPECT_EQ(fakes.messages->shown[1].icon, MessageIcon::Information);

  // When the program opens it, nothing more is said.
  fakes.opener->result = true;
  // Part 3 is cleared first, so an empty part afterwards proves a successful open wrote nothing.
  main->Controls().statusBar->SetPartText(3, "");
  fakes.fileDialogs->answers = {first};
  MainWindow::MenuEntry(main->Controls().resultMenu, "导出Excel1")->trigger();
  EXPECT_EQ(main->Controls().statusBar->PartText(3), "");
}

}  // namespace
}  // namespace zentrova
