// The query run against the local relay server (relay-sim on 127.0.0.1).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "foundation/clock.h"
#include "relay_sim_fixture.h"
#include "support/digests.h"
#include "support/recording_run_view.h"

namespace zentrova {
namespace {

using test_support::RelaySimOptions;
using test_support::RelaySimProcess;
using testing::G;

class QueryRunRelayTest : public ::testing::Test {
 protected:
  QueryRunRelayTest() : list(ResultColumnTitles()) { inputs.SetCourier("yuantong", G("圆通速递")); }

  // Runs `numbers` against a relay-sim with `options` and the thread-count text `threads`;
  // `whileRunning` acts between the start and the wait for the end.
  void RunAgainstRelay(RelaySimOptions options, const std::string& numbers, const std::string& threads,
                       const std::function<void()>& whileRunning = {}) {
    relay = std::make_unique<RelaySimProcess>(options);
    ASSERT_TRUE(relay->ok()) << relay->error();
    client = std::make_unique<RelayClient>(relay->folder());
    ASSERT_EQ(client->Problem(), "");
    QueryRun run(list, inputs, view, GetSystemClock(),
                 [this](const std::string& code, const std::string& number) {
                   return client->QueryTracking(code, number);
                 });
    list.ReplaceAll(RowsForNumbers(numbers));
    ASSERT_TRUE(run.Start(threads));
    if (whileRunning) whileRunning();
    run.Wait();
    counters = run.Counters();
    limit = run.ThreadLimit();
    EXPECT_EQ(counters.Failed + counters.Signed + counters.NotSigned,
              static_cast<int>(list.RowCount()));
    EXPECT_TRUE(view.ControlsEnabled());
    EXPECT_EQ(view.Label(kTotalLabel),
              G("本次查询总计:") + std::to_string(list.RowCount()) + G(" 个"));
  }

  // Lets the held answers go once `count` requests are in flight together.
  void ReleaseOnceInFlight(int count) {
    std::string why;
    EXPECT_TRUE(relay->WaitForInFlight(count, &why)) << why;
    EXPECT_TRUE(relay->Release());
  }

  static std::string Numbers(int count, const std::string& prefix) {
    std::string text;
    for (int i = 0; i < count; ++i) text += prefix + std::to_string(1000 + i) + "\r\n";
    return text;
  }

  TextTable list;
  RunInputsStore inputs;
  testing::RecordingRunView view;
  std::unique_ptr<RelaySimProcess> relay;
  std::unique_ptr<RelayClient> client;
  RunCounters counters;
  int32_t limit = 0;
};

TEST_F(QueryRunRelayTest, RequestsInFlightReachTheLimit) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    RelaySimOptions options;
    options.hold = true;  // answers wait until `threads` requests are out together
    RunAgainstRelay(options, Numbers(6 * threads, "SIM-TRANSIT-"), std::to_string(threads),
                    [&] { ReleaseOnceInFlight(threads); });
    const auto stats = relay->Stats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->peak_in_flight, threads);
    EXPECT_EQ(stats->requests.at("search"), 6 * threads);
    EXPECT_EQ(counters.NotSigned, 6 * threads);
  }
}

TEST_F(QueryRunRelayTest, LimitOneKeepsListOrderAndEveryRowIsWrittenOnce) {
  const std::string numbers = Numbers(8, "SIM-SIGNED-") + Numbers(8, "SIM-TRANSIT-") +
                              Numbers(4, "SIM-NULL-") + Numbers(4, "SIM-NOTPUSHED-");
  RunAgainstRelay({}, numbers, "1");
  const auto stats = relay->Stats();
  ASSERT_TRUE(stats);
  std::vector<std::string> expected;
  for (size_t row = 0; row < list.RowCount(); ++row) expected.push_back(list.Cell(row, kColNumber));
  EXPECT_EQ(stats->numbers, expected);
  EXPECT_EQ(counters.Signed, 8);
  EXPECT_EQ(counters.NotSigned, 8);
  EXPECT_EQ(counters.Failed, 8);
  for (size_t row = 0; row < list.RowCount(); ++row) {
    const std::string number = list.Cell(row, kColNumber);
    const std::string state = list.Cell(row, kColLastState);
    if (number.rfind("SIM-SIGNED", 0) == 0) {
      EXPECT_EQ(state, G("已签收")) << number;
      EXPECT_EQ(list.Cell(row, kColDelay), G("已签收"));
    } else if (number.rfind("SIM-TRANSIT", 0) == 0) {
      EXPECT_EQ(state, G("未签收")) << number;
      EXPECT_EQ(list.Cell(row, kColSignedDate), G("未签收"));
    } else if (number.rfind("SIM-NULL", 0) == 0) {
      EXPECT_EQ(state, G("无物流信息")) << number;
    } else {
      EXPECT_EQ(state, G("暂未推送")) << number;
    }
    EXPECT_FALSE(list.Cell(row, kColQueryTime).empty());
  }
}

