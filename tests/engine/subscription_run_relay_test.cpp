// The subscription run against the local relay server (relay-sim on 127.0.0.1).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/relay_client.h"
#include "engine/subscription_run.h"
#include "foundation/clock.h"
#include "foundation/file_io.h"
#include "relay_sim_fixture.h"
#include "support/digests.h"
#include "support/recording_run_view.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;
using test_support::RelaySimOptions;
using test_support::RelaySimProcess;
using testing::G;

class SubscriptionRunRelayTest : public ::testing::Test {
 protected:
  SubscriptionRunRelayTest() : list(SubscriptionColumnTitles()) {
    inputs.SetCourier("yuantong", G("圆通速递"));
  }

  // Starts relay-sim; the run's program folder is the fixture's folder (relay.cfg, dingyue).
  void StartRelay(RelaySimOptions options = {}) {
    relay = std::make_unique<RelaySimProcess>(options);
    ASSERT_TRUE(relay->ok()) << relay->error();
    client = std::make_unique<RelayClient>(relay->folder());
    ASSERT_EQ(client->Problem(), "");
    run = std::make_unique<RowRun>(list, view, clock,
                                   std::make_unique<SubscriptionStep>(
                                       inputs,
                                       [this](const std::string& code, const std::string& number) {
                                         return client->PushSubscription(code, number);
                                       },
                                       relay->folder()));
  }

  // `causes` (UTF-8): what the closing text adds after its thanks.
  void RunRows(std::vector<TextTable::Row> rows, const std::string& threads, const char* causes = "") {
    list.ReplaceAll(std::move(rows));
    ASSERT_TRUE(run->Start(threads));
    run->Wait();
    EXPECT_EQ(run->WorkAs<SubscriptionStep>().Processed(), static_cast<int>(list.RowCount()));
    EXPECT_TRUE(view.ControlsEnabled());
    EXPECT_EQ(view.Status(kMessagePart), G("本次线程订阅完毕，本次共订阅 ") + std::to_string(list.RowCount()) +
                                             G(" 个，谢谢使用！") + G(causes));
  }

  std::string Status(size_t row) const { return list.Cell(row, kSubColStatus); }

  TextTable list;
  SubscriptionInputsStore inputs;
  testing::RecordingRunView view;
  FakeClock clock{{2026, 12, 12, 20, 1, 2}, 5000};
  std::unique_ptr<RelaySimProcess> relay;
  std::unique_ptr<RelayClient> client;
  std::unique_ptr<RowRun> run;  // last: ends before what it uses
};

