/*
 * Checks under concurrency that the subscription run keeps its rows, counters and inputs
 * consistent, and that stopping runs from another thread ends them cleanly. Each test builds a
 * RowRun around a SubscriptionStep (and, in the second, a QueryStep too) with a lambda exchange,
 * fills the table, starts the run and then races it. The first test races it against a thread that
 * ticks, edits inputs and reads counters. The second races it against a stopper thread. Answers
 * are gated by a counter and a shared future, so the stop falls at a fixed point of the run
 * whatever the machine speed. Each test writes into a per-process temp folder and removes it at
 * the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "engine/query_run.h"
#include "engine/relay_protocol.h"
#include "engine/subscription_run.h"
#include "foundation/clock.h"
#include "support/digests.h"
#include "support/query_steps.h"
#include "support/recording_run_view.h"

namespace zentrova {
namespace {

using testing::G;

// NumberLines starts at 0 here, so Numbers(3) is "N0\r\nN1\r\nN2\r\n".
std::string Numbers(int count) { return testing::NumberLines(count, "N", 0); }

// Many workers at once while the "UI thread" ticks the caption, changes the
// courier and reads the counters; every row ends written once and counted.
TEST(SubscriptionRunThreads, ConcurrentRowsCountersAndInputsStayConsistent) {
  TextTable list(SubscriptionColumnTitles());
  SubscriptionInputsStore inputs;
  testing::RecordingRunView view;
  FakeClock clock;
  std::atomic<int> calls{0};
  // The process id keeps parallel test processes from sharing a record folder.
  const auto folder = std::filesystem::temp_directory_path() / ("zentrova-sub-tsan-" + std::to_string(::getpid()));
  {
    // The exchange answers by the last digit's character code. Digits '0' to '9' have codes 48 to
    // 57, so odd digits give kSubscribedText. Of N0 to N63, 32 numbers end in an odd digit and 32
    // in an even one, which is where the Failures() count of 32 comes from.
    RowRun run(list, view, clock, std::make_unique<SubscriptionStep>(inputs, [&](const std::string&, const std::string& number) {
      ++calls;
      return std::string(number.back() % 2 ? kSubscribedText : kAlreadySubscribedText);
    }, folder));
    list.ReplaceAll(SubscriptionRowsForNumbers(Numbers(64)));
    // The worker count "32" is the bound that PeakActiveWorkers is checked against below.
    ASSERT_TRUE(run.Start("32"));
    std::atomic<bool> done{false};
    // Every call in this loop touches state the workers also use, so any unsynchronised access
    // shows up as a race while the run is going.
    std::thread ui([&] {
      int i = 0;
      while (!done) {
        run.TickElapsed();
        inputs.SetCourier("c" + std::to_string(++i), "name");
        inputs.SetSearchListName(std::to_string(i));
        (void)run.WorkAs<SubscriptionStep>().Failures();
        (void)run.WorkAs<SubscriptionStep>().Processed();
        (void)run.Running();
        // Draining the table's changes here competes with the workers' cell writes.
        list.TakeChanges();
        std::this_thread::yield();
      }
    });
    // done is set only after Wait, so the UI thread keeps racing for the whole run. Its join comes
    // before any counter is read.
    run.Wait();
    done = true;
    ui.join();
    EXPECT_EQ(run.WorkAs<SubscriptionStep>().Processed(), 64);
    EXPECT_EQ(run.WorkAs<SubscriptionStep>().Failures(), 32);
    EXPECT_LE(run.PeakActiveWorkers(), 32);
    // A non-empty status cell in every row shows each of the 64 rows was written.
    for (size_t row = 0; row < list.RowCount(); ++row) EXPECT_FALSE(list.Cell(row, kSubColStatus).empty());
    EXPECT_TRUE(run.WorkAs<SubscriptionStep>().RecordWritten());
  }
  // Read after the run's scope has closed, so no worker can still be calling. 64 means no number
  // was asked twice.
  EXPECT_EQ(calls.load(), 64);
  std::error_code ec;
  // The error_code overload keeps a missing folder from throwing.
  std::filesystem::remove_all(folder, ec);
}

// A stop from another thread while workers wait, send and write; the runs end
// and a destroyed run leaves no thread behind.
TEST(RunStopThreads, StopRacesWithWorkersOfBothRuns) {
  // Three rounds stop after 0, 40 and 80 answered subscriptions respectively.
  for (int round = 0; round < 3; ++round) {
    TextTable results(ResultColumnTitles());
    TextTable subscriptions(SubscriptionColumnTitles());
    RunInputsStore queryInputs;
    SubscriptionInputsStore subscriptionInputs;
    testing::RecordingRunView queryView;
    testing::RecordingRunView subscriptionView;
    FakeClock clock;
    const auto folder =
        std::filesystem::temp_directory_path() / ("zentrova-stop-tsan-" + std::to_string(::getpid()));
    // The query run gets 2000 rows, so it is still busy when the stop comes.
    RowRun query(results, queryView, clock, testing::QueryStepAnswering(queryInputs, [](const std::string&, const std::string&) {
      std::this_thread::yield();
      return testing::Parcel(G("运输中"));
    }));
    // The stop comes after 0, 40 or 80 subscriptions were answered: requests
    // past that count wait until the stop was asked for, so the run is
    // still going when it comes, however fast the machine.
    const int answeredBeforeStop = 40 * round;
    std::atomic<int> calls{0};
    std::promise<void> reached;
    std::promise<void> stopAsked;
    std::shared_future<void> stopped = stopAsked.get_future().share();
    RowRun subscribe(subscriptions, subscriptionView, clock,
                     std::make_unique<SubscriptionStep>(
                         subscriptionInputs,
                         [&](const std::string&, const std::string&) {
                           // For example, in round 1 calls 1 to 40 answer at once. Call 41 signals
                           // reached and waits, as do all later calls. The equality holds for one
                           // call only, so set_value runs once.
                           const int call = ++calls;
                           if (call == answeredBeforeStop + 1) reached.set_value();
                           // The 30 s limit lets held calls return even if the stop is never asked
                           // for.
                           if (call > answeredBeforeStop) stopped.wait_for(std::chrono::seconds(30));
                           return std::string(kSubscribedText);
                         },
                         folder));
    results.ReplaceAll(RowsForNumbers(Numbers(2000)));
    subscriptions.ReplaceAll(SubscriptionRowsForNumbers(Numbers(200)));
    ASSERT_TRUE(query.Start("16"));
    ASSERT_TRUE(subscribe.Start("16"));
    // The outcome is kept in a bool rather than asserted, so the stop and the release still happen
    // and no worker is left waiting.
    const bool atStopPoint = reached.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The stopper is joined before stopAsked is set, so both Stop calls have been made before any
    // held request returns.
    std::thread stopper([&] {
      query.Stop();
      subscribe.Stop();
    });
    stopper.join();
    stopAsked.set_value();
    EXPECT_TRUE(atStopPoint) << "the subscription run did not reach request " << answeredBeforeStop + 1
                             << " within 30 s";
    query.Wait();
    subscribe.Wait();
    EXPECT_FALSE(query.Running());
    EXPECT_FALSE(subscribe.Running());
    // Fewer than 200 processed shows the stop cut the run short.
    EXPECT_LT(subscribe.WorkAs<SubscriptionStep>().Processed(), 200);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
}

}  // namespace
}  // namespace zentrova
