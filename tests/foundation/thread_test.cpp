#include "foundation/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zentrova {
namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;

TEST(StartThread, RunsTheRoutineWithItsArgumentOnAnotherThread) {
  std::mutex mutex;
  std::condition_variable done;
  int seen = -1;
  std::thread::id ranOn;
  ASSERT_TRUE(StartThread(
      [&](int argument) {
        std::lock_guard lock(mutex);
        seen = argument;
        ranOn = std::this_thread::get_id();
        done.notify_one();
      },
      42));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return seen != -1; }));
  EXPECT_EQ(seen, 42);
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(StartThread, RefusesAnEmptyRoutine) { EXPECT_FALSE(StartThread(nullptr, 0)); }

class PumpTest : public ::testing::Test {
 protected:
  void TearDown() override { InstallMessagePump(nullptr); }
};

TEST_F(PumpTest, OffThePumpThreadItIsAPlainSleep) {
  const auto start = steady_clock::now();
  SleepPumpingMessages(20000);
  EXPECT_GE(steady_clock::now() - start, microseconds(20000));
  SleepPumpingMessages(0);
  SleepPumpingMessages(-5);
}

TEST_F(PumpTest, OnThePumpThreadTheWaitGoesThroughThePump) {
  std::vector<microseconds> calls;
  InstallMessagePump([&](microseconds duration) { calls.push_back(duration); });
  const auto start = steady_clock::now();
  SleepPumpingMessages(100000);
  // The pump returned at once; the wait still lasted its whole time.
  EXPECT_GE(steady_clock::now() - start, microseconds(100000));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], microseconds(100000));

  // Another thread's wait does not touch this thread's pump.
  std::thread other([] { SleepPumpingMessages(1000); });
  other.join();
  EXPECT_EQ(calls.size(), 1u);

  InstallMessagePump(nullptr);
  SleepPumpingMessages(1000);
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace zentrova