TEST_F(SubscriptionRunRelayTest, StatusesOfTheRelaysAnswers) {
  StartRelay();
  inputs.SetSearchListName(G("圆通速递"));
  RunRows(SubscriptionRowsForNumbers("YT9001\r\nSIM-PUSHREFUSED-1\r\nSIM-DROP-1\r\nSIM-500-1\r\n\r\n"), "8");
  const struct {
    const char* number;
    const char* status;  // UTF-8
  } first[] = {
      {"YT9001", "订阅成功"},        // "true"
      {"SIM-PUSHREFUSED-1", "订阅失败"},  // neither "true" nor "已推送"
      {"SIM-DROP-1", "订阅失败"},    // the connection ends before the body
      {"SIM-500-1", "订阅失败"},     // HTTP 500
      {"", "订阅失败"},              // an empty number, sent as it stands
  };
  for (size_t row = 0; row < std::size(first); ++row) {
    SCOPED_TRACE(first[row].number);
    EXPECT_EQ(list.Cell(row, kSubColNumber), first[row].number);
    EXPECT_EQ(Status(row), G(first[row].status));
    EXPECT_EQ(list.Cell(row, kSubColTime), "2026-12-12 20:01:02");
    EXPECT_EQ(list.Cell(row, kSubColCompany), G("圆通速递"));
  }
  EXPECT_EQ(run->WorkAs<SubscriptionStep>().Failures(), 4);
  EXPECT_EQ(view.Status(kFailurePart), G("失败:4"));
  const auto stats = relay->Stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->requests.at("push"), 5);
  EXPECT_EQ(stats->faults.at("drop"), 1);
  EXPECT_EQ(stats->faults.at("http500"), 1);
  const std::string firstRecord = run->WorkAs<SubscriptionStep>().RecordFileName();
  EXPECT_EQ(firstRecord, "2026年12月12日 20时01分02秒 圆通速递.txt");
  EXPECT_EQ(ReadWholeFile(relay->folder() / "dingyue" / firstRecord),
            "YT9001\r\nSIM-PUSHREFUSED-1\r\nSIM-DROP-1\r\nSIM-500-1\r\n\r\n");

  // "重新订阅": the same numbers in the same order, the taken one now already subscribed.
  ASSERT_TRUE(relay->ResetStats());
  inputs.SetSearchListName("");
  RunRows(SubscriptionRowsForResubscribe(list), "1");
  EXPECT_EQ(Status(0), G("重复订阅"));
  for (size_t row = 1; row < 5; ++row) EXPECT_EQ(Status(row), G("订阅失败"));
  EXPECT_EQ(run->WorkAs<SubscriptionStep>().Failures(), 5);
  EXPECT_EQ(relay->Stats()->numbers,
            (std::vector<std::string>{"YT9001", "SIM-PUSHREFUSED-1", "SIM-DROP-1", "SIM-500-1", ""}));
  // Same second, no search-list selection: a record of its own, the first one kept.
  EXPECT_EQ(run->WorkAs<SubscriptionStep>().RecordFileName(), "2026年12月12日 20时01分02秒 .txt");
  EXPECT_EQ(ReadWholeFile(relay->folder() / "dingyue" / run->WorkAs<SubscriptionStep>().RecordFileName()),
            "YT9001\r\nSIM-PUSHREFUSED-1\r\nSIM-DROP-1\r\nSIM-500-1\r\n\r\n");
  EXPECT_TRUE(fs::exists(relay->folder() / "dingyue" / firstRecord));
}

// A wrong access key in relay.cfg: every answered row is a failure as any other, and the closing
// text says how many the relay refused for their key, apart from a request that failed otherwise;
// "重新订阅" counts afresh.
TEST_F(SubscriptionRunRelayTest, RefusedSignatureIsAFailureTheClosingTextCounts) {
  StartRelay();
  ASSERT_TRUE(relay->WriteRelayConfig("1234567890123456"));
  client = std::make_unique<RelayClient>(relay->folder());
  RunRows(SubscriptionRowsForNumbers("YT1\r\nSIM-500-1\r\nYT2\r\n"), "2",
          "其中 2 个因访问密钥被拒绝而订阅失败！");
  for (size_t row = 0; row < 3; ++row) EXPECT_EQ(Status(row), G("订阅失败")) << row;
  EXPECT_EQ(run->WorkAs<SubscriptionStep>().Failures(), 3);
  EXPECT_EQ(view.Status(kFailurePart), G("失败:3"));
  EXPECT_EQ(run->FailedRows(RowFailure::kKeyRefused), 2);
  EXPECT_EQ(relay->Stats()->refused_signatures, 2);

  RunRows(SubscriptionRowsForResubscribe(list), "1", "其中 2 个因访问密钥被拒绝而订阅失败！");
  EXPECT_EQ(run->FailedRows(RowFailure::kKeyRefused), 2);

  // The right key again: the relay takes them and the closing text names no key.
  ASSERT_TRUE(relay->WriteRelayConfig(relay->key()));
  client = std::make_unique<RelayClient>(relay->folder());
  RunRows(SubscriptionRowsForResubscribe(list), "2");
  EXPECT_EQ(Status(0), G("订阅成功"));
  EXPECT_EQ(run->FailedRows(RowFailure::kKeyRefused), 0);
}

