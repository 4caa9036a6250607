// The multi-thread subscription window's run commands and what a run shows,
// against relay-sim.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <functional>

#include "engine/subscription_run.h"
#include "foundation/file_io.h"
#include "records/list_snapshot.h"
#include "relay_sim_fixture.h"
#include "support/fake_services.h"
#include "support/held_relay_program.h"
#include "support/serve_until.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/list_records_commands.h"
#include "ui/main_window.h"
#include "ui/multi_subscribe_window.h"
#include "ui/program.h"
#include "ui/run_controller.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

using test_support::ServeUntil;

class SubscriptionRunWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relay = std::make_unique<test_support::RelaySimProcess>();
    ASSERT_TRUE(relay->ok()) << relay->error();
    couriers = std::make_shared<fakes::FakeCourierSource>();
    couriers->rows = {{"yuantong", Gbk("圆通速递")}, {"zhongtong", Gbk("中通快递")}};
    Open();
  }
  // The program and the window afresh: they read relay.cfg as they start.
  void Open() {
    window = nullptr;
    program.reset();
    program = std::make_unique<ProgramContext>(relay->folder(), fakes.Services(), couriers);
    InstallProgramWindows(*program);
    program->windows.multiSubscribe.Load();
    window = program->windows.multiSubscribe.As<MultiSubscribeWindow>();
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    if (window) ServeUntil([&] { return !Runs().Busy(); });
    program.reset();
    relay.reset();
  }

  RunController& Runs() { return window->SubscriptionRuns(); }
  const MultiSubscribeWindowControls& Ui() { return window->Controls(); }
  // Picks a company the way a click does: the two hidden boxes change.
  void ChooseCourier() {
    Ui().courierCodeBox->SetText("yuantong");
    Ui().courierNameBox->SetText(Gbk("圆通速递"));
  }
  void WaitForRunEnd() { ASSERT_TRUE(ServeUntil([&] { return !Runs().Busy(); })); }
  std::string Status(int part) { return Ui().statusBar->PartText(part); }
  TextTable& List() { return *window->SubscriptionTable(); }
  std::vector<std::string> Column(size_t column) {
    std::vector<std::string> cells;
    for (size_t row = 0; row < List().RowCount(); ++row) cells.push_back(List().Cell(row, column));
    return cells;
  }
  std::vector<fs::path> RecordFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(relay->folder() / "dingyue")) files.push_back(entry.path());
    return files;
  }
  void Trigger(const char* entry) { MenuEntry(Ui().listMenu, entry)->trigger(); }

  fakes::FakeServices fakes;
  std::shared_ptr<fakes::FakeCourierSource> couriers;
  std::unique_ptr<test_support::RelaySimProcess> relay;
  std::unique_ptr<ProgramContext> program;
  MultiSubscribeWindow* window = nullptr;
};

TEST_F(SubscriptionRunWindowTest, CommandsWantACourier) {
  List().ReplaceAll({{"1", "", "keep", "", ""}});
  Ui().numberBox->SetText("W1");
  Ui().subscribeButton->click();
  Trigger("导入订阅");
  Trigger("重新订阅");
  ASSERT_EQ(fakes.messages->shown.size(), 3u);
  for (const auto& m : fakes.messages->shown) {
    EXPECT_EQ(m.text, Gbk("请先选择快递公司！"));
    EXPECT_EQ(m.title, Gbk("温馨提示"));
  }
  EXPECT_TRUE(fakes.fileDialogs->openRequests.empty());
  EXPECT_EQ(Column(2), std::vector<std::string>{"keep"});
  EXPECT_FALSE(Runs().Busy());
}

// The relay goes away: the closing text says once, with the count, that the
// rows failed because it could not be reached.
TEST_F(SubscriptionRunWindowTest, RowsThatCouldNotReachTheRelayAreSaidInTheClosingText) {
  ChooseCourier();
  relay->Stop();
  Ui().numberBox->SetText("W1\r\nW2\r\nW3");
  Ui().subscribeButton->click();
  WaitForRunEnd();
  EXPECT_EQ(Column(4), (std::vector<std::string>{Gbk("订阅失败"), Gbk("订阅失败"), Gbk("订阅失败")}));
  EXPECT_EQ(Status(3), Gbk("本次线程订阅完毕，本次共订阅 3 个，谢谢使用！其中 3 个因无法连接服务器而订阅失败！"));
  EXPECT_EQ(Status(4), Gbk("失败:3"));
}

