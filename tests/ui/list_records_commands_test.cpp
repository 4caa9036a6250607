// The records commands over a subscription-shaped list (five columns, its own
// snapshot file, two-blank text separator), as the subscription window uses
// them, beside the result list's: each list restores its own rows, and a run
// writing into the list refuses the filters with the run's text.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <filesystem>

#include "engine/subscription_run.h"
#include "foundation/file_io.h"
#include "records/list_export.h"
#include "records/list_kinds.h"
#include "records/list_snapshot.h"
#include "support/fake_services.h"
#include "support/serve_until.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/report_list.h"
#include "ui/controls/status_bar.h"
#include "ui/list_records_commands.h"
#include "ui/program_context.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// The records entries of a list window's menu: the kind's filters, then the rest.
const char* const kMenuEntries[] = {"显示所有", "保存为TXT", "导出HTML文件"};

// A window with one list of the given kind, its status bar and its popup.
struct ListWindow {
  // The menu is filled before the commands object is built, and that object gets it through the
  // setup. The kind's filters come first, converted from GBK, then the common entries. Entry later
  // finds each action by its UTF-8 text. An empty busy callback is the default.
  ListWindow(ProgramContext& program, const ListKind& kind, std::function<bool()> busy = {}) {
    list = new ReportList(std::make_shared<TextTable>(kind.titles), &window);
    // Five parts. Part 3, the 200-wide one, is where a refused command's run text appears, as the
    // busy test checks.
    status = new PartStatusBar({60, 60, 60, 200, 60}, &window);
    menu = new QMenu(&window);
    for (const ListFilter& filter : kind.filters) menu->addAction(FromGbk(filter.entry));
    for (const char* entry : kMenuEntries) menu->addAction(QString::fromUtf8(entry));
    commands = std::make_unique<ListRecordsCommands>(program,
                                                     ListRecordsSetup{&window, list, status, menu, &kind, std::move(busy)});
  }
  // Returns the first action whose text matches, or nullptr. Tests call methods on the result
  // directly, so a misspelt entry crashes the test rather than failing it.
  QAction* Entry(const char* utf8) const {
    for (QAction* action : menu->actions()) {
      if (action->text() == QString::fromUtf8(utf8)) return action;
    }
    return nullptr;
  }
  TextTable& Table() const { return list->Table(); }
  // Serves the UI thread's events until the command's work and follow-on are done.
  void Settle() const {
    // A false result from ServeUntil is only an EXPECT failure, so the checks that follow the
    // Settle call still run.
    EXPECT_TRUE(test_support::ServeUntil([this] { return !commands->Working(); })) << "the command never ended";
  }

  QWidget window;
  ReportList* list = nullptr;
  PartStatusBar* status = nullptr;
  QMenu* menu = nullptr;
  // Members are destroyed in reverse order, so the commands object, which holds raw pointers to
  // the widgets, goes before window deletes its children list, status and menu.
  std::unique_ptr<ListRecordsCommands> commands;
};

