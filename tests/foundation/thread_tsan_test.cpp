#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "foundation/background_executor.h"
#include "foundation/clock.h"

namespace zentrova {
namespace {

// Background tasks that count themselves out under a lock, as the run
// dispatchers do, while the test moves a shared fake clock; then the
// executor drains as at shutdown.
TEST(ThreadTsan, BackgroundTasksAndASharedFakeClock) {
  constexpr int kWorkers = 8;
  FakeClock clock;
  std::mutex mutex;
  std::condition_variable allDone;
  int active = kWorkers;
  int argumentSum = 0;
  BackgroundExecutor executor;
  for (int i = 0; i < kWorkers; ++i) {
    ASSERT_TRUE(executor.Post([&, row = i] {
      for (int k = 0; k < 100; ++k) (void)FormatDateIso(clock.Now());
      std::lock_guard lock(mutex);
      argumentSum += row;
      if (--active == 0) allDone.notify_one();
    }));
  }
  for (int k = 0; k < 100; ++k) clock.AdvanceMilliseconds(250);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(allDone.wait_for(lock, std::chrono::seconds(30), [&] { return active == 0; }));
  }
  EXPECT_EQ(argumentSum, kWorkers * (kWorkers - 1) / 2);
  EXPECT_EQ(clock.SteadyMilliseconds(), 25000);
  executor.Drain();
}

}  // namespace
}  // namespace zentrova