// A wrong access key in relay.cfg: the rows fail as any refusal does, and the closing text says
// how many the relay refused for their key, on "订阅" and on "重新订阅" alike; the failed request of
// SIM-500 is not one of them.
TEST_F(SubscriptionRunWindowTest, RowsTheRelayRefusedForTheirKeyAreSaidInTheClosingText) {
  ASSERT_TRUE(relay->WriteRelayConfig("1234567890123456"));
  Open();
  ChooseCourier();
  Ui().numberBox->SetText("W1\r\nSIM-500-1\r\nW3");
  Ui().subscribeButton->click();
  WaitForRunEnd();
  const std::string closing = Gbk("本次线程订阅完毕，本次共订阅 3 个，谢谢使用！其中 2 个因访问密钥被拒绝而订阅失败！");
  EXPECT_EQ(Column(4), (std::vector<std::string>{Gbk("订阅失败"), Gbk("订阅失败"), Gbk("订阅失败")}));
  EXPECT_EQ(Status(3), closing);
  EXPECT_EQ(Status(4), Gbk("失败:3"));
  Trigger("重新订阅");
  WaitForRunEnd();
  EXPECT_EQ(Column(2), (std::vector<std::string>{"W1", "SIM-500-1", "W3"}));
  EXPECT_EQ(Status(3), closing);
  EXPECT_EQ(relay->Stats()->refused_signatures, 4);
}

