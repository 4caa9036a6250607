/*
 * Checks that SleepPumpingMessages is a plain sleep on a thread with no message pump installed.
 * With a pump installed, the test checks that the wait is handed to that pump once, for the full
 * duration, and still lasts that long. Only the installing thread's waits reach the pump, and
 * installing nullptr removes it.
 */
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

class PumpTest : public ::testing::Test {
 protected:
  // Clears any pump installed by a test, so the next test on this thread starts with plain sleeps.
  void TearDown() override { InstallMessagePump(nullptr); }
};

TEST_F(PumpTest, OffThePumpThreadItIsAPlainSleep) {
  const auto start = steady_clock::now();
  SleepPumpingMessages(20000);
  EXPECT_GE(steady_clock::now() - start, microseconds(20000));
  // Zero and negative durations must simply return.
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
  // With the pump cleared, the lambda capturing calls is no longer invoked, so the count stays at
  // one.
  SleepPumpingMessages(1000);
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace zentrova