TEST_F(QueryRunRelayTest, LimitZeroRunsAsTwo) {
  RelaySimOptions options;
  options.hold = true;  // answers wait until two requests are out together
  RunAgainstRelay(options, Numbers(8, "SIM-SIGNED-"), "0", [&] { ReleaseOnceInFlight(2); });
  EXPECT_EQ(limit, 2);
  EXPECT_EQ(relay->Stats()->peak_in_flight, 2);
  EXPECT_EQ(counters.Signed, 8);
}

TEST_F(QueryRunRelayTest, EmptyRunEndsWithItsClosingTexts) {
  RunAgainstRelay({}, "", "2");
  EXPECT_EQ(relay->Stats()->requests.count("search") ? relay->Stats()->requests.at("search") : 0, 0);
  EXPECT_EQ(view.Status(kMessagePart), G("本次线程查询完毕，本次共查询 0 个，谢谢使用！"));
}

TEST_F(QueryRunRelayTest, RelayFaultsAreFailedRowsAndEveryRowIsAccountedFor) {
  RelaySimOptions options;
  options.fault_rate = 0.05;
  RunAgainstRelay(options, Numbers(200, "YT"), "16");
  const auto stats = relay->Stats();
  ASSERT_TRUE(stats);
  int64_t faults = 0;
  for (const auto& [kind, count] : stats->faults) faults += count;
  int requestFailedRows = 0;
  for (size_t row = 0; row < list.RowCount(); ++row) {
    if (list.Cell(row, kColLastState) == G("查询失败")) ++requestFailedRows;
  }
  EXPECT_EQ(requestFailedRows, faults);
  EXPECT_GE(counters.Failed, faults);
  EXPECT_EQ(stats->requests.at("search"), 200);
}

TEST_F(QueryRunRelayTest, StopTakesNoFurtherRowAndAbandonsTheRequestsInFlight) {
  // The relay holds every answer: both first requests stay in flight until the run has stopped.
  RelaySimOptions options;
  options.hold = true;
  relay = std::make_unique<RelaySimProcess>(options);
  ASSERT_TRUE(relay->ok()) << relay->error();
  client = std::make_unique<RelayClient>(relay->folder());
  QueryRun run(list, inputs, view, GetSystemClock(),
               [this](const std::string& code, const std::string& number) {
                 return client->QueryTracking(code, number);
               });
  list.ReplaceAll(RowsForNumbers(Numbers(40, "SIM-SIGNED-")));
  ASSERT_TRUE(run.Start("2"));
  std::string why;
  ASSERT_TRUE(relay->WaitForInFlight(2, &why)) << why;
  run.Stop();
  // Wait() returns with the answers still held: the run let go of its requests instead of waiting.
  run.Wait();
  EXPECT_FALSE(run.Running());
  ASSERT_TRUE(relay->Release());
  const auto stats = relay->Stats();
  ASSERT_TRUE(stats);
  // The two rows in flight when the run stopped, in whichever order they arrived.
  std::vector<std::string> sent = stats->numbers;
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"SIM-SIGNED-1000", "SIM-SIGNED-1001"}));
  // The abandoned rows have no answer: every row stays as it was made.
  for (size_t row = 0; row < list.RowCount(); ++row) EXPECT_EQ(list.Cell(row, kColLastState), "");
  EXPECT_TRUE(view.ControlsEnabled());
  EXPECT_FALSE(run.Running());
}

TEST_F(QueryRunRelayTest, FailedRequestWhenNoRelayAnswers) {
  RunAgainstRelay({}, "", "2");  // a folder with relay.cfg for a server we then stop
  relay->Stop();
  QueryRun run(list, inputs, view, GetSystemClock(),
               [this](const std::string& code, const std::string& number) {
                 return client->QueryTracking(code, number);
               });
  list.ReplaceAll(RowsForNumbers("SIM-SIGNED-1\r\nSIM-SIGNED-2\r\n"));
  ASSERT_TRUE(run.Start("2"));
  run.Wait();
  EXPECT_EQ(run.Counters().Failed, 2);
  EXPECT_EQ(list.Cell(0, kColLastState), G("查询失败"));
  EXPECT_EQ(view.Status(kFailurePart), G("失败:2"));
}

}  // namespace
}  // namespace zentrova
