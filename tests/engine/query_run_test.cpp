/*
 * Tests RowRun driving a QueryStep over a TextTable of tracking numbers. A fake relay answers each
 * number by its first letter, and RecordingRunView keeps the history of every label, status part,
 * progress position and control state the run sets. Each test fills the table, starts the run with
 * its thread count as text, and waits for it before reading counters, cells and view histories.
 * JudgingQueryRunTest splits the exchange from the judging of its answer, to check which thread
 * judges each answer. The last tests check how rows are built from pasted numbers and for a
 * requery.
 */
#include "engine/query_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <system_error>

#include "foundation/clock.h"
#include "support/digests.h"
#include "support/fake_relay.h"
#include "support/query_steps.h"
#include "support/recording_run_view.h"

namespace zentrova {
namespace {

using testing::FakeRelay;
using testing::G;
using testing::NoThread;
using testing::Parcel;
using testing::QueryStepAnswering;
using testing::RecordingRunView;

// Numbers starting with "S" are signed, "F" fail, "E" get Error-Key, others are under way.
std::string Answer(const std::string& number) {
  // rfind with position 0 looks only at the start, so this is a prefix test: the first matching
  // letter wins, and an empty number falls through to the under-way parcel.
  if (number.rfind("S", 0) == 0) return Parcel(G("已签收"));
  if (number.rfind("F", 0) == 0) return kRequestFailedText;
  // These rows end in the Failed counter with the F rows. The shared test below gets 25 failed
  // from 15 "F" and 10 "E", but these rows show their own state text and are also counted by
  // FailedRows(kKeyRefused).
  if (number.rfind("E", 0) == 0) return "Error-Key";
  return Parcel(G("运输中"));
}

// As the order test shows, Numbers(30) gives the lines N1 to N30 in that order.
std::string Numbers(int count, const std::string& prefix = "N") { return testing::NumberLines(count, prefix); }

class QueryRunTest : public ::testing::Test {
 protected:
  QueryRunTest() : list(ResultColumnTitles()), relay(Answer) {
    inputs.SetCourier("yt", G("圆通速递"));
  }

  // The exchange lambda captures this so that every run of the fixture goes through the shared
  // relay and its record of numbers and codes. An empty starter leaves thread creation to RowRun.
  std::unique_ptr<RowRun> MakeRun(ThreadStarter starter = {}) {
    return std::make_unique<RowRun>(
        list, view, clock,
        QueryStepAnswering(inputs,
                           [this](const std::string& code, const std::string& number) { return relay(code, number); }),
        std::move(starter));
  }
  static RunCounters Counters(const RowRun& run) { return run.WorkAs<QueryStep>().Counters(); }

  // ReplaceAll swaps the whole table, so this must come before Start, and a second Fill gives a
  // later run fresh rows without earlier results.
  void Fill(std::string_view numbers) { list.ReplaceAll(RowsForNumbers(numbers)); }

  // Rules set while the first row's request is held reach both rows: each row reads the inputs
  // after its reply came.
  void CheckRemarkRulesReadAfterTheReply(RowRun& run) {
    // Holding every reply keeps the first request open, so the rules can change between its
    // sending and its reply.
    relay.HoldAll();
    Fill(Numbers(2, "S"));
    ASSERT_TRUE(run.Start("1"));
    // With a limit of 1 only the first row's request is in flight, and the second row has not been
    // sent yet.
    ASSERT_TRUE(relay.WaitForInFlight(1));
    inputs.SetRemarkRules(G("签收----已完成"));
    relay.Release();
    run.Wait();
    // Both rows carry the new rule's remark, which shows the inputs were not captured at Start.
    EXPECT_EQ(list.Cell(0, kColRemark), G("已完成"));
    EXPECT_EQ(list.Cell(1, kColRemark), G("已完成"));
  }

