// The query run against the local relay server (relay-sim on 127.0.0.1).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "foundation/clock.h"
#include "relay_sim_fixture.h"
#include "support/digests.h"
#include "support/query_steps.h"
#include "support/recording_run_view.h"

namespace zentrova {
namespace {

using test_support::RelaySimOptions;
using test_support::RelaySimProcess;
using testing::G;

// Threads of a run wait at it until the test opens it (or 60 s have passed, so that a failed test
// ends); the test waits until so many have arrived.
class Gate {
 public:
  void Arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
  }
  bool WaitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return arrived_ >= count; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

// Opens the gates when the test ends, however it ends, so that its run can end too.
struct OpenOnExit {
  std::vector<Gate*> gates;
  ~OpenOnExit() {
    for (Gate* gate : gates) gate->Open();
  }
};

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
    RowRun run(list, view, GetSystemClock(), MakeStep());
    list.ReplaceAll(RowsForNumbers(numbers));
    ASSERT_TRUE(run.Start(threads));
    if (whileRunning) whileRunning();
    run.Wait();
    counters = run.WorkAs<QueryStep>().Counters();
    limit = run.ThreadLimit();
    unreachable = run.FailedRows(RowFailure::kUnreachable);
    EXPECT_EQ(counters.Failed + counters.Signed + counters.NotSigned,
              static_cast<int>(list.RowCount()));
    EXPECT_TRUE(view.ControlsEnabled());
    EXPECT_EQ(view.Label(kTotalLabel),
              G("本次查询总计:") + std::to_string(list.RowCount()) + G(" 个"));
  }

  // The step as the program makes it: the exchange on the workers, the judging on the finishing
  // thread that `startThread` starts (none when it fails: the workers judge).
  std::unique_ptr<QueryStep> MakeStep(ThreadStarter startThread = {}, AnswerJudge judge = &RelayClient::JudgeSearchAnswer) {
    return std::make_unique<QueryStep>(
        inputs, [this](const std::string& code, const std::string& number) { return client->ExchangeSearch(code, number); },
        std::move(judge), std::move(startThread));
  }

