// The run machinery every run kind shares, tested once over a fake work; the
// kinds' words come from their own steps, so each kind's refusal and texts are
// the ones its runs show.
#include "engine/row_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <chrono>
#include <memory>
#include <system_error>

#include "engine/query_run.h"
#include "engine/subscription_run.h"
#include "foundation/clock.h"
#include "support/digests.h"
#include "support/fake_relay.h"
#include "support/query_steps.h"
#include "support/recording_run_view.h"

namespace zentrova {
namespace {

using testing::FakeRelay;
using testing::G;
using testing::RecordingRunView;

enum FakeColumn : size_t { kFakeNumber = 0, kFakeAnswer = 1 };

// Asks the relay for every row's number and writes the answer beside it, with
// a progress text; a row no worker can take fails.
class FakeWork final : public RowWork {
 public:
  FakeWork(FakeRelay& relay, const RowWork& wordsOf)
      : relay_(relay), busyText_(wordsOf.BusyText()), verb_(wordsOf.Verb()) {}

  int Done() const {
    std::lock_guard lock(lock_);
    return done_;
  }
  int Failed() const {
    std::lock_guard lock(lock_);
    return failed_;
  }

  std::string BusyText() const override { return busyText_; }
  std::string Verb() const override { return verb_; }
  void BeginRun(RowRun&) override {
    std::lock_guard lock(lock_);
    done_ = failed_ = 0;
  }
  void WorkRow(RowRun& run, TextTable::RowId id) override {
    const std::string number = run.List().CellById(id, kFakeNumber);
    const std::string answer = relay_("yt", number);
    if (run.StopRequested()) return;
    run.List().SetCells(id, {{kFakeAnswer, answer}});
    // Rows that fail for a cause the closing text names, as a kind's work judges them.
    if (number.starts_with("KEY")) run.CountFailedRow(RowFailure::kKeyRefused);
    if (number.starts_with("NET")) run.CountFailedRow(RowFailure::kUnreachable);
    std::lock_guard lock(lock_);
    ++done_;
    run.View().SetStatusText(kMessagePart,
                             run.ProgressText(static_cast<int32_t>(run.List().RowCount()), done_, number));
  }
  void FailRowWithoutWorker(RowRun& run, TextTable::RowId id) override {
    run.List().SetCells(id, {{kFakeAnswer, "failed"}});
    std::lock_guard lock(lock_);
    ++done_;
    ++failed_;
  }
  void FinishRun(RowRun&) override {}

 private:
  FakeRelay& relay_;
  const std::string busyText_;
  const std::string verb_;
  mutable std::mutex lock_;
  int done_ = 0;
  int failed_ = 0;
};

// One run kind's words, taken from its own step.
struct Kind {
  const char* name;
  std::function<std::unique_ptr<RowWork>()> makeStep;
  const char* busyText;  // UTF-8, as the user reads it
  const char* verb;      // UTF-8
};

std::ostream& operator<<(std::ostream& out, const Kind& kind) { return out << kind.name; }

RunInputsStore queryInputs;
SubscriptionInputsStore subscriptionInputs;

const Kind kKinds[] = {
    {"query", [] { return testing::QueryStepAnswering(queryInputs, QueryExchange()); },
     "正在查询，请等本次查询完毕后再操作！", "查询"},
    {"subscription",
     [] { return std::make_unique<SubscriptionStep>(subscriptionInputs, PushFunction(), std::filesystem::path()); },
     "正在订阅，请等本次订阅完毕后再操作！", "订阅"},
};

class RowRunTest : public ::testing::TestWithParam<Kind> {
 protected:
  RowRunTest() : list({"number", "answer"}), relay([](const std::string& number) { return "A" + number; }) {}

  std::unique_ptr<RowRun> MakeRun(ThreadStarter starter = {}) {
    auto work = std::make_unique<FakeWork>(relay, *GetParam().makeStep());
    work_ = work.get();
    return std::make_unique<RowRun>(list, view, clock, std::move(work), std::move(starter));
  }

  void Fill(int count) {
    std::vector<TextTable::Row> rows;
    for (int i = 1; i <= count; ++i) rows.push_back({"N" + std::to_string(i), ""});
    list.ReplaceAll(std::move(rows));
  }

