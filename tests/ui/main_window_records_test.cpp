// The result list's records commands in the main window: filters and
// "显示所有" with their menu states, the number library and the history, and
// the text and HTML exports with their questions, dialogs and messages.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <filesystem>
#include <functional>

#include "engine/query_run.h"
#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "records/list_export.h"
#include "records/list_filters.h"
#include "records/list_snapshot.h"
#include "records/number_library.h"
#include "relay_sim_fixture.h"
#include "support/fake_services.h"
#include "support/held_relay_program.h"
#include "support/serve_until.h"
#include "ui/controls/gbk_text.h"
#include "ui/list_records_commands.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/run_controller.h"

namespace zentrova {
namespace {

// Serves the UI thread's events until the list's records command (its work
// in the background and its follow-on) is done.
void Settle(const ListRecordsCommands& commands) {
  // ServeUntil gives false when the command still works after it stops waiting, and the failure
  // message says so.
  EXPECT_TRUE(test_support::ServeUntil([&] { return !commands.Working(); })) << "the command never ended";
}


namespace fs = std::filesystem;

// The five filter entries of the result menu; each is on exactly when "显示所有" is off, as
// ExpectMenuState checks.
const char* const kFilterEntries[] = {"只看未签收", "只看已签收", "只看延误", "只看登记疑难件", "只看查询失败"};

using test_support::ServeUntil;

QAction* Entry(MainWindow* window, const char* utf8) { return MainWindow::MenuEntry(window->Controls().resultMenu, utf8); }

// Builds a full-width result row with only serial, number, last state, remark and delay filled;
// the number is "N" plus the serial, and text cells go through Gbk to match the list's encoding.
TextTable::Row ResultRow(int serial, const char* state, const char* remark = "无", const char* delay = "") {
  TextTable::Row row(kResultColumnCount);
  row[kColSerial] = std::to_string(serial);
  row[kColNumber] = "N" + std::to_string(serial);
  row[kColLastState] = Gbk(state);
  row[kColRemark] = Gbk(remark);
  row[kColDelay] = Gbk(delay);
  return row;
}

class MainWindowRecordsTest : public ::testing::Test {
 protected:
  MainWindowRecordsTest() {
    // mkdtemp fills in the trailing XXXXXX in place, so after the call the pattern holds the
    // folder that was made.
    std::string pattern = (fs::temp_directory_path() / "zentrova-records-ui-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), std::make_shared<fakes::FakeCourierSource>());
    InstallProgramWindows(*program);
    OpenMainWindows(*program);
    window = program->windows.main.As<MainWindow>();
  }
  ~MainWindowRecordsTest() override {
    // A query run may still write the list in the background, so the destructor waits for it
    // before the program and folder go.
    if (window) ServeUntil([&] { return !window->QueryRuns().Busy(); });
    program.reset();
    fs::remove_all(folder);
  }
  TextTable& Results() { return *window->ResultTable(); }
  int ShownRows() { return window->Controls().resultList->RowCount(); }
  std::string Status() { return window->Controls().statusBar->PartText(3); }
  // The four rows are picked so each filter keeps a different set; RefreshNow makes the list view
  // show the table at once instead of on a later refresh.
  void Fill() {
    Results().ReplaceAll({ResultRow(1, "未签收"), ResultRow(2, "已签收", "[退回]"), ResultRow(3, "暂未推送"),
                          ResultRow(4, "未签收", "无", "超30h未更新")});
    window->Controls().resultList->Model().RefreshNow();
  }
  void ExpectMenuState(bool filtered) {
    for (const char* entry : kFilterEntries) EXPECT_EQ(Entry(window, entry)->isEnabled(), !filtered) << entry;
    EXPECT_EQ(Entry(window, "显示所有")->isEnabled(), filtered);
  }
  // Reads the numbers from the table, not from the view, so it sees what a filter left behind.
  std::vector<std::string> Numbers() {
    std::vector<std::string> numbers;
    for (const TextTable::Row& row : Results().Rows()) numbers.push_back(row[kColNumber]);
    return numbers;
  }

  fs::path folder;
  fakes::FakeServices fakes;
  std::unique_ptr<ProgramContext> program;
  MainWindow* window = nullptr;
};

// The data gives each case: 未签收 keeps N1 and N4, 已签收 keeps N2, the delay mark keeps N4, the remark
// "[退回]" marks N2 as 疑难件, and the state "暂未推送" makes N3 count as failed.
TEST_F(MainWindowRecordsTest, EachFilterKeepsItsRowsAndShowAllBringsAllBack) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"只看未签收", {"N1", "N4"}}, {"只看已签收", {"N2"}},       {"只看延误", {"N4"}},
      {"只看登记疑难件", {"N2"}},   {"只看查询失败", {"N3"}},
  };
  ASSERT_NE(window, nullptr);
  Fill();
  ExpectMenuState(false);
  for (const auto& [entry, kept] : cases) {
    Entry(window, entry)->trigger();
    Settle(window->ResultRecords());
    EXPECT_EQ(Numbers(), kept) << entry;
    EXPECT_EQ(ShownRows(), static_cast<int>(kept.size())) << entry;
    // A filter first writes the whole list into the snapshot file; "显示所有" brings the rows back
    // from it and then removes the file.
    EXPECT_TRUE(fs::exists(folder / kResultSnapshotFile));
    ExpectMenuState(true);
    Entry(window, "显示所有")->trigger();
    Settle(window->ResultRecords());
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"N1", "N2", "N3", "N4"}));
    EXPECT_EQ(ShownRows(), 4);
    EXPECT_FALSE(fs::exists(folder / kResultSnapshotFile));
    ExpectMenuState(false);
  }
  // Neither the filters nor "显示所有" shows a message box here.
  EXPECT_TRUE(fakes.messages->shown.empty());
}

