// The main window's query commands and what a run shows, against relay-sim.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <functional>

#include "engine/query_run.h"
#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "records/list_snapshot.h"
#include "relay_sim_fixture.h"
#include "support/fake_services.h"
#include "support/held_relay_program.h"
#include "support/serve_until.h"
#include "ui/controls/gbk_text.h"
#include "ui/import_window.h"
#include "ui/list_records_commands.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/run_controller.h"
#include "ui/statistics_window.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

using test_support::ServeUntil;

class QueryRunWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }

  void Start(test_support::RelaySimOptions options) {
    relay = std::make_unique<test_support::RelaySimProcess>(options);
    ASSERT_TRUE(relay->ok()) << relay->error();
    Open();
  }
  // The program and its windows afresh: they read relay.cfg as they start.
  void Open() {
    window = nullptr;
    statistics = nullptr;
    program.reset();
    program = std::make_unique<ProgramContext>(relay->folder(), fakes.Services(),
                                               std::make_shared<fakes::FakeCourierSource>());
    InstallProgramWindows(*program);
    OpenMainWindows(*program);
    window = program->windows.main.As<MainWindow>();
    ASSERT_NE(window, nullptr);
    program->windows.statistics.Load();
    program->windows.import.Load();
    statistics = program->windows.statistics.As<StatisticsWindow>();
    ASSERT_NE(statistics, nullptr);
  }
  void TearDown() override {
    if (window) ServeUntil([&] { return !window->QueryRuns().Busy(); });
    program.reset();
    relay.reset();
  }

  void ChooseCourier() {
    window->Controls().courierCodeBox->SetText("yuantong");
    window->Controls().courierNameBox->SetText(Gbk("圆通速递"));
    program->runInputs->SetCourier("yuantong", Gbk("圆通速递"));
  }
  void WaitForRunEnd() {
    ASSERT_TRUE(ServeUntil([&] { return !window->QueryRuns().Busy(); }));
  }
  std::string Status(int part) { return window->Controls().statusBar->PartText(part); }
  TextTable& Results() { return *window->ResultTable(); }
  std::vector<std::string> Column(size_t column) {
    std::vector<std::string> cells;
    for (const TextTable::Row& row : Results().Rows()) cells.push_back(row[column]);
    return cells;
  }
  QAction* MenuItem(const char* text) {
    for (QAction* a : window->Controls().resultMenu->actions()) {
      if (a->text() == QString::fromUtf8(text)) return a;
    }
    return nullptr;
  }

  fakes::FakeServices fakes;
  std::unique_ptr<test_support::RelaySimProcess> relay;
  std::unique_ptr<ProgramContext> program;
  MainWindow* window = nullptr;
  StatisticsWindow* statistics = nullptr;
};

TEST_F(QueryRunWindowTest, CommandsWantACourierAndNumbers) {
  Results().ReplaceAll({{"1", "", "keep"}});
  window->Controls().numberBox->SetText("SIM-SIGNED-1");
  window->Controls().queryButton->click();
  MenuItem("导入查询")->trigger();
  MenuItem("重新查询")->trigger();
  ASSERT_EQ(fakes.messages->shown.size(), 3u);
  for (const auto& m : fakes.messages->shown) {
    EXPECT_EQ(m.text, Gbk("请先选择快递公司！"));
    EXPECT_EQ(m.title, Gbk("温馨提示"));
  }
  EXPECT_EQ(Results().RowCount(), 1u);  // nothing changes
  EXPECT_EQ(Results().Cell(0, 2), "keep");

  ChooseCourier();
  window->Controls().numberBox->SetText("");
  window->Controls().queryButton->click();
  ASSERT_EQ(fakes.messages->shown.size(), 4u);
  EXPECT_EQ(fakes.messages->shown.back().text, Gbk("请输入单号！"));
  EXPECT_EQ(Results().RowCount(), 1u);
  EXPECT_FALSE(window->QueryRuns().Busy());
}