  // Runs to the end and checks what every finished run must show.
  void RunToEnd(RowRun& run, const std::string& threads) {
    ASSERT_TRUE(run.Start(threads));
    run.Wait();
    // Every row lands in exactly one of Failed, Signed and NotSigned, and each row is queried
    // once.
    const RunCounters c = Counters(run);
    const int rows = static_cast<int>(list.RowCount());
    EXPECT_EQ(c.Failed + c.Signed + c.NotSigned, rows);
    EXPECT_EQ(c.Queried, rows);
    EXPECT_TRUE(view.ControlsEnabled());
    EXPECT_FALSE(view.ProgressVisible());
    EXPECT_FALSE(view.TimerRunning());
    // The rows the relay refused for their key ("E") are said apart.
    int refused = 0;
    // starts_with gives a bool, which adds as 0 or 1.
    for (size_t row = 0; row < list.RowCount(); ++row) refused += list.Cell(row, kColNumber).starts_with("E");
    EXPECT_EQ(run.FailedRows(RowFailure::kKeyRefused), refused);
    // The sentence about key refusals is appended only when at least one row was refused, so a run
    // with none ends at the thank-you text.
    EXPECT_EQ(view.Status(kMessagePart),
              G("本次线程查询完毕，本次共查询 ") + std::to_string(rows) + G(" 个，谢谢使用！") +
                  (refused ? G("其中 ") + std::to_string(refused) + G(" 个因访问密钥被拒绝而查询失败！") : ""));
    EXPECT_EQ(view.Label(kTotalLabel), G("本次查询总计:") + std::to_string(rows) + G(" 个"));
    EXPECT_EQ(run.ElapsedMs(), 0);
    EXPECT_FALSE(run.Running());
  }

  TextTable list;
  RunInputsStore inputs;
  RecordingRunView view;
  // The clock stays fixed, so every row's query time cell shows this same instant.
  FakeClock clock{{2016, 8, 3, 12, 0, 0}, 1000};
  FakeRelay relay;
};

TEST_F(QueryRunTest, RequestsInFlightReachButNeverPassTheLimit) {
  for (int limit : {1, 4}) {
    SCOPED_TRACE(limit);
    // Each limit gets its own relay, so its peak count starts from zero.
    FakeRelay counting(Answer);
    // Requests are held until `limit` are in flight, so the test proves the limit is reached, not
    // only that it is never passed.
    counting.HoldUntilInFlight(limit);
    RowRun run(list, view, clock,
               QueryStepAnswering(inputs, [&](const std::string& code, const std::string& number) {
                 return counting(code, number);
               }));
    // Four rows per allowed thread leave every worker more than one row.
    Fill(Numbers(4 * limit));
    RunToEnd(run, std::to_string(limit));
    EXPECT_EQ(counting.Peak(), limit);
    EXPECT_EQ(run.PeakActiveWorkers(), limit);
    EXPECT_EQ(run.ThreadLimit(), limit);
  }
}

TEST_F(QueryRunTest, LimitOneQueriesInListOrder) {
  auto run = MakeRun();
  Fill(Numbers(30));
  RunToEnd(*run, "1");
  std::vector<std::string> expected;
  for (int i = 1; i <= 30; ++i) expected.push_back("N" + std::to_string(i));
  // With one thread the relay sees N1 to N30 in list order.
  EXPECT_EQ(relay.Numbers(), expected);
}

TEST_F(QueryRunTest, EveryRowIsQueriedOnceAndWrittenByItsClass) {
  auto run = MakeRun();
  // 20 + 15 + 10 + 25 gives 70 rows.
  Fill(Numbers(20, "S") + Numbers(15, "F") + Numbers(10, "E") + Numbers(25, "N"));
  RunToEnd(*run, "8");
  const RunCounters c = Counters(*run);
  EXPECT_EQ(c.Signed, 20);
  EXPECT_EQ(c.Failed, 25);
  EXPECT_EQ(c.NotSigned, 25);
  EXPECT_EQ(c.Registered, 0);
  const auto numbers = relay.Numbers();
  EXPECT_EQ(numbers.size(), 70u);
  // 70 distinct numbers out of 70 calls means no row was queried twice.
  EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), 70u);
  for (const std::string& code : relay.Codes()) EXPECT_EQ(code, "yt");
  for (size_t row = 0; row < list.RowCount(); ++row) {
    const std::string number = list.Cell(row, kColNumber);
    const std::string state = list.Cell(row, kColLastState);
    // Serials are 1-based row positions.
    EXPECT_EQ(list.Cell(row, kColSerial), std::to_string(row + 1));
    EXPECT_EQ(list.Cell(row, kColQueryTime), "2016-08-03 12:00:00");
    switch (number[0]) {
      case 'S': EXPECT_EQ(state, G("已签收")) << number; break;
      case 'F': EXPECT_EQ(state, G("查询失败")) << number; break;
      case 'E': EXPECT_EQ(state, G("暂未推送")) << number; break;
      default: EXPECT_EQ(state, G("未签收")) << number; break;
    }
    EXPECT_EQ(list.Cell(row, kColRemark), G("无"));
  }
  EXPECT_EQ(view.Label(kSignedLabel), G("已签收:20 个"));
  EXPECT_EQ(view.Label(kNotSignedLabel), G("未签收:25 个"));
  EXPECT_EQ(view.Label(kFailedLabel), G("查询失败:25 个"));
  EXPECT_EQ(view.Label(kRegisteredLabel), G("登记疑难件:0 个"));
  EXPECT_EQ(view.Status(kFailurePart), G("失败:25"));
  EXPECT_EQ(view.ProgressMaximum(), 70);
  EXPECT_EQ(view.ProgressPosition(), 70);
  // Labels never go back to a smaller count.
  const auto signedTexts = view.LabelHistory(kSignedLabel);
  ASSERT_EQ(signedTexts.size(), 21u);
  for (int n = 0; n <= 20; ++n) {
    EXPECT_EQ(signedTexts[n], G("已签收:") + std::to_string(n) + G(" 个"));
  }
  // The controls are disabled at start and enabled once at the end, and the timer runs only
  // between the two.
  EXPECT_EQ(view.ControlsHistory(), (std::vector<bool>{false, true}));
  EXPECT_EQ(view.TimerHistory(), (std::vector<bool>{true, false}));
}

