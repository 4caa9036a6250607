// The subscription window's records commands through its own menu entries:
// its two filters and "显示所有" beside the main window's, and its text and
// HTML exports.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <filesystem>

#include "engine/result_columns.h"
#include "engine/subscription_run.h"
#include "foundation/file_io.h"
#include "records/list_export.h"
#include "records/list_snapshot.h"
#include "support/fake_services.h"
#include "support/serve_until.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/list_records_commands.h"
#include "ui/main_window.h"
#include "ui/multi_subscribe_window.h"
#include "ui/program.h"

namespace zentrova {
namespace {

// Serves the UI thread's events until the list's records command (its work
// in the background and its follow-on) is done.
void Settle(const ListRecordsCommands& commands) {
  // The ServeUntil result is checked so that a command that never ends fails the test, rather than
  // letting later checks read a table the command is still changing.
  EXPECT_TRUE(test_support::ServeUntil([&] { return !commands.Working(); })) << "the command never ended";
}


namespace fs = std::filesystem;

class MultiSubscribeRecordsTest : public ::testing::Test {
 protected:
  MultiSubscribeRecordsTest() {
    // mkdtemp fills in the trailing XXXXXX in place, so after the call pattern holds the name of
    // the folder it made; a null return means no folder exists.
    std::string pattern = (fs::temp_directory_path() / "zentrova-sub-records-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    // The program works in the temporary folder, so the snapshot file a filter writes lands there,
    // where the filter test looks for it.
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), std::make_shared<fakes::FakeCourierSource>());
    InstallProgramWindows(*program);
    OpenMainWindows(*program);
    program->windows.multiSubscribe.Load();
    main = program->windows.main.As<MainWindow>();
    multi = program->windows.multiSubscribe.As<MultiSubscribeWindow>();
    // The three rows differ only in their numbers and states, so each filter's result can be read
    // from the SF numbers alone.
    multi->SubscriptionTable()->ReplaceAll({{"1", "t1", "SF1", Gbk("顺丰"), Gbk("订阅成功")},
                                            {"2", "t2", "SF2", Gbk("顺丰"), Gbk("重复订阅")},
                                            {"3", "t3", "SF3", Gbk("顺丰"), Gbk("订阅失败")}});
  }
  ~MultiSubscribeRecordsTest() override {
    // The program is released before the folder is removed, so nothing it owns still uses the
    // files.
    program.reset();
    fs::remove_all(folder);
  }
  QAction* Entry(const char* utf8) const { return MenuEntry(multi->Controls().listMenu, utf8); }
  std::vector<std::string> Numbers() const {
    std::vector<std::string> numbers;
    // Reads the table behind the list rather than the visible control, so the expected order is
    // the table's own row order.
    for (const TextTable::Row& row : multi->SubscriptionTable()->Rows()) numbers.push_back(row[kSubColNumber]);
    return numbers;
  }

  fs::path folder;
  fakes::FakeServices fakes;
  std::unique_ptr<ProgramContext> program;
  MainWindow* main = nullptr;
  MultiSubscribeWindow* multi = nullptr;
};

TEST_F(MultiSubscribeRecordsTest, FiltersAndShowAllBesideTheMainWindows) {
  ASSERT_NE(multi, nullptr);
  TextTable::Row row(kResultColumnCount);
  row[kColNumber] = "YT1";
  row[kColLastState] = Gbk("已签收");
  // A single signed row means "只看未签收" later leaves the main list empty, which shows that filter
  // ran while this window's menu stayed as it was.
  main->ResultTable()->ReplaceAll({row});

  Entry("只看订阅失败")->trigger();

  Settle(multi->ListRecords());
  // Both the duplicate row SF2 and the failed row SF3 count as failed subscriptions.
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"SF2", "SF3"}));
  EXPECT_EQ(multi->Controls().subscriptionList->RowCount(), 2);
  EXPECT_FALSE(Entry("只看订阅成功")->isEnabled());
  EXPECT_FALSE(Entry("只看订阅失败")->isEnabled());
  EXPECT_TRUE(Entry("显示所有")->isEnabled());
  // While a filter is on, the whole list is kept in this snapshot file; "显示所有" restores from it
  // and removes it.
  EXPECT_TRUE(fs::exists(folder / kSubscriptionSnapshotFile));

  main->ResultRecords().FilterBy(Gbk("只看未签收"));  // the main list's filter leaves this window's menus alone

  Settle(main->ResultRecords());
  EXPECT_EQ(main->ResultTable()->RowCount(), 0u);
  EXPECT_TRUE(Entry("显示所有")->isEnabled());

  Entry("显示所有")->trigger();

  Settle(multi->ListRecords());
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"SF1", "SF2", "SF3"}));
  EXPECT_FALSE(fs::exists(folder / kSubscriptionSnapshotFile));
  EXPECT_TRUE(Entry("只看订阅成功")->isEnabled());
  EXPECT_FALSE(Entry("显示所有")->isEnabled());
  // The main list's own "显示所有" brings its single hidden row back, separately from this window's.
  main->ResultRecords().ShowAll();
  Settle(main->ResultRecords());
  EXPECT_EQ(main->ResultTable()->RowCount(), 1u);

  Entry("只看订阅成功")->trigger();

  Settle(multi->ListRecords());
  EXPECT_EQ(Numbers(), std::vector<std::string>{"SF1"});
}

TEST_F(MultiSubscribeRecordsTest, TextAndHtmlExports) {
  // The dialog answers are taken in order: the TXT save takes the first, and the HTML export takes
  // the second, which sits in the HTML subfolder.
  fakes.fileDialogs->answers = {folder / "subs.txt", folder / "HTML" / "subs.html"};
  Entry("保存为TXT")->trigger();
  Settle(multi->ListRecords());
  EXPECT_EQ(ReadWholeFile(folder / "subs.txt"),
            Gbk("1  t1  SF1  顺丰  订阅成功  \r\n2  t2  SF2  顺丰  重复订阅  \r\n3  t3  SF3  顺丰  订阅失败  \r\n"));
  Entry("导出HTML文件")->trigger();
  Settle(multi->ListRecords());
  ASSERT_EQ(fakes.fileDialogs->saveRequests.size(), 2u);
  // The HTML dialog's suggested name is built from the fake clock's fixed time.
  EXPECT_EQ(fakes.fileDialogs->saveRequests[1].initialPath, folder / "HTML" / "2016年08月06日12时00分00秒查询记录");
  EXPECT_EQ(ReadWholeFile(folder / "HTML" / "subs.html"),
            ListAsHtml(*multi->SubscriptionTable(), Gbk("2016年08月06日12时00分00秒"), true));
  // A question comes before each save, and only the TXT save is followed by "保存成功！".
  ASSERT_EQ(fakes.messages->shown.size(), 3u);  // question, "保存成功！", question
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("保存所有查询记录"));
  EXPECT_EQ(fakes.messages->shown[1].text, Gbk("保存成功！"));
  EXPECT_EQ(fakes.messages->shown[2].title, Gbk("查询记录"));
}

}  // namespace
}  // namespace zentrova