// The relay goes away: the closing text says once, with the count, that the
// rows failed because it could not be reached; the counters stay as they are.
TEST_F(QueryRunWindowTest, RowsThatCouldNotReachTheRelayAreSaidInTheClosingText) {
  ChooseCourier();
  relay->Stop();
  window->Controls().numberBox->SetText("SIM-SIGNED-1\r\nSIM-TRANSIT-1\r\nSIM-NULL-1\r\nYT4");
  window->Controls().queryButton->click();
  WaitForRunEnd();
  for (size_t row = 0; row < 4; ++row) EXPECT_EQ(Results().Cell(row, kColLastState), Gbk("查询失败")) << row;
  EXPECT_EQ(Status(3), Gbk("本次线程查询完毕，本次共查询 4 个，谢谢使用！其中 4 个因无法连接服务器而查询失败！"));
  EXPECT_EQ(Status(4), Gbk("失败:4"));
  EXPECT_EQ(statistics->LabelText(kFailedLabel), Gbk("查询失败:4 个"));
}

// A wrong access key in relay.cfg: the rows show "暂未推送" as the relay's "Error-Key" always
// showed, and the closing text says how many the relay refused for their key, on "查询" and on
// "重新查询" alike; the failed request of SIM-500 is not one of them.
TEST_F(QueryRunWindowTest, RowsTheRelayRefusedForTheirKeyAreSaidInTheClosingText) {
  ASSERT_TRUE(relay->WriteRelayConfig("1234567890123456"));
  Open();
  ChooseCourier();
  window->Controls().numberBox->SetText("SIM-SIGNED-1\r\nSIM-500-1\r\nSIM-TRANSIT-1\r\nYT4");
  window->Controls().queryButton->click();
  WaitForRunEnd();
  const std::string closing = Gbk("本次线程查询完毕，本次共查询 4 个，谢谢使用！其中 3 个因访问密钥被拒绝而查询失败！");
  const std::vector<std::string> states = {Gbk("暂未推送"), Gbk("查询失败"), Gbk("暂未推送"), Gbk("暂未推送")};
  for (size_t row = 0; row < 4; ++row) EXPECT_EQ(Results().Cell(row, kColLastState), states[row]) << row;
  EXPECT_EQ(Status(3), closing);
  EXPECT_EQ(Status(4), Gbk("失败:4"));
  EXPECT_EQ(statistics->LabelText(kFailedLabel), Gbk("查询失败:4 个"));
  MenuItem("重新查询")->trigger();
  WaitForRunEnd();
  for (size_t row = 0; row < 4; ++row) EXPECT_EQ(Results().Cell(row, kColLastState), states[row]) << row;
  EXPECT_EQ(Status(3), closing);
  EXPECT_EQ(relay->Stats()->refused_signatures, 6);
}

TEST_F(QueryRunWindowTest, QueryButtonFillsTheListAndTheRunShowsItsEnd) {
  ChooseCourier();
  window->Controls().numberBox->SetText("SIM-SIGNED-1\r\nSIM-TRANSIT-1\r\nSIM-NULL-1");
  window->Controls().queryButton->click();
  EXPECT_EQ(Results().RowCount(), 3u);
  EXPECT_EQ(Results().Cell(1, kColNumber), "SIM-TRANSIT-1");
  WaitForRunEnd();
  EXPECT_EQ(Results().Cell(0, kColLastState), Gbk("已签收"));
  EXPECT_EQ(Results().Cell(1, kColLastState), Gbk("未签收"));
  EXPECT_EQ(Results().Cell(2, kColLastState), Gbk("无物流信息"));
  EXPECT_EQ(Status(3), Gbk("本次线程查询完毕，本次共查询 3 个，谢谢使用！"));
  EXPECT_EQ(Status(4), Gbk("失败:1"));
  EXPECT_EQ(statistics->LabelText(kSignedLabel), Gbk("已签收:1 个"));
  EXPECT_EQ(statistics->LabelText(kNotSignedLabel), Gbk("未签收:1 个"));
  EXPECT_EQ(statistics->LabelText(kFailedLabel), Gbk("查询失败:1 个"));
  EXPECT_EQ(statistics->LabelText(kRegisteredLabel), Gbk("登记疑难件:0 个"));
  EXPECT_EQ(statistics->LabelText(kTotalLabel), Gbk("本次查询总计:3 个"));
  EXPECT_FALSE(window->Controls().queryProgress->isVisible());
  EXPECT_EQ(window->Controls().queryProgress->value(), 3);
  EXPECT_TRUE(window->Controls().queryButton->isEnabled());
  EXPECT_TRUE(window->Controls().threadCountBox->isEnabled());
}