TEST_F(MainWindowRecordsTest, SnapshotThatCannotBeWrittenDeletesNoRow) {
  Fill();
  // A folder in the snapshot's place: it can be neither removed nor replaced.
  fs::create_directories(folder / kResultSnapshotFile / "inside");
  // The snapshot cannot be saved, so the filter stops before removing rows, names the failure in
  // status-bar part 3 and keeps the menu unfiltered.
  Entry(window, "只看未签收")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(Results().RowCount(), 4u);
  EXPECT_EQ(Status(), kSnapshotSaveFailedText);
  ExpectMenuState(false);
}

TEST_F(MainWindowRecordsTest, MissingSnapshotAtShowAllKeepsRowsAndOffersFilters) {
  Fill();
  Entry(window, "只看已签收")->trigger();
  Settle(window->ResultRecords());
  // "显示所有" now finds no snapshot: the rows the filter left stay, part 3 says the snapshot is
  // missing, and the filters come back on so the list is not stuck filtered.
  fs::remove(folder / kResultSnapshotFile);
  Entry(window, "显示所有")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(Numbers(), std::vector<std::string>{"N2"});
  EXPECT_EQ(Status(), kSnapshotMissingText);
  ExpectMenuState(false);
}

// Rows loaded after a filter are never replaced by its snapshot: a rewrite of
// the whole list (here a new run from "查询", then "导入查询" with a file
// chosen) ends the filtered state at once; deleting rows keeps it.
TEST_F(MainWindowRecordsTest, ARewriteOfTheWholeListEndsTheFilteredState) {
  Fill();
  Entry(window, "只看未签收")->trigger();
  Settle(window->ResultRecords());
  ASSERT_EQ(Numbers(), (std::vector<std::string>{"N1", "N4"}));
  // Row 1 of the filtered view is N4; deleting it keeps the filtered state and the snapshot.
  window->Controls().resultList->SelectRow(1);
  window->DeleteRowMenu_Selected();
  window->Controls().resultList->Model().RefreshNow();
  EXPECT_EQ(Numbers(), std::vector<std::string>{"N1"});
  ExpectMenuState(true);
  EXPECT_TRUE(fs::exists(folder / kResultSnapshotFile));

  const std::vector<std::string> newRows = {"A1", "A2"};
  // Two ways to rewrite the whole list: a query of two numbers with a courier set in both the box
  // and the run inputs, and "导入查询" with a file the fake dialog hands back.
  const std::function<void()> rewrites[] = {
      [&] {
        window->Controls().courierCodeBox->SetText("yuantong");
        program->runInputs->SetCourier("yuantong", Gbk("圆通速递"));
        window->Controls().numberBox->SetText("A1\r\nA2");
        window->Controls().queryButton->click();
      },
      [&] {
        ASSERT_TRUE(WriteWholeFile(folder / "numbers.txt", "A1\r\nA2\r\n"));
        fakes.fileDialogs->answers.push_back(folder / "numbers.txt");
        Entry(window, "导入查询")->trigger();
      },
  };
  // On the second pass the list holds A1 and A2 from the first run, which failed without a relay,
  // so the failed filter keeps both.
  for (const auto& rewrite : rewrites) {
    Entry(window, "只看查询失败")->trigger();  // the new rows failed: all kept (the first time: still filtered)
    Settle(window->ResultRecords());
    ASSERT_TRUE(fs::exists(folder / kResultSnapshotFile));
    ExpectMenuState(true);
    rewrite();
    window->Controls().resultList->Model().RefreshNow();
    // The rewrite ends the filtered state and removes the snapshot before the run is over, not
    // when it ends.
    ExpectMenuState(false);
    EXPECT_FALSE(fs::exists(folder / kResultSnapshotFile));
    // The run then fills the new rows; they stay A1 and A2 whatever their result.
    ASSERT_TRUE(ServeUntil([&] { return !window->QueryRuns().Busy(); }));
    EXPECT_EQ(Numbers(), newRows);
    // "显示所有" is off and, called anyway, leaves the new rows.
    window->ResultRecords().ShowAll();
    Settle(window->ResultRecords());
    EXPECT_EQ(Numbers(), newRows);
  }
}