TEST_F(QueryRunTest, RegisterRemarksCountOnTop) {
  inputs.SetRegisterChoice(kRegisterOnChoice);
  // Each registered entry names its number between percent signs. The table below holds S1, S2, N1
  // and N2, so S1 (row 0) and N2 (row 3) get remarks and S2 keeps the default.
  inputs.SetRegisterText(G("%S1%2016-08-06[S1]：【破损】[S1]\r\n%N2%2016-08-06[N2]：【退回】[N2]\r\n"));
  auto run = MakeRun();
  Fill(Numbers(2, "S") + Numbers(2, "N"));
  RunToEnd(*run, "2");
  // Registered rows are counted on top of their signed or not-signed class.
  EXPECT_EQ(Counters(*run).Registered, 2);
  EXPECT_EQ(view.Label(kRegisteredLabel), G("登记疑难件:2 个"));
  EXPECT_EQ(list.Cell(0, kColRemark), G("[破损]"));
  EXPECT_EQ(list.Cell(1, kColRemark), G("无"));
  EXPECT_EQ(list.Cell(3, kColRemark), G("[退回]"));
}

TEST_F(QueryRunTest, ProgressTextOfEachFinishingRow) {
  auto run = MakeRun();
  Fill(Numbers(10));
  RunToEnd(*run, "1");
  const auto texts = view.StatusHistory(kMessagePart);
  // Row 3's text says 7 are left (10 − 3), so each text is written as its row finishes.
  ASSERT_EQ(texts.size(), 11u);  // one per row, then the closing text
  EXPECT_EQ(texts[2], G("本次导入10个，正在查询第 3个，单号：N3剩余： 7 个，请勿操作！"));
  // Eleven positions: the starting 0, then one per finished row.
  EXPECT_EQ(view.ProgressPositions(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(QueryRunTest, EmptyRunEndsAtOnceWithItsClosingTexts) {
  // Nothing is filled, so the fixture's table is empty and the run has no rows.
  auto run = MakeRun();
  RunToEnd(*run, "2");
  EXPECT_TRUE(relay.Numbers().empty());
  EXPECT_EQ(view.Status(kMessagePart), G("本次线程查询完毕，本次共查询 0 个，谢谢使用！"));
  EXPECT_EQ(view.Label(kTotalLabel), G("本次查询总计:0 个"));
  // With no failures the failure part shows its default text rather than a count.
  EXPECT_EQ(view.Status(kFailurePart), G("查询失败记录"));
  EXPECT_EQ(view.Label(kFailedLabel), G("查询失败:0 个"));
}

TEST_F(QueryRunTest, SecondRunResetsCountersAndLabels) {
  auto run = MakeRun();
  Fill(Numbers(3, "F") + Numbers(2, "S"));
  RunToEnd(*run, "2");
  EXPECT_EQ(Counters(*run).Failed, 3);
  // The second run has one not-signed row, and every counter and label must drop back from the
  // first run's values.
  Fill(Numbers(1, "N"));
  RunToEnd(*run, "2");
  const RunCounters c = Counters(*run);
  EXPECT_EQ(c.Failed, 0);
  EXPECT_EQ(c.Signed, 0);
  EXPECT_EQ(c.NotSigned, 1);
  EXPECT_EQ(view.Label(kFailedLabel), G("查询失败:0 个"));
  EXPECT_EQ(view.Label(kSignedLabel), G("已签收:0 个"));
  EXPECT_EQ(view.Status(kFailurePart), G("查询失败记录"));
  EXPECT_EQ(view.ProgressPosition(), 1);
}

TEST_F(QueryRunTest, ARunStartsNoMoreThreadsThanItsLimit) {
  std::atomic<int> starts{0};
  // The starter counts every thread the run asks for.
  auto run = MakeRun([&](std::function<void()> body) {
    ++starts;
    return std::thread(std::move(body));
  });
  Fill(Numbers(200));
  RunToEnd(*run, "4");
  // 200 rows on at most 4 threads means workers take row after row rather than one thread per row.
  EXPECT_LE(starts.load(), 4);
  EXPECT_GE(starts.load(), 1);
}

TEST_F(QueryRunTest, EveryThreadFailingStillEndsTheRun) {
  // Every thread start throws, as when the system has no thread to give.
  auto run = MakeRun([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  Fill(Numbers(4));
  RunToEnd(*run, "2");
  // With no worker able to start, the run still ends, and all 4 rows are counted as failed.
  EXPECT_EQ(Counters(*run).Failed, 4);
}

TEST_F(QueryRunTest, QueryThatThrowsIsAFailedRow) {
  auto run = std::make_unique<RowRun>(
      list, view, clock, QueryStepAnswering(inputs, [](const std::string&, const std::string& number) -> std::string {
        // Only N2's exchange throws, so only row 1 fails.
        if (number == "N2") throw std::runtime_error("boom");
        return Answer(number);
      }));
  Fill(Numbers(3));
  RunToEnd(*run, "1");
  EXPECT_EQ(Counters(*run).Failed, 1);
  EXPECT_EQ(list.Cell(1, kColLastState), G("查询失败"));
}

TEST_F(QueryRunTest, WorkersReadTheInputsAfreshForEveryRow) {
  auto run = MakeRun();
  CheckRemarkRulesReadAfterTheReply(*run);
}

// The exchange and the judging apart, as the relay's are: a worker's exchange gives the answer,
// which the step's finishing thread judges (or the worker, with `startThread` failing). Here the
// answer is the fake relay's result between "<" and ">", which the judge takes off; a number
// starting with "L" gets an answer longer than kJudgedApartLimit, "T" the answer "<!>" the judge
// throws on, "X" an exchange that throws.
class JudgingQueryRunTest : public QueryRunTest {
 protected:
  // The QueryStep here gets separate exchange and judge functions, both recording the id of the
  // thread that runs them.
  std::unique_ptr<RowRun> MakeJudgingRun(ThreadStarter startThread = {}) {
    return std::make_unique<RowRun>(
        list, view, clock,
        std::make_unique<QueryStep>(
            inputs,
            [this](const std::string& code, const std::string& number) -> std::string {
              {
                // Workers run concurrently, so the id sets are written under the lock.
                std::lock_guard lock(threadsLock);
                exchangeThreads.insert(std::this_thread::get_id());
              }
              if (number.rfind("X", 0) == 0) throw std::runtime_error("no exchange");
              if (number.rfind("T", 0) == 0) return "<!>";
              std::string answer = "<" + relay(code, number) + ">";
              // The spaces make the answer at least kJudgedApartLimit + 2 long, which puts L
              // answers over the limit.
              if (number.rfind("L", 0) == 0) answer.insert(1, QueryStep::kJudgedApartLimit, ' ');
              return answer;
            },
            [this](std::string answer) -> std::string {
              // Same threshold as QueryStep's, so the id goes to the set matching where the run
              // should judge it.
              const bool long_ = answer.size() > QueryStep::kJudgedApartLimit;
              {
                std::lock_guard lock(threadsLock);
                (long_ ? longJudgeThreads : judgeThreads).insert(std::this_thread::get_id());
              }
              if (answer.size() < 2 || answer.front() != '<' || answer.back() != '>') return "not an answer";
              if (answer == "<!>") throw std::runtime_error("no judgement");
              // Skipping the padding keeps long and short answers judged alike. For "<  ab>" from
              // is 3 and the length is 6 − 1 − 3 = 2, giving "ab". For "<>" from is 1 and the
              // result is empty.
              const size_t from = answer.find_first_not_of(' ', 1);
              return answer.substr(from, answer.size() - 1 - from);
            },
            std::move(startThread)));
  }

  // The lock and the id sets are shared by every thread of a run and are read only after Wait.
  std::mutex threadsLock;
  std::set<std::thread::id> exchangeThreads, judgeThreads, longJudgeThreads;
};

// Judged on the finishing thread, the rows, counters and labels are those the workers give when
// they judge their own answers (no finishing thread could start).
TEST_F(JudgingQueryRunTest, RowsCountersAndTextsAsTheWorkersJudgingThemGive) {
  const std::string numbers = Numbers(20, "S") + Numbers(15, "F") + Numbers(10, "E") + Numbers(25, "N");
  Fill(numbers);
  // NoThread makes every answer judged on its worker. This first run's rows, counters and labels
  // are the reference.
  auto onWorkers = MakeJudgingRun(NoThread);
  RunToEnd(*onWorkers, "8");
  const std::vector<TextTable::Row> rows = list.Rows();
  const RunCounters expected = Counters(*onWorkers);
  const std::vector<std::string> labels{kFailedLabel, kSignedLabel, kNotSignedLabel, kRegisteredLabel, kTotalLabel};
  std::vector<std::string> labelTexts;
  for (const std::string& label : labels) labelTexts.push_back(view.Label(label));

  // The table is refilled so the second run starts from the same blank rows.
  Fill(numbers);
  // The default starter lets the finishing thread judge the short answers.
  auto apart = MakeJudgingRun();
  RunToEnd(*apart, "8");
  EXPECT_EQ(list.Rows(), rows);
  const RunCounters c = Counters(*apart);
  EXPECT_EQ(c.Signed, expected.Signed);
  EXPECT_EQ(c.Failed, expected.Failed);
  EXPECT_EQ(c.NotSigned, expected.NotSigned);
  EXPECT_EQ(c.Queried, expected.Queried);
  for (size_t k = 0; k < labels.size(); ++k) EXPECT_EQ(view.Label(labels[k]), labelTexts[k]) << k;
}

TEST_F(JudgingQueryRunTest, ShortAnswersAreJudgedTogetherApartFromTheWorkersAndLongOnesOnTheirWorker) {
  Fill(Numbers(30, "N") + Numbers(2, "L"));
  auto run = MakeJudgingRun();
  RunToEnd(*run, "4");
  EXPECT_EQ(Counters(*run).NotSigned, 32);
  std::lock_guard lock(threadsLock);
  // Exactly one thread judged the short answers, and it never ran an exchange.
  ASSERT_EQ(judgeThreads.size(), 1u);
  EXPECT_EQ(exchangeThreads.count(*judgeThreads.begin()), 0u);
  ASSERT_FALSE(longJudgeThreads.empty());
  // Each long answer was judged on a thread that ran an exchange.
  for (const std::thread::id& id : longJudgeThreads) EXPECT_EQ(exchangeThreads.count(id), 1u);
}

// Whatever the finishing thread's state, a throw fails its own row and no other.
TEST_F(JudgingQueryRunTest, AJudgingOrExchangeThatThrowsFailsItsRowOnly) {
  const struct {
    const char* judgedOn;
    ThreadStarter startThread;
  } cases[] = {{"the finishing thread", {}}, {"the workers", NoThread}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.judgedOn);
    // Rows 0–1 make the judge throw, rows 2–3 make the exchange throw, and rows 4–6 are signed.
    Fill(Numbers(2, "T") + Numbers(2, "X") + Numbers(3, "S"));
    auto run = MakeJudgingRun(c.startThread);
    RunToEnd(*run, "2");
    const RunCounters counters = Counters(*run);
    EXPECT_EQ(counters.Failed, 4);
    EXPECT_EQ(counters.Signed, 3);
    // Only the four throwing rows fail, whichever thread judged them.
    for (size_t row = 0; row < 4; ++row) EXPECT_EQ(list.Cell(row, kColLastState), G("查询失败")) << row;
  }
}

// A run whose finishing thread cannot start still judges every answer: each on its own worker.
TEST_F(JudgingQueryRunTest, WithoutAFinishingThreadEveryAnswerIsJudgedOnItsWorker) {
  Fill(Numbers(30, "N") + Numbers(2, "L"));
  auto run = MakeJudgingRun(NoThread);
  RunToEnd(*run, "4");
  EXPECT_EQ(Counters(*run).NotSigned, 32);
  std::lock_guard lock(threadsLock);
  ASSERT_FALSE(judgeThreads.empty());
  // Every judging thread also ran an exchange, so none was a separate finishing thread.
  for (const std::thread::id& id : judgeThreads) EXPECT_EQ(exchangeThreads.count(id), 1u);
  for (const std::thread::id& id : longJudgeThreads) EXPECT_EQ(exchangeThreads.count(id), 1u);
}

TEST_F(JudgingQueryRunTest, EveryRowIsWrittenBeforeTheClosingTextAndASecondRunCountsAfresh) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Fill(Numbers(40, "S"));
    // A new run each round starts its counters from zero, even though the table was filled with
    // the same numbers.
    auto run = MakeJudgingRun();
    RunToEnd(*run, "8");
    EXPECT_EQ(Counters(*run).Signed, 40);
    // No row's progress text comes after the closing text.
    const std::vector<std::string> texts = view.StatusHistory(kMessagePart);
    ASSERT_FALSE(texts.empty());
    // The closing text being last means no row finished after it.
    EXPECT_EQ(texts.back(), G("本次线程查询完毕，本次共查询 40 个，谢谢使用！"));
  }
}

TEST_F(JudgingQueryRunTest, TheJudgingReadsTheInputsAfterTheAnswerCame) {
  auto run = MakeJudgingRun();
  CheckRemarkRulesReadAfterTheReply(*run);
}

TEST(QueryRunRows, RowsForNumbers) {
  const struct {
    const char* numbers;
    std::vector<std::string> expected;
  } cases[] = {
      {"a\r\nb\r\nc", {"a", "b", "c"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {" a \r\n", {" a "}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numbers);
    const auto rows = RowsForNumbers(c.numbers);
    ASSERT_EQ(rows.size(), c.expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // Every row has the full column count, a 1-based serial, the default remark and an empty
      // query time.
      ASSERT_EQ(rows[i].size(), kResultColumnCount);
      EXPECT_EQ(rows[i][kColSerial], std::to_string(i + 1));
      EXPECT_EQ(rows[i][kColNumber], c.expected[i]);
      EXPECT_EQ(rows[i][kColRemark], G("无"));
      EXPECT_EQ(rows[i][kColQueryTime], "");
    }
  }
}

TEST(QueryRunRows, RequeryKeepsNumbersAndGivesEmptyNumbersTheirPositionOnly) {
  TextTable list(ResultColumnTitles());
  list.ReplaceAll(RowsForNumbers("a\r\n\r\nb"));
  // A stale state value must not carry into the requery rows.
  list.SetCellAt(0, kColState, "old");
  const auto rows = RowsForRequery(list);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][kColNumber], "a");
  EXPECT_EQ(rows[0][kColRemark], G("无"));
  EXPECT_EQ(rows[0][kColState], "");
  EXPECT_EQ(rows[1][kColSerial], "2");
  // An empty number keeps only its serial: even the remark is empty, not the default.
  EXPECT_EQ(rows[1][kColNumber], "");
  EXPECT_EQ(rows[1][kColRemark], "");
  EXPECT_EQ(rows[2][kColSerial], "3");
  EXPECT_EQ(rows[2][kColNumber], "b");
  TextTable empty(ResultColumnTitles());
  // An empty table gives no requery rows.
  EXPECT_TRUE(RowsForRequery(empty).empty());
}

}  // namespace
}  // namespace zentrova