// The road while the run goes, through the window: the first number is answered at once and the
// relay holds the second one's answer; the first row is written, counted and shown (the list, the
// progress bar, the status bar, the labels) while the run still waits for the second.
TEST_F(QueryRunWindowTest, ARowAnsweredEarlyIsShownWhileTheRunGoes) {
  ChooseCourier();
  window->Controls().threadCountBox->SetText("2");
  window->Controls().numberBox->SetText("SIM-SIGNED-1\r\nSIM-STALL-1");
  window->Controls().queryButton->click();
  ASSERT_TRUE(ServeUntil([&] { return statistics->LabelText(kSignedLabel) == Gbk("已签收:1 个"); }))
      << "the row answered was not shown while the run went on";
  EXPECT_TRUE(window->QueryRuns().Busy());
  EXPECT_EQ(Results().Cell(0, kColLastState), Gbk("已签收"));
  EXPECT_EQ(Results().Cell(1, kColLastState), "");
  EXPECT_EQ(window->Controls().queryProgress->value(), 1);
  EXPECT_TRUE(Status(kMessagePart).starts_with(Gbk("本次导入2个，正在查询第 "))) << Status(kMessagePart);
  EXPECT_EQ(statistics->LabelText(kTotalLabel), Gbk("本次查询总计:正在查询 个"));
  EXPECT_EQ(statistics->LabelText(kNotSignedLabel), Gbk("未签收:0 个"));
  EXPECT_EQ(window->QueryRuns().Run().WorkAs<QueryStep>().Counters().Signed, 1);
  window->QueryRuns().Run().Stop();  // the held request is abandoned
  WaitForRunEnd();
  EXPECT_EQ(Results().Cell(1, kColLastState), "");
}

TEST_F(QueryRunWindowTest, ARunDisablesItsInputsRefusesAnotherStartAndTimesItself) {
  relay.reset();
  program.reset();
  // The relay holds its answers: the run stays busy until the test releases them.
  test_support::RelaySimOptions held;
  held.hold = true;
  Start(held);
  ChooseCourier();
  window->Controls().threadCountBox->SetText("1");
  window->Controls().numberBox->SetText("SIM-SIGNED-1\r\nSIM-SIGNED-2");
  window->Controls().queryButton->click();
  ASSERT_TRUE(ServeUntil([&] { return !window->Controls().queryButton->isEnabled(); }));
  const MainWindowControls& ui = window->Controls();
  for (QWidget* w : std::initializer_list<QWidget*>{ui.threadCountBox, ui.numberBox, ui.initialsBox,
                                                    ui.companySearchList, ui.companyList}) {
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  }
  auto* import = program->windows.import.As<ImportWindow>();
  EXPECT_FALSE(import->ImportAndQueryButton()->isEnabled());
  EXPECT_FALSE(import->ImportOnlyButton()->isEnabled());
  EXPECT_TRUE(ui.queryProgress->isVisible());
  EXPECT_EQ(statistics->LabelText(kTotalLabel), Gbk("本次查询总计:正在查询 个"));

  // The popup menu stays usable, but a run is going: each command is refused
  // in a message box with the default title, and the refusal stays in part 3.
  const size_t shownBefore = fakes.messages->shown.size();
  MenuItem("重新查询")->trigger();
  MenuItem("导入查询")->trigger();
  ASSERT_EQ(fakes.messages->shown.size(), shownBefore + 2);
  for (size_t i = shownBefore; i < fakes.messages->shown.size(); ++i) {
    EXPECT_EQ(fakes.messages->shown[i].text, kQueryRunBusyText);
    EXPECT_EQ(fakes.messages->shown[i].title, MessageBoxService::DefaultTitle());
  }
  EXPECT_TRUE(fakes.fileDialogs->openRequests.empty());
  EXPECT_EQ(Status(3), kQueryRunBusyText);
  EXPECT_EQ(Results().RowCount(), 2u);

  // Its buttons are off, and an Excel import reached another way is refused
  // the same way before its file is asked for.
  import->ImportOnlyButton_Clicked();
  ASSERT_EQ(fakes.messages->shown.size(), shownBefore + 3);
  EXPECT_EQ(fakes.messages->shown.back().text, kQueryRunBusyText);
  EXPECT_TRUE(fakes.fileDialogs->openRequests.empty());
  EXPECT_FALSE(import->Importing());

  fakes.clock->AdvanceMilliseconds(2500);
  ASSERT_TRUE(ServeUntil([&] { return window->windowTitle().endsWith(QStringLiteral("00:00:02")); }));
  EXPECT_EQ(window->windowTitle(), FromGbk(Gbk("Zentrova（多线程）20160806  - 本次查询计时：00:00:02")));

  ASSERT_TRUE(relay->Release());
  WaitForRunEnd();
  EXPECT_TRUE(ui.queryButton->isEnabled());
  EXPECT_TRUE(import->ImportAndQueryButton()->isEnabled());
  EXPECT_EQ(window->QueryRuns().Run().ElapsedMs(), 0);
  // The clock stops with the run; a tick that was already on its way changes nothing.
  EXPECT_FALSE(ui.elapsedTimer->Running());
  fakes.clock->AdvanceMilliseconds(5000);
  emit ui.elapsedTimer->Tick();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("00:00:02")));  // kept after the run
  EXPECT_EQ(relay->Stats()->peak_in_flight, 1);

  // A run that ends before its clock's first tick (the ticks are held back
  // here) shows its own time, not the last run's.
  ui.elapsedTimer->blockSignals(true);
  ui.numberBox->SetText("SIM-SIGNED-3");
  ui.queryButton->click();
  WaitForRunEnd();
  ui.elapsedTimer->blockSignals(false);
  EXPECT_EQ(window->windowTitle(), FromGbk(Gbk("Zentrova（多线程）20160806  - 本次查询计时：00:00:00")));
}

