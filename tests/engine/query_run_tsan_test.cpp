#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/query_run.h"
#include "foundation/clock.h"
#include "support/digests.h"
#include "support/query_steps.h"
#include "support/recording_run_view.h"

namespace zentrova {
namespace {

using testing::G;
using testing::Parcel;

// Many short rows on many workers while the "UI thread" ticks the caption,
// edits the inputs and reads the counters; every row ends counted once, judged
// on the finishing thread the workers hand their answers to, or on the workers
// themselves when `startThread` cannot start it.
void CheckConcurrentRows(ThreadStarter startThread) {
  TextTable list(ResultColumnTitles());
  RunInputsStore inputs;
  inputs.SetCourier("yt", G("圆通速递"));
  testing::RecordingRunView view;
  FakeClock clock;
  std::atomic<int> calls{0};
  QueryExchange exchange = [&](const std::string&, const std::string& number) {
    ++calls;
    std::this_thread::yield();
    // Refused for its key: failed, and counted apart by the run from whichever thread judges it.
    if (number.back() == '0') return std::string(kErrorKeyText);
    return number.back() % 3 == 0 ? std::string(kRequestFailedText)
                                  : Parcel(number.back() % 3 == 1 ? G("已签收") : G("运输中"));
  };
  RowRun run(list, view, clock,
             testing::QueryStepAnswering(inputs, exchange, std::move(startThread)));
  std::string numbers;
  int failing = 0, refused = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string number = "N" + std::to_string(i);
    numbers += number + "\r\n";
    if (number.back() % 3 == 0) ++failing;  // '0' among them
    if (number.back() == '0') ++refused;
  }
  for (int round = 0; round < 2; ++round) {
    list.ReplaceAll(RowsForNumbers(numbers));
    ASSERT_TRUE(run.Start("8"));
    std::atomic<bool> stop{false};
    std::thread ui([&] {
      int i = 0;
      while (!stop) {
        run.TickElapsed();
        inputs.SetRemarkRules(std::to_string(++i) + "----x");
        (void)run.WorkAs<QueryStep>().Counters();
        (void)run.FailedRows(RowFailure::kKeyRefused);
        (void)run.Running();
        list.TakeChanges();
      }
    });
    run.Wait();
    stop = true;
    ui.join();
    const RunCounters c = run.WorkAs<QueryStep>().Counters();
    EXPECT_EQ(c.Queried, 300);
    EXPECT_EQ(c.Failed + c.Signed + c.NotSigned, 300);
    EXPECT_EQ(c.Failed, failing);
    EXPECT_EQ(run.FailedRows(RowFailure::kKeyRefused), refused);
    EXPECT_LE(run.PeakActiveWorkers(), 8);
  }
  EXPECT_EQ(calls.load(), 600);
}

TEST(QueryRunThreads, ConcurrentRowsJudgedOnTheirWorkersStayConsistent) { CheckConcurrentRows(testing::NoThread); }
TEST(QueryRunThreads, ConcurrentRowsJudgedApartStayConsistent) { CheckConcurrentRows({}); }

}  // namespace
}  // namespace zentrova