TEST_F(MainWindowRecordsTest, LibrarySavesAppendAndDeleteTwiceSaysSuccessThenFailure) {
  // Rows with no state keep the default remark "无", so each library line reads as number, "&",
  // remark, CRLF, e.g. "N1&无".
  Results().ReplaceAll({ResultRow(1, ""), ResultRow(2, "")});
  Entry(window, "保存到单号库")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(Status(), kLibrarySavedText);
  Entry(window, "保存到单号库")->trigger();
  Settle(window->ResultRecords());
  const std::string lines = "N1&" + Gbk("无") + "\r\nN2&" + Gbk("无") + "\r\n";
  // The second save appends: the file holds the same two lines twice.
  EXPECT_EQ(ReadWholeFile(folder / "Library.txt"), lines + lines);
  Entry(window, "删除单号库数据")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(Status(), kLibraryDeletedText);
  // The first delete removed the file, so a second one has nothing to delete and reports failure.
  Entry(window, "删除单号库数据")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(Status(), kLibraryDeleteFailedText);
  EXPECT_TRUE(fakes.messages->shown.empty());
}

// An empty list still writes a history file, with no content.
TEST_F(MainWindowRecordsTest, HistoryOfEmptyListIsAnEmptyFileThenDeletedOnce) {
  Entry(window, "保存本次查询记录")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(Status(), kHistorySavedText);
  // The file is empty, not missing, which is why the first delete succeeds.
  EXPECT_EQ(ReadWholeFile(folder / "history.txt"), "");
  Entry(window, "删除上次保存记录")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(Status(), kHistoryDeletedText);
  Entry(window, "删除上次保存记录")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(Status(), kHistoryDeleteFailedText);
  // A history that cannot be written keeps the old file and says so.
  fs::create_directories(folder / "history.txt" / "inside");
  Entry(window, "保存本次查询记录")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(Status(), kHistorySaveFailedText);
}