TEST_F(QueryRunWindowTest, ImportQueryReadsTheChosenFileAndACancelChangesNothing) {
  ChooseCourier();
  const fs::path numbers = relay->folder() / "numbers.txt";
  ASSERT_TRUE(WriteWholeFile(numbers, "SIM-SIGNED-1\r\nSIM-SIGNED-2\r\n"));
  Results().ReplaceAll({{"1", "", "old"}});
  fakes.fileDialogs->answers.push_back(numbers);
  MenuItem("导入查询")->trigger();
  ASSERT_EQ(fakes.fileDialogs->openRequests.size(), 1u);
  EXPECT_EQ(fakes.fileDialogs->openRequests[0].defaultSuffix, "txt");
  EXPECT_EQ(Results().RowCount(), 2u);
  WaitForRunEnd();
  EXPECT_EQ(Results().Cell(1, kColLastState), Gbk("已签收"));
  EXPECT_EQ(Status(3), Gbk("本次线程查询完毕，本次共查询 2 个，谢谢使用！"));

  // The dialog cancelled: the rows, the counters and the texts stay, and no run starts.
  const std::vector<TextTable::Row> rows = Results().Rows();
  const QString caption = window->windowTitle();
  const std::vector<std::string> labels = {statistics->LabelText(kTotalLabel), statistics->LabelText(kSignedLabel),
                                           statistics->LabelText(kNotSignedLabel),
                                           statistics->LabelText(kFailedLabel), Status(3), Status(4)};
  const int searches = relay->Stats()->requests.at("search");
  MenuItem("导入查询")->trigger();
  ASSERT_EQ(fakes.fileDialogs->openRequests.size(), 2u);
  EXPECT_FALSE(window->QueryRuns().Busy());
  WaitForRunEnd();
  EXPECT_EQ(Results().Rows(), rows);
  EXPECT_EQ(window->Controls().resultList->RowCount(), 2);
  EXPECT_EQ((std::vector<std::string>{statistics->LabelText(kTotalLabel), statistics->LabelText(kSignedLabel),
                                      statistics->LabelText(kNotSignedLabel), statistics->LabelText(kFailedLabel),
                                      Status(3), Status(4)}),
            labels);
  EXPECT_EQ(statistics->LabelText(kTotalLabel), Gbk("本次查询总计:2 个"));
  EXPECT_EQ(statistics->LabelText(kSignedLabel), Gbk("已签收:2 个"));
  EXPECT_EQ(window->windowTitle(), caption);
  EXPECT_TRUE(window->Controls().queryButton->isEnabled());
  EXPECT_EQ(relay->Stats()->requests.at("search"), searches);
}