TEST_F(SubscriptionRunRelayTest, RowsThatCouldNotReachTheRelayAreSaidOnceWithTheirCount) {
  StartRelay();
  relay->Stop();
  list.ReplaceAll(SubscriptionRowsForNumbers("YT1\r\nYT2\r\nYT3\r\n"));
  ASSERT_TRUE(run->Start("2"));
  run->Wait();
  EXPECT_EQ(run->WorkAs<SubscriptionStep>().Failures(), 3);
  EXPECT_EQ(run->FailedRows(RowFailure::kUnreachable), 3);
  EXPECT_EQ(Status(0), G("订阅失败"));
  EXPECT_EQ(view.Status(kMessagePart),
            G("本次线程订阅完毕，本次共订阅 3 个，谢谢使用！其中 3 个因无法连接服务器而订阅失败！"));
  // The next run that reaches its relay says nothing of the kind.
  StartRelay();
  RunRows(SubscriptionRowsForNumbers("YT4\r\n"), "2");
  EXPECT_EQ(run->FailedRows(RowFailure::kUnreachable), 0);
}

TEST_F(SubscriptionRunRelayTest, AtMostTheLimitInFlightAndEveryRowWrittenOnce) {
  RelaySimOptions options;
  options.hold = true;  // answers wait until two requests are out together
  StartRelay(options);
  std::atomic<int> writes{0};
  list.SetChangeCallback([&] { ++writes; });
  const std::string numbers = "A1\r\nA2\r\nA3\r\nA4\r\nA5\r\n";
  list.ReplaceAll(SubscriptionRowsForNumbers(numbers));
  writes = 0;
  ASSERT_TRUE(run->Start("2"));
  std::string why;
  EXPECT_TRUE(relay->WaitForInFlight(2, &why)) << why;
  EXPECT_TRUE(relay->Release());
  run->Wait();
  EXPECT_EQ(writes.load(), 5);
  const auto stats = relay->Stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->peak_in_flight, 2);
  // Each number once; two workers' requests may reach the relay in either order.
  std::vector<std::string> arrived = stats->numbers;
  std::sort(arrived.begin(), arrived.end());
  EXPECT_EQ(arrived, (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5"}));
  EXPECT_EQ(run->PeakActiveWorkers(), 2);
  for (size_t row = 0; row < 5; ++row) {
    EXPECT_EQ(Status(row), G("订阅成功"));
    EXPECT_EQ(list.Cell(row, kSubColTime), "2026-12-12 20:01:02");
  }
  EXPECT_EQ(run->WorkAs<SubscriptionStep>().Failures(), 0);
  EXPECT_EQ(view.Status(kFailurePart), G("订阅失败记录"));
}

TEST_F(SubscriptionRunRelayTest, StopTakesNoFurtherRowAndAbandonsTheRequestsInFlight) {
  // The relay holds every answer: both first requests stay in flight until the run has stopped.
  RelaySimOptions options;
  options.hold = true;
  StartRelay(options);
  std::string numbers;
  for (int i = 0; i < 40; ++i) numbers += "S" + std::to_string(i) + "\r\n";
  list.ReplaceAll(SubscriptionRowsForNumbers(numbers));
  ASSERT_TRUE(run->Start("2"));
  std::string why;
  ASSERT_TRUE(relay->WaitForInFlight(2, &why)) << why;
  run->Stop();
  // Wait() returns with the answers still held: the run let go of its requests instead of waiting.
  run->Wait();
  ASSERT_TRUE(relay->Release());
  // The two rows in flight when the run stopped, in whichever order they arrived.
  std::vector<std::string> sent = relay->Stats()->numbers;
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"S0", "S1"}));
  for (size_t row = 0; row < list.RowCount(); ++row) EXPECT_EQ(Status(row), "");
  EXPECT_TRUE(view.ControlsEnabled());
}

}  // namespace
}  // namespace zentrova