TEST_F(MainWindowRecordsTest, ImportLibraryAsksThenFillsTheListAndStartsARun) {
  // With no library file and then an empty one, the import asks nothing and leaves row N7 alone.
  Results().ReplaceAll({ResultRow(7, "")});
  // Empty and missing library: nothing at all.
  Entry(window, "导入单号库数据")->trigger();
  Settle(window->ResultRecords());
  ASSERT_TRUE(WriteWholeFile(folder / "Library.txt", ""));
  Entry(window, "导入单号库数据")->trigger();
  Settle(window->ResultRecords());
  EXPECT_TRUE(fakes.messages->shown.empty());
  EXPECT_EQ(Numbers(), std::vector<std::string>{"N7"});

  // Lines with no "&", one and two: only the part before the first "&" becomes the number, so
  // "1004&a&b" gives 1004.
  ASSERT_TRUE(WriteWholeFile(folder / "Library.txt", "1001&a\r\n1003\r\n1004&a&b\r\n"));
  // Answering No to the question leaves the list as it was and starts no run.
  fakes.messages->answers = {MessageAnswer::No};
  Entry(window, "导入单号库数据")->trigger();
  Settle(window->ResultRecords());
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].text, kImportLibraryQuestion);
  EXPECT_EQ(fakes.messages->shown[0].title, MessageBoxService::DefaultTitle());
  EXPECT_EQ(fakes.messages->shown[0].buttons, MessageButtons::YesNo);
  EXPECT_EQ(Numbers(), std::vector<std::string>{"N7"});
  EXPECT_FALSE(window->QueryRuns().Busy());

  fakes.messages->answers = {MessageAnswer::Yes};
  Entry(window, "导入单号库数据")->trigger();
  Settle(window->ResultRecords());
  // The run starts over the rows; without a relay it marks them failed.
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1001", "1003", "1004"}));
  ASSERT_TRUE(ServeUntil([&] { return !window->QueryRuns().Busy(); }));
  ASSERT_EQ(Results().RowCount(), 3u);
  // The imported rows are numbered again from 1, and the run gave each a last state.
  for (size_t row = 0; row < 3; ++row) {
    EXPECT_EQ(Results().Cell(row, kColSerial), std::to_string(row + 1));
    EXPECT_FALSE(Results().Cell(row, kColLastState).empty()) << row;  // queried
  }
}

// An empty list is turned away before the save question, with a plain message and no icon, and no
// save dialog opens.
TEST_F(MainWindowRecordsTest, SaveTxtOfEmptyListSaysSoBeforeAnyQuestion) {
  Entry(window, "保存为TXT")->trigger();
  Settle(window->ResultRecords());
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("请查询后再保存！"));
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("信息："));
  EXPECT_EQ(fakes.messages->shown[0].icon, MessageIcon::None);
  EXPECT_TRUE(fakes.fileDialogs->saveRequests.empty());
}