  // The step as the program makes it, but the request of a "SIM-TRANSIT-" number first waits at
  // `later`: the rows before those are answered at once, and the relay may then hold these.
  std::unique_ptr<QueryStep> MakeStepWaitingAt(Gate& later, AnswerJudge judge = &RelayClient::JudgeSearchAnswer) {
    return std::make_unique<QueryStep>(
        inputs,
        [this, &later](const std::string& code, const std::string& number) {
          if (number.starts_with("SIM-TRANSIT-")) later.Arrive();
          return client->ExchangeSearch(code, number);
        },
        std::move(judge));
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
  int32_t unreachable = 0;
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
  // Of the faults only a stall (no answer within the exchange's time-out) is
  // a relay that could not be reached; a dropped connection or a 500 reached it.
  const int64_t stalls = stats->faults.count("stall") ? stats->faults.at("stall") : 0;
  EXPECT_EQ(unreachable, stalls);
  const std::string closing = G("本次线程查询完毕，本次共查询 200 个，谢谢使用！");
  EXPECT_EQ(view.Status(kMessagePart),
            stalls == 0 ? closing
                        : closing + G("其中 ") + std::to_string(stalls) + G(" 个因无法连接服务器而查询失败！"));
}

TEST_F(QueryRunRelayTest, StopTakesNoFurtherRowAndAbandonsTheRequestsInFlight) {
  // The relay holds every answer: both first requests stay in flight until the run has stopped.
  RelaySimOptions options;
  options.hold = true;
  relay = std::make_unique<RelaySimProcess>(options);
  ASSERT_TRUE(relay->ok()) << relay->error();
  client = std::make_unique<RelayClient>(relay->folder());
  RowRun run(list, view, GetSystemClock(), MakeStep());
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

// The road while the run goes: the first rows are answered at once, and the workers then take the
// last two, whose requests wait at a gate until the relay holds every answer. The rows answered
// are written, counted and shown while the run waits for the others.
TEST_F(QueryRunRelayTest, RowsAnsweredEarlyAreWrittenCountedAndShownWhileTheRunGoes) {
  relay = std::make_unique<RelaySimProcess>();
  ASSERT_TRUE(relay->ok()) << relay->error();
  client = std::make_unique<RelayClient>(relay->folder());
  Gate later;
  RowRun run(list, view, GetSystemClock(), MakeStepWaitingAt(later));
  const OpenOnExit opens{{&later}};
  list.ReplaceAll(RowsForNumbers(Numbers(2, "SIM-SIGNED-") + Numbers(2, "SIM-TRANSIT-")));
  ASSERT_TRUE(run.Start("2"));
  ASSERT_TRUE(later.WaitForArrivals(2)) << "the workers never took the last rows";
  ASSERT_TRUE(relay->HoldAll());
  later.Open();
  std::string why;
  ASSERT_TRUE(relay->WaitForInFlight(2, &why)) << why;

  ASSERT_TRUE(view.WaitUntil([&] { return view.ProgressPosition() == 2 && view.Label(kSignedLabel) == G("已签收:2 个"); }))
      << "the rows answered were not shown while the run went on";
  EXPECT_TRUE(run.Running());
  for (size_t row = 0; row < 2; ++row) EXPECT_EQ(list.Cell(row, kColLastState), G("已签收")) << row;
  for (size_t row = 2; row < 4; ++row) EXPECT_EQ(list.Cell(row, kColLastState), "") << row;
  const RunCounters going = run.WorkAs<QueryStep>().Counters();
  EXPECT_EQ(going.Signed, 2);
  EXPECT_EQ(going.NotSigned + going.Failed, 0);
  EXPECT_TRUE(view.Status(kMessagePart).starts_with(G("本次导入4个，正在查询第 "))) << view.Status(kMessagePart);
  EXPECT_EQ(view.Label(kNotSignedLabel), G("未签收:0 个"));
  EXPECT_EQ(view.Label(kTotalLabel), G("本次查询总计:正在查询 个"));
  EXPECT_FALSE(view.ControlsEnabled());

  ASSERT_TRUE(relay->Release());
  run.Wait();
  const RunCounters c = run.WorkAs<QueryStep>().Counters();
  EXPECT_EQ(c.Signed, 2);
  EXPECT_EQ(c.NotSigned, 2);
  EXPECT_EQ(view.Status(kMessagePart), G("本次线程查询完毕，本次共查询 4 个，谢谢使用！"));
}

// A stop while answers wait for the finishing thread: its judging of the first answer is held, the
// other answers wait behind it, and the workers' last requests are held by the relay. The run
// abandons those requests, does not wait for their answers, and writes, counts and shows every
// answered row exactly once.
TEST_F(QueryRunRelayTest, AStopWhileAnswersWaitWritesEveryAnsweredRowOnceAndEndsWithoutTheRest) {
  relay = std::make_unique<RelaySimProcess>();
  ASSERT_TRUE(relay->ok()) << relay->error();
  client = std::make_unique<RelayClient>(relay->folder());
  Gate later, judging;
  std::atomic<bool> firstJudging{true};
  std::atomic<int> judged{0};
  RowRun run(list, view, GetSystemClock(), MakeStepWaitingAt(later, [&](std::string answer) {
               if (firstJudging.exchange(false)) judging.Arrive();
               ++judged;
               return RelayClient::JudgeSearchAnswer(answer);
             }));
  const OpenOnExit opens{{&later, &judging}};
  list.ReplaceAll(RowsForNumbers(Numbers(3, "SIM-SIGNED-") + Numbers(3, "SIM-TRANSIT-")));
  ASSERT_TRUE(run.Start("3"));
  // Each worker has handed its first answer over before it takes its second row.
  ASSERT_TRUE(later.WaitForArrivals(3)) << "the workers never took the last rows";
  ASSERT_TRUE(judging.WaitForArrivals(1)) << "no answer reached the finishing thread while the run went on";
  ASSERT_TRUE(relay->HoldAll());
  later.Open();
  std::string why;
  ASSERT_TRUE(relay->WaitForInFlight(3, &why)) << why;

  run.Stop();
  judging.Open();
  // Wait() returns with the relay still holding the last answers: the run let go of them.
  run.Wait();
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(judged.load(), 3);
  for (size_t row = 0; row < 3; ++row) EXPECT_EQ(list.Cell(row, kColLastState), G("已签收")) << row;
  for (size_t row = 3; row < 6; ++row) EXPECT_EQ(list.Cell(row, kColLastState), "") << row;
  const RunCounters c = run.WorkAs<QueryStep>().Counters();
  EXPECT_EQ(c.Signed, 3);
  EXPECT_EQ(c.NotSigned + c.Failed, 0);
  EXPECT_EQ(view.LabelHistory(kSignedLabel),
            (std::vector<std::string>{G("已签收:0 个"), G("已签收:1 个"), G("已签收:2 个"), G("已签收:3 个")}));
  EXPECT_EQ(view.ProgressPositions(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(view.Status(kMessagePart), G("本次线程查询完毕，本次共查询 6 个，谢谢使用！"));
  EXPECT_TRUE(view.ControlsEnabled());
  ASSERT_TRUE(relay->Release());
}

TEST_F(QueryRunRelayTest, FailedRequestWhenNoRelayAnswers) {
  RunAgainstRelay({}, "", "2");  // a folder with relay.cfg for a server we then stop
  relay->Stop();
  RowRun run(list, view, GetSystemClock(), MakeStep());
  list.ReplaceAll(RowsForNumbers("SIM-SIGNED-1\r\nSIM-SIGNED-2\r\n"));
  ASSERT_TRUE(run.Start("2"));
  run.Wait();
  EXPECT_EQ(run.WorkAs<QueryStep>().Counters().Failed, 2);
  EXPECT_EQ(list.Cell(0, kColLastState), G("查询失败"));
  EXPECT_EQ(view.Status(kFailurePart), G("失败:2"));
  // The closing text says why, once, with the count.
  EXPECT_EQ(run.FailedRows(RowFailure::kUnreachable), 2);
  EXPECT_EQ(view.Status(kMessagePart),
            G("本次线程查询完毕，本次共查询 2 个，谢谢使用！其中 2 个因无法连接服务器而查询失败！"));
}

// A wrong access key in relay.cfg: the relay refuses every signature. The rows show "暂未推送" as
// the relay's "Error-Key" always showed, and the closing text says how many were refused for their
// key, apart from a request that failed otherwise; on the re-query road too, counted afresh, whether
// the finishing thread or the workers judge. With the right key a number truly not pushed yet shows the same cells and
// the closing text says nothing of a key.
TEST_F(QueryRunRelayTest, RowsTheRelayRefusedForTheirKeyAreSaidInTheClosingText) {
  const struct {
    const char* judgedOn;
    ThreadStarter startThread;
  } forms[] = {{"the finishing thread", {}}, {"the workers", testing::NoThread}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.judgedOn);
    relay = std::make_unique<RelaySimProcess>();
    ASSERT_TRUE(relay->ok()) << relay->error();
    ASSERT_TRUE(relay->WriteRelayConfig("1234567890123456"));
    client = std::make_unique<RelayClient>(relay->folder());
    ASSERT_EQ(client->Problem(), "");
    RowRun run(list, view, GetSystemClock(), MakeStep(form.startThread));
    list.ReplaceAll(RowsForNumbers("SIM-SIGNED-1\r\nSIM-NOTPUSHED-1\r\nSIM-500-1\r\n"));
    const struct {
      const char* road;
      bool rightKey;
      const char* states[3];  // UTF-8, by row
      const char* closing;    // UTF-8
    } runs[] = {
        {"查询", false, {"暂未推送", "暂未推送", "查询失败"},
         "本次线程查询完毕，本次共查询 3 个，谢谢使用！其中 2 个因访问密钥被拒绝而查询失败！"},
        {"重新查询", false, {"暂未推送", "暂未推送", "查询失败"},
         "本次线程查询完毕，本次共查询 3 个，谢谢使用！其中 2 个因访问密钥被拒绝而查询失败！"},
        {"重新查询 with the right key", true, {"已签收", "暂未推送", "查询失败"},
         "本次线程查询完毕，本次共查询 3 个，谢谢使用！"},
    };
    for (const auto& r : runs) {
      SCOPED_TRACE(r.road);
      if (r.rightKey) {
        ASSERT_TRUE(relay->WriteRelayConfig(relay->key()));
        client = std::make_unique<RelayClient>(relay->folder());
      }
      if (&r != runs) list.ReplaceAll(RowsForRequery(list));
      ASSERT_TRUE(run.Start("2"));
      run.Wait();
      for (size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(list.Cell(row, kColLastState), G(r.states[row])) << row;
        EXPECT_EQ(list.Cell(row, kColRemark), G("无")) << row;
      }
      EXPECT_EQ(run.FailedRows(RowFailure::kKeyRefused), r.rightKey ? 0 : 2);
      EXPECT_EQ(run.FailedRows(RowFailure::kUnreachable), 0);
      EXPECT_EQ(run.WorkAs<QueryStep>().Counters().Failed, r.rightKey ? 2 : 3);
      EXPECT_EQ(view.Status(kFailurePart), G(r.rightKey ? "失败:2" : "失败:3"));
      EXPECT_EQ(view.Status(kMessagePart), G(r.closing));
    }
    EXPECT_EQ(relay->Stats()->refused_signatures, 4);
  }
}

}  // namespace
}  // namespace zentrova