class ListRecordsCommandsTest : public ::testing::Test {
 protected:
  ListRecordsCommandsTest() {
    // mkdtemp replaces the XXXXXX in place in the buffer. The program context is then given this
    // folder, where the tests look for the snapshot files.
    std::string pattern = (fs::temp_directory_path() / "zentrova-list-commands-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), nullptr);
  }
  ~ListRecordsCommandsTest() override {
    // The context is dropped before the folder is removed, so nothing it owns is still using the
    // folder's files.
    program.reset();
    fs::remove_all(folder);
  }
  static void FillSubscriptions(TextTable& table) {
    // Column 4 holds one row of each state. The failure filter keeps rows 2 and 3, so the
    // duplicate state counts as not successful.
    table.ReplaceAll({{"1", "t1", "SF1", Gbk("顺丰"), Gbk("订阅成功")},
                      {"2", "t2", "SF2", Gbk("顺丰"), Gbk("重复订阅")},
                      {"3", "t3", "SF3", Gbk("顺丰"), Gbk("订阅失败")}});
  }
  fs::path folder;
  fakes::FakeServices fakes;
  std::unique_ptr<ProgramContext> program;
};

TEST_F(ListRecordsCommandsTest, SubscriptionFiltersWithTheirMenuStates) {
  ListWindow subs(*program, SubscriptionListKind());
  FillSubscriptions(subs.Table());
  EXPECT_TRUE(subs.Entry("只看订阅成功")->isEnabled());
  EXPECT_TRUE(subs.Entry("只看订阅失败")->isEnabled());
  // Before any filter, every filter is enabled and show-all is not.
  EXPECT_FALSE(subs.Entry("显示所有")->isEnabled());

  subs.commands->FilterBy(Gbk("只看订阅失败"));

  subs.Settle();
  ASSERT_EQ(subs.Table().RowCount(), 2u);
  EXPECT_EQ(subs.Table().Cell(0, kSubColNumber), "SF2");
  EXPECT_EQ(subs.list->RowCount(), 2);
  // The snapshot goes to the subscription kind's own file and not to the result list's.
  EXPECT_TRUE(fs::exists(folder / kSubscriptionSnapshotFile));
  EXPECT_FALSE(fs::exists(folder / kResultSnapshotFile));
  EXPECT_FALSE(subs.Entry("只看订阅成功")->isEnabled());
  EXPECT_FALSE(subs.Entry("只看订阅失败")->isEnabled());
  EXPECT_TRUE(subs.Entry("显示所有")->isEnabled());
  subs.commands->FilterBy(Gbk("只看订阅成功"));  // filters never stack
  subs.Settle();
  // The count stays 2. The success filter on the filtered rows would give 0 and on the restored
  // rows 1, so the second filter is refused while one is active.
  EXPECT_EQ(subs.Table().RowCount(), 2u);

  subs.commands->ShowAll();

  subs.Settle();
  EXPECT_EQ(subs.Table().RowCount(), 3u);
  EXPECT_EQ(subs.Table().Cell(2, kSubColNumber), "SF3");
  // Show-all brings back all three rows in their first order and removes the snapshot file.
  EXPECT_FALSE(fs::exists(folder / kSubscriptionSnapshotFile));
  EXPECT_TRUE(subs.Entry("只看订阅成功")->isEnabled());
  EXPECT_FALSE(subs.Entry("显示所有")->isEnabled());
}

TEST_F(ListRecordsCommandsTest, BothListsFilteredAtOnceRestoreTheirOwnRows) {
  ListWindow subs(*program, SubscriptionListKind());
  ListWindow results(*program, ResultListKind());
  FillSubscriptions(subs.Table());
  // Result rows have 17 cells. Only the number (2) and the state in column 8 are set, so the
  // unsigned filter leaves one row.
  TextTable::Row signedRow(17), unsignedRow(17);
  signedRow[2] = "YT1";
  signedRow[8] = Gbk("已签收");
  unsignedRow[2] = "YT2";
  unsignedRow[8] = Gbk("未签收");
  results.Table().ReplaceAll({signedRow, unsignedRow});
  const auto subsBefore = subs.Table().Rows();
  const auto resultsBefore = results.Table().Rows();

  results.commands->FilterBy(Gbk("只看未签收"));

  results.Settle();
  // The second list is filtered while the first still is. Each restores from its own snapshot, so
  // both end equal to their rows before.
  subs.commands->FilterBy(Gbk("只看订阅成功"));
  subs.Settle();
  EXPECT_EQ(results.Table().RowCount(), 1u);
  EXPECT_EQ(subs.Table().RowCount(), 1u);
  subs.commands->ShowAll();
  subs.Settle();
  results.commands->ShowAll();
  results.Settle();
  EXPECT_EQ(subs.Table().Rows(), subsBefore);
  EXPECT_EQ(results.Table().Rows(), resultsBefore);
}

TEST_F(ListRecordsCommandsTest, RunWritingTheListRefusesFilterAndShowAll) {
  bool busy = false;
  PartStatusBar* status = nullptr;
  // The callback writes the run text into part 3 itself and reports busy, standing in for a run
  // that is writing into the list. status is captured by reference and is set just after
  // construction, once the window has made the bar.
  ListWindow refusing(*program, SubscriptionListKind(), [&] {
    if (busy) status->SetPartText(3, kSubscriptionRunBusyText);
    return busy;
  });
  status = refusing.status;
  FillSubscriptions(refusing.Table());
  busy = true;
  refusing.commands->FilterBy(Gbk("只看订阅成功"));
  refusing.Settle();
  // Refused: all three rows stay, the run text is shown, and the filter entry stays enabled.
  EXPECT_EQ(refusing.Table().RowCount(), 3u);
  EXPECT_EQ(refusing.status->PartText(3), kSubscriptionRunBusyText);
  EXPECT_TRUE(refusing.Entry("只看订阅成功")->isEnabled());
  busy = false;
  refusing.commands->FilterBy(Gbk("只看订阅成功"));
  refusing.Settle();
  EXPECT_EQ(refusing.Table().RowCount(), 1u);
  busy = true;
  refusing.commands->ShowAll();
  refusing.Settle();
  // Show-all is refused the same way, leaving the one filtered row and keeping show-all enabled.
  EXPECT_EQ(refusing.Table().RowCount(), 1u);
  EXPECT_TRUE(refusing.Entry("显示所有")->isEnabled());
}

TEST_F(ListRecordsCommandsTest, SubscriptionTextAndHtmlExports) {
  ListWindow subs(*program, SubscriptionListKind());
  FillSubscriptions(subs.Table());
  // The dialog answers are used in order, the first by SaveTxt and the second by ExportHtml.
  fakes.fileDialogs->answers = {folder / "subs.txt", folder / "subs.html"};
  subs.commands->SaveTxt();
  subs.Settle();
  // Each cell is followed by two blanks and each row ends with CRLF, all in GBK.
  EXPECT_EQ(ReadWholeFile(folder / "subs.txt"),
            Gbk("1  t1  SF1  顺丰  订阅成功  \r\n2  t2  SF2  顺丰  重复订阅  \r\n3  t3  SF3  顺丰  订阅失败  \r\n"));
  subs.commands->ExportHtml();
  subs.Settle();
  EXPECT_EQ(ReadWholeFile(folder / "subs.html"),
            ListAsHtml(subs.Table(), Gbk("2016年08月06日12时00分00秒"), true));
  ASSERT_EQ(fakes.messages->shown.size(), 3u);  // question, "保存成功！", question
  EXPECT_EQ(fakes.messages->shown[1].text, Gbk("保存成功！"));
  EXPECT_EQ(fakes.messages->shown[2].title, Gbk("查询记录"));
}

TEST_F(ListRecordsCommandsTest, TextFileHoldsTheRowsAsTheyStoodBeforeTheQuestion) {
  ListWindow subs(*program, SubscriptionListKind());
  FillSubscriptions(subs.Table());
  // A run keeps writing into the list while the question is up.
  fakes.messages->onShow = [&] {
    // Runs only while the first message, the question, is up. The appended row reaches the table
    // but not the file, so the rows are taken before the question is asked.
    if (fakes.messages->shown.size() == 1) subs.Table().AppendRow({"4", "t4", "SF4", Gbk("顺丰"), Gbk("订阅成功")});
  };
  fakes.fileDialogs->answers = {folder / "subs.txt"};
  subs.commands->SaveTxt();
  subs.Settle();
  EXPECT_EQ(subs.Table().RowCount(), 4u);
  EXPECT_EQ(ReadWholeFile(folder / "subs.txt"),
            Gbk("1  t1  SF1  顺丰  订阅成功  \r\n2  t2  SF2  顺丰  重复订阅  \r\n3  t3  SF3  顺丰  订阅失败  \r\n"));
}

TEST_F(ListRecordsCommandsTest, TextFileKeepsRewrittenAndDeletedRowsAsTheyStood) {
  ListWindow subs(*program, SubscriptionListKind());
  FillSubscriptions(subs.Table());
  // A run rewrites a row and a filter drops another while the question and the dialog are up.
  fakes.messages->onShow = [&] {
    if (fakes.messages->shown.size() != 1) return;
    subs.Table().SetCellAt(0, 4, Gbk("重复订阅"));
    subs.Table().RemoveRowAt(1);
  };
  fakes.fileDialogs->answers = {folder / "subs.txt"};
  subs.commands->SaveTxt();
  subs.Settle();
  // The table lost a row and had one rewritten, yet the file still holds all three rows with their
  // first states.
  EXPECT_EQ(subs.Table().RowCount(), 2u);
  EXPECT_EQ(ReadWholeFile(folder / "subs.txt"),
            Gbk("1  t1  SF1  顺丰  订阅成功  \r\n2  t2  SF2  顺丰  重复订阅  \r\n3  t3  SF3  顺丰  订阅失败  \r\n"));
}

}  // namespace
}  // namespace zentrova