TEST_F(SubscriptionRunWindowTest, RunThroughTheWindow) {
  ChooseCourier();
  // The search list's selected company names the record.
  Ui().initialsBox->SetText("ytsd");
  ASSERT_EQ(Ui().companySearchList->RowCount(), 1);
  Ui().companySearchList->SelectRow(0);
  EXPECT_EQ(window->SubscriptionInputs().Get().searchListName, Gbk("圆通速递"));
  EXPECT_EQ(window->SubscriptionInputs().Get().courierCode, "yuantong");

  Ui().threadCountBox->SetText("2");
  Ui().numberBox->SetText("W1\r\nW2\r\nSIM-PUSHREFUSED-1\r\nW3\r\nW4");
  Ui().subscribeButton->click();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"W1", "W2", "SIM-PUSHREFUSED-1", "W3", "W4"}));
  ASSERT_TRUE(Runs().Busy());
  // While it goes: the six inputs are disabled, the progress bar shows, the
  // caption clock ticks, and a second start or a delete is refused.
  ASSERT_TRUE(ServeUntil([&] { return !Ui().subscribeButton->isEnabled(); }));
  for (QWidget* w : std::initializer_list<QWidget*>{Ui().threadCountBox, Ui().subscribeButton, Ui().numberBox,
                                                    Ui().initialsBox, Ui().companyList, Ui().companySearchList}) {
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  }
  EXPECT_TRUE(Ui().progress->isVisible());
  EXPECT_EQ(Ui().elapsedTimer->Period(), 10);
  fakes.clock->AdvanceMilliseconds(3723000);
  ASSERT_TRUE(ServeUntil([&] { return window->windowTitle().contains(QStringLiteral("01:02:03")); }));
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Halvorn（多线程） - 本次计时：01:02:03"));
  // Back to the wall time the rows and the record are written at (the steady
  // counter stays on; the third row begins half a second after the start).
  fakes.clock->SetNow({2016, 8, 6, 12, 0, 0});

  Trigger("重新订阅");
  EXPECT_EQ(Status(3), kSubscriptionRunBusyText);
  ASSERT_FALSE(fakes.messages->shown.empty());
  EXPECT_EQ(fakes.messages->shown.back().text, kSubscriptionRunBusyText);
  Ui().statusBar->SetPartText(3, "");
  Ui().subscriptionList->Model().RefreshNow();
  Ui().subscriptionList->SelectRow(0);
  window->DeleteRowMenu_Selected();
  EXPECT_EQ(Status(3), kSubscriptionRunBusyText);
  Ui().statusBar->SetPartText(3, "");
  window->DeleteSelectedMenu_Selected();
  EXPECT_EQ(Status(3), kSubscriptionRunBusyText);
  EXPECT_EQ(List().RowCount(), 5u);
  EXPECT_EQ(fakes.messages->shown.size(), 3u);  // one refusal each, nothing else
  // The list's other commands stay usable.
  window->CopyNumberMenu_Selected();
  EXPECT_EQ(fakes.clipboard->text, "W1");

  WaitForRunEnd();
  const std::string ok = Gbk("订阅成功");
  EXPECT_EQ(Column(4), (std::vector<std::string>{ok, ok, Gbk("订阅失败"), ok, ok}));
  EXPECT_EQ(Column(3), std::vector<std::string>(5, Gbk("圆通速递")));
  EXPECT_EQ(Column(1), std::vector<std::string>(5, "2016-08-06 12:00:00"));
  EXPECT_EQ(Status(3), Gbk("本次线程订阅完毕，本次共订阅 5 个，谢谢使用！"));
  EXPECT_EQ(Status(4), Gbk("失败:1"));
  for (QWidget* w : std::initializer_list<QWidget*>{Ui().threadCountBox, Ui().subscribeButton, Ui().numberBox,
                                                    Ui().initialsBox, Ui().companyList, Ui().companySearchList}) {
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  }
  EXPECT_FALSE(Ui().progress->isVisible());
  EXPECT_EQ(Ui().elapsedTimer->Period(), 0);
  EXPECT_TRUE(window->windowTitle().startsWith(QString::fromUtf8("Halvorn（多线程） - 本次计时：")));
  EXPECT_LE(Runs().Run().PeakActiveWorkers(), 2);

  const fs::path record = relay->folder() / "dingyue" / "2016年08月06日 12时00分00秒 圆通速递.txt";
  EXPECT_EQ(ReadWholeFile(record).value_or("<missing>"), "W1\r\nW2\r\nSIM-PUSHREFUSED-1\r\nW3\r\nW4\r\n");
  // The record list shows it at its next refresh.
  window->RecordFilesTimer_Tick();
  ASSERT_EQ(Ui().recordList->count(), 1);
  EXPECT_EQ(Ui().recordList->item(0)->text(), QString::fromUtf8("2016年08月06日 12时00分00秒 圆通速递.txt"));

  // "重新订阅": the same numbers in order, renumbered, answered again.
  List().RemoveRowAt(1);
  Trigger("重新订阅");
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"W1", "SIM-PUSHREFUSED-1", "W3", "W4"}));
  WaitForRunEnd();
  const std::string again = Gbk("重复订阅");
  EXPECT_EQ(Column(4), (std::vector<std::string>{again, Gbk("订阅失败"), again, again}));
  EXPECT_EQ(Status(4), Gbk("失败:4"));
  EXPECT_EQ(RecordFiles().size(), 2u);  // the same second and company: a second record beside the first
}

TEST_F(SubscriptionRunWindowTest, InputsFollowTheCompanyBoxesAndTheSearchListSelection) {
  EXPECT_EQ(window->SubscriptionInputs().Get().courierCode, "");
  Ui().companyList->SelectRow(1);
  emit Ui().companyList->Clicked();  // a pick in the full list: the boxes change
  EXPECT_EQ(window->SubscriptionInputs().Get().courierCode, "zhongtong");
  EXPECT_EQ(window->SubscriptionInputs().Get().courierName, Gbk("中通快递"));
  EXPECT_EQ(window->SubscriptionInputs().Get().searchListName, "");

  Ui().initialsBox->SetText("t");  // both initials (ytsd, ztkd) hold t
  ASSERT_EQ(Ui().companySearchList->RowCount(), 2);
  Ui().companySearchList->SelectRow(1);
  EXPECT_EQ(window->SubscriptionInputs().Get().searchListName, Gbk("中通快递"));
  // A pick in the full list keeps the search list's selection as the record's name.
  Ui().companyList->SelectRow(0);
  emit Ui().companyList->Clicked();
  EXPECT_EQ(window->SubscriptionInputs().Get().courierName, Gbk("圆通速递"));
  EXPECT_EQ(window->SubscriptionInputs().Get().searchListName, Gbk("中通快递"));
  // A new search rebuilds the list: nothing is selected there any more.
  Ui().initialsBox->SetText("ytsd");
  EXPECT_EQ(window->SubscriptionInputs().Get().searchListName, "");
  Ui().companySearchList->ClearRowSelection();
  EXPECT_EQ(window->SubscriptionInputs().Get().searchListName, "");
}