TEST_F(QueryRunWindowTest, ImportQueryEndsALineAtCrLfLoneLfOrLoneCr) {
  ChooseCourier();
  const fs::path numbers = relay->folder() / "numbers.txt";
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(end));
    ASSERT_TRUE(WriteWholeFile(numbers, "SIM-SIGNED-1" + end + "SIM-TRANSIT-1" + end + end + "SIM-NULL-1" + end));
    fakes.fileDialogs->answers.push_back(numbers);
    MenuItem("导入查询")->trigger();
    ASSERT_EQ(Results().RowCount(), 4u);
    EXPECT_EQ(Results().Cell(0, kColNumber), "SIM-SIGNED-1");
    EXPECT_EQ(Results().Cell(1, kColNumber), "SIM-TRANSIT-1");
    EXPECT_EQ(Results().Cell(2, kColNumber), "");
    EXPECT_EQ(Results().Cell(3, kColNumber), "SIM-NULL-1");
    WaitForRunEnd();
    EXPECT_EQ(Results().Cell(0, kColLastState), Gbk("已签收"));
    EXPECT_EQ(Results().Cell(1, kColLastState), Gbk("未签收"));
    EXPECT_EQ(Status(3), Gbk("本次线程查询完毕，本次共查询 4 个，谢谢使用！"));
  }
}

TEST_F(QueryRunWindowTest, RequeryRebuildsTheRowsAndQueriesThemAgain) {
  ChooseCourier();
  TextTable::Row withEmptyNumber(kResultColumnCount);
  withEmptyNumber[kColSerial] = "7";
  TextTable::Row signedRow(kResultColumnCount);
  signedRow[kColNumber] = "SIM-SIGNED-1";
  signedRow[kColState] = "old";
  Results().ReplaceAll({signedRow, withEmptyNumber});
  MenuItem("重新查询")->trigger();
  WaitForRunEnd();
  ASSERT_EQ(Results().RowCount(), 2u);
  EXPECT_EQ(Results().Cell(0, kColSerial), "1");
  EXPECT_EQ(Results().Cell(0, kColLastState), Gbk("已签收"));
  EXPECT_EQ(Results().Cell(1, kColSerial), "2");
  EXPECT_EQ(Results().Cell(1, kColNumber), "");
  EXPECT_EQ(Results().Cell(1, kColRemark), "");
  EXPECT_EQ(Results().Cell(1, kColLastState), Gbk("暂未推送"));  // the relay wants a number
  EXPECT_EQ(relay->Stats()->requests.at("search"), 2);
}