TEST_F(MainWindowRecordsTest, SaveTxtAsksChoosesWritesAndSays) {
  Fill();
  const fs::path target = folder / "out.txt";
  // The chosen file already exists; the export overwrites it, as the content check shows.
  ASSERT_TRUE(WriteWholeFile(target, "old"));
  fakes.fileDialogs->answers = {target};
  Entry(window, "保存为TXT")->trigger();
  Settle(window->ResultRecords());
  ASSERT_EQ(fakes.messages->shown.size(), 2u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("请问：是否保存？ By：Ostrel"));
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("保存所有查询记录"));
  EXPECT_EQ(fakes.messages->shown[0].buttons, MessageButtons::OkCancel);
  ASSERT_EQ(fakes.fileDialogs->saveRequests.size(), 1u);
  const FileDialogRequest& request = fakes.fileDialogs->saveRequests[0];
  EXPECT_EQ(request.filter, Gbk("文本文件(*.txt)|*.txt|"));
  EXPECT_EQ(request.defaultSuffix, "txt");
  // The suggested name has no folder part, unlike the HTML export's.
  EXPECT_EQ(request.initialPath, fs::path("2016-08-06 12时00分00秒查询记录"));
  // The file holds exactly what ListAsText gives for the list with "%" as its second argument.
  EXPECT_EQ(ReadWholeFile(target), ListAsText(Results(), "%"));
  EXPECT_EQ(fakes.messages->shown[1].text, Gbk("保存成功！"));
  EXPECT_EQ(fakes.messages->shown[1].title, Gbk("信息："));

  // Cancel at the question: no dialog. A write that fails: "保存失败！".
  fakes.messages->shown.clear();
  // Cancel at the question: the save dialog is not asked for again, so the request count stays 1.
  fakes.messages->answers = {MessageAnswer::Cancel};
  Entry(window, "保存为TXT")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(fakes.fileDialogs->saveRequests.size(), 1u);
  // The chosen path sits in a folder that does not exist, so the write fails and a message box
  // says so.
  fakes.fileDialogs->answers = {folder / "no-folder" / "x.txt"};
  Entry(window, "保存为TXT")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(fakes.messages->shown.back().text, Gbk("保存失败！"));
  // A cancelled dialog ends the command without a message.
  const size_t shown = fakes.messages->shown.size();
  // No dialog answer is queued, so the dialog counts as cancelled and only the question appears.
  Entry(window, "保存为TXT")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(fakes.messages->shown.size(), shown + 1);  // only the question
}

// Unlike the text save, the HTML export asks its question first and only then finds the list
// empty.
TEST_F(MainWindowRecordsTest, ExportHtmlOfEmptyListAsksFirstThenSaysSo) {
  Entry(window, "导出HTML文件")->trigger();
  Settle(window->ResultRecords());
  ASSERT_EQ(fakes.messages->shown.size(), 2u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("请问：是否保存？ By：Ostrel"));
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("查询记录"));
  EXPECT_EQ(fakes.messages->shown[1].text, Gbk("当前列表没有可导出的数据。"));
  EXPECT_EQ(fakes.messages->shown[1].title, Gbk("温馨提示"));
  EXPECT_EQ(fakes.messages->shown[1].icon, MessageIcon::Information);
  EXPECT_TRUE(fakes.fileDialogs->saveRequests.empty());
}

TEST_F(MainWindowRecordsTest, ExportHtmlOffersTheHtmlFolderAndNamesTheFileSaved) {
  Fill();
  // The chosen file lies in the HTML folder the export makes under the program folder.
  fakes.fileDialogs->answers = {folder / "HTML" / "list.html"};
  Entry(window, "导出HTML文件")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(fakes.messages->shown.size(), 1u);  // the question only
  // Nothing opens the page: status-bar part 3 names it.
  EXPECT_EQ(Status(), Gbk("文件已为您保存至：") + Gbk((folder / "HTML" / "list.html").string()));
  EXPECT_TRUE(fakes.opener->opened.empty());
  ASSERT_EQ(fakes.fileDialogs->saveRequests.size(), 1u);
  const FileDialogRequest& request = fakes.fileDialogs->saveRequests[0];
  EXPECT_EQ(request.filter, Gbk("Excel文件(*.html)|*.html"));
  EXPECT_EQ(request.defaultSuffix, "html");
  EXPECT_EQ(request.initialPath, folder / "HTML" / "2016年08月06日12时00分00秒查询记录");
  EXPECT_TRUE(fs::is_directory(folder / "HTML"));
  // The page is what ListAsHtml gives for the list, the time text and true.
  EXPECT_EQ(ReadWholeFile(folder / "HTML" / "list.html"), ListAsHtml(Results(), Gbk("2016年08月06日12时00分00秒"), true));
  // A file that cannot be written is said too, with no message box.
  fakes.fileDialogs->answers = {folder / "missing" / "x.html"};
  Entry(window, "导出HTML文件")->trigger();
  Settle(window->ResultRecords());
  EXPECT_EQ(Status(), Gbk("文件未能保存：") + Gbk((folder / "missing" / "x.html").string()));
  EXPECT_EQ(fakes.messages->shown.size(), 2u);  // the two questions
}