TEST_F(SubscriptionRunWindowTest, ImportReadsTheChosenFileAndACancelChangesNothing) {
  ChooseCourier();
  const fs::path numbers = relay->folder() / "numbers.txt";
  ASSERT_TRUE(WriteWholeFile(numbers, "I1\nI2\r\nI3"));
  fakes.fileDialogs->answers = {numbers, std::nullopt};
  Trigger("导入订阅");
  ASSERT_EQ(fakes.fileDialogs->openRequests.size(), 1u);
  const FileDialogRequest& request = fakes.fileDialogs->openRequests[0];
  EXPECT_EQ(request.filter, Gbk("文本文件(*.txt)|*.txt|"));
  EXPECT_EQ(QtFileFilter(request.filter), QString::fromUtf8("文本文件(*.txt)"));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"I1", "I2", "I3"}));
  WaitForRunEnd();
  EXPECT_EQ(Column(4), std::vector<std::string>(3, Gbk("订阅成功")));
  // No search-list selection: the record's name ends in "秒", a blank and ".txt".
  EXPECT_EQ(ReadWholeFile(relay->folder() / "dingyue" / "2016年08月06日 12时00分00秒 .txt").value_or("<missing>"),
            "I1\r\nI2\r\nI3\r\n");

  // The dialog cancelled: the rows and texts stay, no run starts and no record is written.
  fakes.clock->AdvanceMilliseconds(1000);
  const std::vector<TextTable::Row> rows = List().Rows();
  const std::string texts[] = {Status(3), Status(4)};
  const QString caption = window->windowTitle();
  Trigger("导入订阅");
  ASSERT_EQ(fakes.fileDialogs->openRequests.size(), 2u);
  EXPECT_FALSE(Runs().Busy());
  WaitForRunEnd();
  EXPECT_EQ(List().Rows(), rows);
  EXPECT_EQ(Status(3), texts[0]);
  EXPECT_EQ(Status(3), Gbk("本次线程订阅完毕，本次共订阅 3 个，谢谢使用！"));
  EXPECT_EQ(Status(4), texts[1]);
  EXPECT_EQ(window->windowTitle(), caption);
  EXPECT_EQ(RecordFiles().size(), 1u);
}