// "重新查询" on a list filtered to its failed rows: the filter goes on over
// the re-queried rows, and "显示所有" brings back every row in its old order,
// the re-queried ones (equal and empty numbers among them) with their new
// cells and their old position numbers, the hidden ones as they were.
TEST_F(QueryRunWindowTest, RequeryOfAFilteredListKeepsTheFilterAndShowAllBringsEveryRowBack) {
  ChooseCourier();
  window->Controls().numberBox->SetText(
      "SIM-SIGNED-1\r\nSIM-NULL-1\r\nSIM-SIGNED-1\r\n\r\nSIM-NULL-1\r\nSIM-TRANSIT-1");
  window->Controls().queryButton->click();
  WaitForRunEnd();
  const std::vector<std::string> firstStates = {Gbk("已签收"), Gbk("无物流信息"), Gbk("已签收"),
                                                Gbk("暂未推送"), Gbk("无物流信息"), Gbk("未签收")};
  ASSERT_EQ(Column(kColLastState), firstStates);
  const std::vector<TextTable::Row> before = Results().Rows();
  ListRecordsCommands& records = window->ResultRecords();

  MenuItem("只看查询失败")->trigger();
  ASSERT_TRUE(ServeUntil([&] { return !records.Working(); }));
  ASSERT_EQ(Column(kColSerial), (std::vector<std::string>{"2", "4", "5"}));

  // The re-query's answers differ from the first run's: the relay is gone.
  relay->Stop();
  MenuItem("重新查询")->trigger();
  EXPECT_EQ(Column(kColSerial), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(kColNumber), (std::vector<std::string>{"SIM-NULL-1", "", "SIM-NULL-1"}));
  WaitForRunEnd();
  window->Controls().resultList->Model().RefreshNow();
  EXPECT_EQ(Column(kColLastState), std::vector<std::string>(3, Gbk("查询失败")));
  EXPECT_EQ(Status(3), Gbk("本次线程查询完毕，本次共查询 3 个，谢谢使用！其中 3 个因无法连接服务器而查询失败！"));
  EXPECT_TRUE(MenuItem("显示所有")->isEnabled());
  EXPECT_FALSE(MenuItem("只看查询失败")->isEnabled());
  EXPECT_TRUE(fs::exists(relay->folder() / kResultSnapshotFile));
  const std::vector<TextTable::Row> requeried = Results().Rows();

  MenuItem("显示所有")->trigger();
  ASSERT_TRUE(ServeUntil([&] { return !records.Working(); }));
  EXPECT_EQ(window->Controls().resultList->RowCount(), 6);
  EXPECT_EQ(Column(kColSerial), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(Column(kColNumber), (std::vector<std::string>{"SIM-SIGNED-1", "SIM-NULL-1", "SIM-SIGNED-1", "",
                                                          "SIM-NULL-1", "SIM-TRANSIT-1"}));
  EXPECT_EQ(Column(kColLastState), (std::vector<std::string>{Gbk("已签收"), Gbk("查询失败"), Gbk("已签收"),
                                                             Gbk("查询失败"), Gbk("查询失败"), Gbk("未签收")}));
  const std::vector<TextTable::Row> all = Results().Rows();
  for (size_t row : {0, 2, 5}) EXPECT_EQ(all[row], before[row]) << row;
  // Each re-queried row whole in its old place, but for its position number.
  const size_t places[] = {1, 3, 4};
  for (size_t i = 0; i < 3; ++i) {
    TextTable::Row expected = requeried[i];
    expected[kColSerial] = before[places[i]][kColSerial];
    EXPECT_EQ(all[places[i]], expected) << places[i];
  }
  EXPECT_FALSE(fs::exists(relay->folder() / kResultSnapshotFile));
  EXPECT_FALSE(MenuItem("显示所有")->isEnabled());
  EXPECT_TRUE(MenuItem("只看查询失败")->isEnabled());
}

// Closing the main window during a 40-row run whose answers the relay holds:
// the message loop ends while both requests are still unanswered, the run
// takes no further row and drops the requests in flight, and the program ends
// without waiting for them.
class ProgramEndDuringARun : public test_support::HeldRelayProgram {};

TEST_F(ProgramEndDuringARun, ClosingTheMainWindowEndsTheLoopAndTheRunTakesNoFurtherRow) {
  MainWindow* window = nullptr;
  RunClosingDuringTheRun(
      [&] {
        window = program->windows.main.As<MainWindow>();
        window->Controls().courierCodeBox->SetText("yuantong");
        program->runInputs->SetCourier("yuantong", Gbk("圆通速递"));
        window->Controls().numberBox->SetText(FortyNumbers("SIM-SIGNED-"));
        window->Controls().threadCountBox->SetText("2");
        window->Controls().queryButton->click();
      },
      [&] { window->close(); });
  ASSERT_EQ(watchFailure, "");
  ASSERT_TRUE(closed);
  ASSERT_NE(window, nullptr);
  // The loop returned while the relay still held both answers: it did not wait for them.
  const auto atLoopEnd = relay->Stats();
  ASSERT_TRUE(atLoopEnd);
  EXPECT_EQ(atLoopEnd->requests.count("search") ? atLoopEnd->requests.at("search") : 0, 2);
  EXPECT_EQ(fakes.processEnd->quits, 1);
  EXPECT_TRUE(window->QueryRuns().Run().StopRequested());
  // A run still dropping its requests when the loop ended ends the process at once.
  EXPECT_LE(fakes.processEnd->endNows, 1);
  if (fakes.processEnd->endNows == 0) {
    EXPECT_FALSE(program->runs.AnyRunning());
  }

  ASSERT_TRUE(relay->Release());
  ASSERT_TRUE(ServeUntil([&] { return !window->QueryRuns().Busy(); }));
  const auto stats = relay->Stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->numbers, arrivedBeforeClose);  // no request began after the close
  ASSERT_EQ(arrivedBeforeClose.size(), 2u);
  for (size_t row = 0; row < window->ResultTable()->RowCount(); ++row) {
    EXPECT_EQ(window->ResultTable()->Cell(row, kColLastState), "");
  }
}

}  // namespace
}  // namespace zentrova
