// The runs against relay-sim while the reply budget (foundation/http_client.h) is short: every
// road that reads reply bodies finishes, each row judged as usual, and a stop ends workers that
// wait for room.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "engine/subscription_run.h"
#include "foundation/clock.h"
#include "foundation/http_client.h"
#include "relay_sim_fixture.h"
#include "reply_budget_of_size.h"
#include "support/digests.h"
#include "support/recording_run_view.h"

namespace zentrova {
namespace {

using namespace std::chrono_literals;
using test_support::RelaySimOptions;
using test_support::RelaySimProcess;
using testing::G;
using test::ReplyBudgetOfSize;

std::string Numbers(int count, const std::string& prefix) {
  std::string text;
  for (int i = 0; i < count; ++i) text += prefix + std::to_string(1000 + i) + "\r\n";
  return text;
}

// A relay-sim and the query run as the program makes it against it, its judging also noting
// whether each answer still held its room in the budget when it was judged.
struct QueryRunAgainstRelay {
  explicit QueryRunAgainstRelay(RelaySimOptions options = {}) : relay(options), client(relay.folder()) {
    inputs.SetCourier("yuantong", G("圆通速递"));
  }
  std::unique_ptr<RowRun> MakeRun(const std::string& numbers) {
    list.ReplaceAll(RowsForNumbers(numbers));
    return std::make_unique<RowRun>(
        list, view, GetSystemClock(),
        std::make_unique<QueryStep>(
            inputs,
            [this](const std::string& code, const std::string& number) { return client.ExchangeSearch(code, number); },
            [this](std::string answer) {
              if (HttpReplyBudget().InUse() < answer.size()) ++judgedWithoutRoom;
              return RelayClient::JudgeSearchAnswer(answer);
            }));
  }

  RelaySimProcess relay;
  const RelayClient client;
  TextTable list{ResultColumnTitles()};
  RunInputsStore inputs;
  testing::RecordingRunView view;
  std::atomic<int> judgedWithoutRoom{0};
};

// Short answers (judged by the run's finishing thread) and long ones (judged on their workers),
// each larger than the whole budget: they are read one at a time beyond it, every row is judged
// as usual, and an answer keeps its room until it has been judged.
TEST(ReplyBudgetRuns, AQueryRunWithAnswersLargerThanTheBudgetJudgesEveryRow) {
  struct Case {
    const char* what;
    size_t replyBytes;  // 0: as relay-sim makes them, a few hundred bytes
    size_t budget;
  };
  for (const Case& c : {Case{"short answers", 0, 1}, Case{"long answers", 200 * 1024, 64 * 1024}}) {
    SCOPED_TRACE(c.what);
    const ReplyBudgetOfSize budget(c.budget);
    RelaySimOptions options;
    options.reply_bytes = c.replyBytes;
    QueryRunAgainstRelay q(options);
    ASSERT_TRUE(q.relay.ok()) << q.relay.error();
    {
      const std::unique_ptr<RowRun> run = q.MakeRun(Numbers(12, "SIM-SIGNED-") + Numbers(12, "SIM-TRANSIT-"));
      ASSERT_TRUE(run->Start("8"));
      run->Wait();
      const RunCounters counters = run->WorkAs<QueryStep>().Counters();
      EXPECT_EQ(counters.Signed, 12);
      EXPECT_EQ(counters.NotSigned, 12);
      EXPECT_EQ(counters.Failed, 0);
    }
    for (size_t row = 0; row < q.list.RowCount(); ++row) {
      const std::string number = q.list.Cell(row, kColNumber);
      EXPECT_EQ(q.list.Cell(row, kColLastState), number.rfind("SIM-SIGNED", 0) == 0 ? G("已签收") : G("未签收"))
          << number;
    }
    EXPECT_EQ(q.judgedWithoutRoom.load(), 0);
    // The bodies took their room, beyond the budget by one answer at most (a short one is read
    // into a body of up to 64 KiB kept from the thread's last).
    const size_t largest = std::max<size_t>(c.replyBytes, 64 * 1024);
    EXPECT_GT(HttpReplyBudget().Peak(), c.budget);
    EXPECT_LE(HttpReplyBudget().Peak(), c.budget + largest);
    EXPECT_EQ(HttpReplyBudget().InUse(), 0u);
  }
}

// Workers whose answers wait for room end at once when the run is stopped; their rows stay as
// they were.
TEST(ReplyBudgetRuns, AStopEndsWorkersWaitingForRoom) {
  QueryRunAgainstRelay q;
  ASSERT_TRUE(q.relay.ok()) << q.relay.error();
  const std::unique_ptr<RowRun> run = q.MakeRun(Numbers(8, "SIM-SIGNED-"));
  // Held past the budget: every answer waits for room.
  StreamBudget::Share past = HttpReplyBudget().Open();
  ASSERT_TRUE(past.GrowTo(HttpReplyBudget().total() + 1));
  ASSERT_TRUE(run->Start("4"));
  const bool waiting = HttpReplyBudget().WaitForWaiting(4, 30s);
  run->Stop();
  auto ended = std::async(std::launch::async, [&run] { run->Wait(); });
  const bool endedAtOnce = ended.wait_for(30s) == std::future_status::ready;
  past.Release();  // lets workers that did not stop end, so that the test ends either way
  ended.wait();
  ASSERT_TRUE(waiting) << "the workers' answers did not wait for room";
  EXPECT_TRUE(endedAtOnce) << "the run went on waiting for room after the stop";
  for (size_t row = 0; row < q.list.RowCount(); ++row) EXPECT_EQ(q.list.Cell(row, kColLastState), "");
  EXPECT_TRUE(q.view.ControlsEnabled());
  EXPECT_EQ(HttpReplyBudget().InUse(), 0u);
}

// The subscription run's replies, each larger than a budget of one byte, are read one at a time
// and every row is subscribed.
TEST(ReplyBudgetRuns, ASubscriptionRunWithRepliesLargerThanTheBudgetSubscribesEveryRow) {
  const ReplyBudgetOfSize budget(1);
  RelaySimProcess relay;
  ASSERT_TRUE(relay.ok()) << relay.error();
  const RelayClient client(relay.folder());
  TextTable list(SubscriptionColumnTitles());
  SubscriptionInputsStore inputs;
  inputs.SetCourier("yuantong", G("圆通速递"));
  testing::RecordingRunView view;
  FakeClock clock{{2026, 12, 12, 20, 1, 2}, 5000};
  RowRun run(list, view, clock,
             std::make_unique<SubscriptionStep>(
                 inputs,
                 [&client](const std::string& code, const std::string& number) {
                   return client.PushSubscription(code, number);
                 },
                 relay.folder()));
  list.ReplaceAll(SubscriptionRowsForNumbers(Numbers(16, "YT")));
  ASSERT_TRUE(run.Start("8"));
  run.Wait();
  EXPECT_EQ(run.WorkAs<SubscriptionStep>().Processed(), 16);
  EXPECT_EQ(run.WorkAs<SubscriptionStep>().Failures(), 0);
  for (size_t row = 0; row < list.RowCount(); ++row) EXPECT_EQ(list.Cell(row, kSubColStatus), G("订阅成功"));
  EXPECT_GT(HttpReplyBudget().Peak(), 1u);
  EXPECT_EQ(HttpReplyBudget().InUse(), 0u);
}

}  // namespace
}  // namespace zentrova