// Filters, "显示所有" and the library import while the window's query run
// writes the list: refused with the run's status text. The relay holds its
// answers, so the run is still going whatever the machine's speed.
class MainWindowRecordsDuringRunTest : public test_support::HeldRelayProgram {};

TEST_F(MainWindowRecordsDuringRunTest, RefusedWithTheRunsStatusText) {
  OpenMainWindows(*program);
  auto* window = program->windows.main.As<MainWindow>();
  ASSERT_NE(window, nullptr);
  TextTable& results = *window->ResultTable();
  results.ReplaceAll({ResultRow(1, "未签收"), ResultRow(2, "已签收")});
  ASSERT_TRUE(WriteWholeFile(relay->folder() / "Library.txt", "9&x\r\n"));

  // Filtering before the run leaves a snapshot with both rows for the later "显示所有".
  window->ResultRecords().FilterBy(Gbk("只看已签收"));  // filtered before the run

  Settle(window->ResultRecords());
  ASSERT_EQ(results.RowCount(), 1u);
  // The run starts over the single remaining row; the held relay keeps it busy until Release.
  ASSERT_TRUE(window->QueryRuns().Run().Start("1"));  // over the rows the filter left
  auto status = [&] { return window->Controls().statusBar->PartText(3); };
  window->ResultRecords().ShowAll();
  Settle(window->ResultRecords());
  EXPECT_EQ(status(), kQueryRunBusyText);
  // The refused "显示所有" leaves the entry on, so the filtered state stands.
  EXPECT_TRUE(MainWindow::MenuEntry(window->Controls().resultMenu, "显示所有")->isEnabled());
  // Part 3 is cleared so the next check shows the import wrote the busy text itself.
  window->Controls().statusBar->SetPartText(3, "");
  window->ImportLibraryMenu_Selected();
  EXPECT_EQ(status(), kQueryRunBusyText);
  // Each refusal also shows its text in a box; the import asked nothing.
  ASSERT_EQ(fakes.messages->shown.size(), 2u);
  for (const auto& shown : fakes.messages->shown) EXPECT_EQ(shown.text, kQueryRunBusyText);
  EXPECT_EQ(results.RowCount(), 1u);
  // An empty or missing library shows nothing at all, run or no run.
  fs::remove(relay->folder() / "Library.txt");
  window->Controls().statusBar->SetPartText(3, "");
  window->ImportLibraryMenu_Selected();
  EXPECT_EQ(status(), "");
  EXPECT_EQ(fakes.messages->shown.size(), 2u);
  EXPECT_TRUE(window->QueryRuns().Busy());
  // Letting the relay answer ends the run, so the later commands are no longer refused.
  ASSERT_TRUE(relay->Release());
  ASSERT_TRUE(ServeUntil([&] { return !window->QueryRuns().Busy(); }));

  window->ResultRecords().ShowAll();  // the run is over: the snapshot of filter time comes back

  Settle(window->ResultRecords());
  EXPECT_EQ(results.RowCount(), 2u);
  EXPECT_EQ(results.Cell(1, kColLastState), Gbk("已签收"));
  // A new one-row list and run: the filter is refused with the busy text and removes nothing.
  results.ReplaceAll({ResultRow(1, "x")});
  ASSERT_TRUE(window->QueryRuns().Run().Start("1"));
  window->Controls().statusBar->SetPartText(3, "");
  window->ResultRecords().FilterBy(Gbk("只看未签收"));
  Settle(window->ResultRecords());
  EXPECT_EQ(status(), kQueryRunBusyText);
  EXPECT_EQ(results.RowCount(), 1u);
  ASSERT_TRUE(ServeUntil([&] { return !window->QueryRuns().Busy(); }));
}

}  // namespace
}  // namespace zentrova