// "重新订阅" on a list filtered to its failed rows keeps the filter; "显示所有"
// then brings back every row in its old order, the resubscribed ones with
// their new cells and old position numbers.
TEST_F(SubscriptionRunWindowTest, ResubscribeOfAFilteredListKeepsTheFilterAndShowAllBringsEveryRowBack) {
  ChooseCourier();
  Ui().numberBox->SetText("W1\r\nSIM-PUSHREFUSED-1\r\nW2\r\nSIM-PUSHREFUSED-1\r\nW3");
  Ui().subscribeButton->click();
  WaitForRunEnd();
  const std::string ok = Gbk("订阅成功");
  const std::string refused = Gbk("订阅失败");
  ASSERT_EQ(Column(4), (std::vector<std::string>{ok, refused, ok, refused, ok}));
  const std::vector<TextTable::Row> before = List().Rows();
  ListRecordsCommands& records = window->ListRecords();
  Trigger("只看订阅失败");
  ASSERT_TRUE(ServeUntil([&] { return !records.Working(); }));
  ASSERT_EQ(Column(0), (std::vector<std::string>{"2", "4"}));

  fakes.clock->SetNow({2016, 8, 7, 9, 30, 0});  // the resubscription's time tells its rows apart
  Trigger("重新订阅");
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2"}));
  WaitForRunEnd();
  EXPECT_EQ(Column(1), std::vector<std::string>(2, "2016-08-07 09:30:00"));
  EXPECT_TRUE(MenuEntry(Ui().listMenu, "显示所有")->isEnabled());
  EXPECT_FALSE(MenuEntry(Ui().listMenu, "只看订阅失败")->isEnabled());

  Trigger("显示所有");
  ASSERT_TRUE(ServeUntil([&] { return !records.Working(); }));
  EXPECT_EQ(Ui().subscriptionList->RowCount(), 5);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"W1", "SIM-PUSHREFUSED-1", "W2", "SIM-PUSHREFUSED-1", "W3"}));
  EXPECT_EQ(Column(4), (std::vector<std::string>{ok, refused, ok, refused, ok}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{before[0][1], "2016-08-07 09:30:00", before[2][1],
                                                 "2016-08-07 09:30:00", before[4][1]}));
  for (size_t row : {0, 2, 4}) EXPECT_EQ(List().Rows()[row], before[row]) << row;
  EXPECT_FALSE(fs::exists(relay->folder() / kSubscriptionSnapshotFile));
  EXPECT_FALSE(MenuEntry(Ui().listMenu, "显示所有")->isEnabled());
}

TEST_F(SubscriptionRunWindowTest, ClosingDuringARunHidesTheWindowAndTheRunGoesOn) {
  ChooseCourier();
  Ui().numberBox->SetText("C1\r\nC2\r\nC3");
  Ui().subscribeButton->click();
  ASSERT_TRUE(Runs().Busy());
  EXPECT_FALSE(window->close());
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(program->windows.multiSubscribe.Get(), window);
  WaitForRunEnd();
  EXPECT_EQ(Column(4), std::vector<std::string>(3, Gbk("订阅成功")));
  // Opened again (as the main window's button does), it shows the run's results.
  program->windows.multiSubscribe.Load();
  program->windows.multiSubscribe.SetVisible(true);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Status(3), Gbk("本次线程订阅完毕，本次共订阅 3 个，谢谢使用！"));
  EXPECT_EQ(Ui().subscriptionList->RowCount(), 3);
}

// The relay holds its answers: the run is still going when the window closes,
// and the loop ends while both requests are unanswered.
class SubscriptionRunProgramEndTest : public test_support::HeldRelayProgram {};

TEST_F(SubscriptionRunProgramEndTest, ClosingTheMainWindowStopsASubscriptionRun) {
  MultiSubscribeWindow* window = nullptr;
  RunClosingDuringTheRun(
      [&] {
        program->windows.main.As<MainWindow>()->Controls().multiThreadSubscribeButton->click();
        window = program->windows.multiSubscribe.As<MultiSubscribeWindow>();
        window->Controls().courierCodeBox->SetText("yuantong");
        window->Controls().numberBox->SetText(FortyNumbers("E"));
        window->Controls().threadCountBox->SetText("2");
        window->Controls().subscribeButton->click();
      },
      [&] { program->windows.main.Get()->close(); });
  ASSERT_EQ(watchFailure, "");
  ASSERT_TRUE(closed);
  ASSERT_NE(window, nullptr);
  // The loop returned while the relay still held both answers: it did not wait for them.
  const auto atLoopEnd = relay->Stats();
  ASSERT_TRUE(atLoopEnd);
  EXPECT_EQ(atLoopEnd->numbers, arrivedBeforeClose);
  EXPECT_EQ(fakes.processEnd->quits, 1);
  EXPECT_TRUE(window->SubscriptionRuns().Run().StopRequested());
  ASSERT_TRUE(relay->Release());
  ASSERT_TRUE(ServeUntil([&] { return !window->SubscriptionRuns().Busy(); }));
  const auto stats = relay->Stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->numbers, arrivedBeforeClose);  // no request began after the close
  EXPECT_EQ(arrivedBeforeClose.size(), 2u);
}

}  // namespace
}  // namespace zentrova