  // Runs to the end and checks what every finished run must show.
  void RunToEnd(RowRun& run, const std::string& threads) {
    ASSERT_TRUE(run.Start(threads));
    run.Wait();
    const int rows = static_cast<int>(list.RowCount());
    EXPECT_EQ(work_->Done(), rows);
    EXPECT_TRUE(view.ControlsEnabled());
    EXPECT_FALSE(view.ProgressVisible());
    EXPECT_FALSE(view.TimerRunning());
    EXPECT_EQ(view.Status(kMessagePart), G("本次线程") + G(GetParam().verb) + G("完毕，本次共") +
                                             G(GetParam().verb) + " " + std::to_string(rows) + G(" 个，谢谢使用！"));
    EXPECT_EQ(run.ElapsedMs(), 0);
    EXPECT_FALSE(run.Running());
  }

  TextTable list;
  RecordingRunView view;
  FakeClock clock{{2016, 8, 3, 12, 0, 0}, 1000};
  FakeRelay relay;
  FakeWork* work_ = nullptr;  // owned by the last run made
};

TEST_P(RowRunTest, StartDuringARunIsRefusedWithTheKindsText) {
  relay.HoldAll();
  auto run = MakeRun();
  Fill(3);
  ASSERT_TRUE(run->Start("2"));
  ASSERT_TRUE(relay.WaitForInFlight(2));
  EXPECT_TRUE(run->Running());
  EXPECT_FALSE(run->Start("2"));
  EXPECT_EQ(view.Status(kMessagePart), G(GetParam().busyText));
  relay.Release();
  run->Wait();
  EXPECT_EQ(relay.Numbers().size(), 3u);
  EXPECT_TRUE(run->Start("2"));
  run->Wait();
  EXPECT_EQ(relay.Numbers().size(), 6u);
}

TEST_P(RowRunTest, ProgressTextNamesTheKindsVerb) {
  auto run = MakeRun();
  Fill(10);
  RunToEnd(*run, "1");
  const auto texts = view.StatusHistory(kMessagePart);
  ASSERT_EQ(texts.size(), 11u);  // one per row, then the closing text
  EXPECT_EQ(texts[2], G("本次导入10个，正在") + G(GetParam().verb) + G("第 3个，单号：N3剩余： 7 个，请勿操作！"));
}

// Each cause with failed rows is said once, with its count and the kind's verb, in the order of
// the causes; the next run counts afresh.
TEST_P(RowRunTest, ClosingTextSaysTheCountOfEachCauseOfFailedRows) {
  auto run = MakeRun();
  list.ReplaceAll({{"KEY1", ""}, {"N2", ""}, {"NET3", ""}, {"KEY4", ""}});
  ASSERT_TRUE(run->Start("2"));
  run->Wait();
  const std::string verb = G(GetParam().verb);
  EXPECT_EQ(run->FailedRows(RowFailure::kKeyRefused), 2);
  EXPECT_EQ(run->FailedRows(RowFailure::kUnreachable), 1);
  EXPECT_EQ(view.Status(kMessagePart), G("本次线程") + verb + G("完毕，本次共") + verb + G(" 4 个，谢谢使用！其中 1 个因无法连接服务器而") +
                                           verb + G("失败！其中 2 个因访问密钥被拒绝而") + verb + G("失败！"));
  Fill(2);
  RunToEnd(*run, "2");
  EXPECT_EQ(run->FailedRows(RowFailure::kKeyRefused), 0);
  EXPECT_EQ(run->FailedRows(RowFailure::kUnreachable), 0);
}

TEST_P(RowRunTest, LimitBelowOneRunsAsTwo) {
  for (const char* text : {"0", "-3", "abc", ""}) {
    SCOPED_TRACE(text);
    relay.HoldUntilInFlight(2);  // the two rows go out together: both workers ran
    auto run = MakeRun();
    Fill(2);
    RunToEnd(*run, text);
    EXPECT_EQ(run->ThreadLimit(), 2);
    EXPECT_EQ(run->PeakActiveWorkers(), 2);
  }
  relay.Release();
  auto run = MakeRun();
  Fill(5);
  RunToEnd(*run, G("３"));  // the box's text is read by the text-to-integer rule
  EXPECT_EQ(run->ThreadLimit(), 3);
}

TEST_P(RowRunTest, ElapsedTimeFollowsTheSteadyClock) {
  relay.HoldAll();
  auto run = MakeRun();
  Fill(1);
  EXPECT_EQ(run->TickElapsed(), std::nullopt);
  ASSERT_TRUE(run->Start("1"));
  ASSERT_TRUE(relay.WaitForInFlight(1));
  clock.AdvanceMilliseconds(1250);
  EXPECT_EQ(run->TickElapsed(), 1250);
  EXPECT_EQ(run->ElapsedMs(), 1250);
  clock.AdvanceMilliseconds(100);
  EXPECT_EQ(run->TickElapsed(), 1350);
  relay.Release();
  run->Wait();
  EXPECT_EQ(run->ElapsedMs(), 0);
  EXPECT_EQ(run->TickElapsed(), std::nullopt);  // a late tick leaves the caption alone
  // The next run counts from 0 again.
  relay.HoldAll();
  ASSERT_TRUE(run->Start("1"));
  ASSERT_TRUE(relay.WaitForInFlight(1));
  clock.AdvanceMilliseconds(40);
  EXPECT_EQ(run->TickElapsed(), 40);
  relay.Release();
  run->Wait();
}

TEST_P(RowRunTest, RowsGoToTheWorkersThatStartedWhenAThreadCannotStart) {
  // Threads after the first cannot be started: their rows go to the first
  // worker, which takes every row in order; no row fails for want of a thread.
  for (const char* limit : {"2", "3"}) {
    SCOPED_TRACE(limit);
    // The relay holds the first row until the second start fails, so that the first worker cannot
    // be through every row before a second thread is asked for.
    std::atomic<int> starts{0};
    relay.HoldAll();
    auto run = MakeRun([&](std::function<void()> body) {
      if (++starts >= 2) {
        relay.Release();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      return std::thread(std::move(body));
    });
    const size_t before = relay.Numbers().size();
    Fill(9);
    RunToEnd(*run, limit);
    EXPECT_EQ(work_->Failed(), 0);
    EXPECT_EQ(list.Cell(1, kFakeAnswer), "AN2");
    std::vector<std::string> expected;
    for (int i = 1; i <= 9; ++i) expected.push_back("N" + std::to_string(i));
    const std::vector<std::string> numbers = relay.Numbers();
    // one worker: strictly in list order
    EXPECT_EQ(std::vector<std::string>(numbers.begin() + static_cast<std::ptrdiff_t>(before), numbers.end()),
              expected);
    EXPECT_EQ(run->PeakActiveWorkers(), 1);
    EXPECT_EQ(starts.load(), 2);
  }
}

TEST_P(RowRunTest, AWorkerGoesOnWithItsNextRowWhileAnotherThreadIsStillStarting) {
  // The second thread takes its time to start: meanwhile the first worker is done with its first
  // row and asks for the next one, which it must be given rather than wait for the start. The
  // relay holds the first row until the second start begins, so that the first worker cannot be
  // through every row before then.
  std::atomic<int> starts{0};
  std::atomic<bool> wentOn{false};
  const size_t before = relay.Numbers().size();
  relay.HoldAll();
  auto run = MakeRun([&](std::function<void()> body) {
    if (++starts == 2) {
      relay.Release();
      wentOn = relay.WaitForRequests(before + 2, std::chrono::seconds(10));
    }
    return std::thread(std::move(body));
  });
  Fill(4);
  RunToEnd(*run, "2");
  EXPECT_TRUE(wentOn.load()) << "the first worker waited for the second thread to start";
  EXPECT_EQ(work_->Failed(), 0);
  for (size_t row = 0; row < 4; ++row) EXPECT_EQ(list.Cell(row, kFakeAnswer), "AN" + std::to_string(row + 1));
}

TEST_P(RowRunTest, DestroyingARunThatIsGoingStopsItFirst) {
  relay.HoldAll();
  auto run = MakeRun();
  Fill(3);
  ASSERT_TRUE(run->Start("2"));
  ASSERT_TRUE(relay.WaitForInFlight(2));
  relay.Release();
  run.reset();  // the run's threads end before its work goes
  EXPECT_LE(relay.Numbers().size(), 3u);
  EXPECT_TRUE(view.ControlsEnabled());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RowRunTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(RowRunWork, TheRunHoldsItsWorkByKind) {
  RunInputsStore inputs;
  TextTable list({"number"});
  RecordingRunView view;
  RowRun run(list, view, GetSystemClock(), testing::QueryStepAnswering(inputs, QueryExchange()));
  EXPECT_EQ(run.WorkAs<QueryStep>().Counters().Queried, 0);
  EXPECT_THROW(run.WorkAs<SubscriptionStep>(), std::bad_cast);
}

}  // namespace
}  // namespace zentrova
