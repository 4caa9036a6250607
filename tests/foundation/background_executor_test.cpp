// The owned background executor: tasks run on its own threads, a task that
// waits does not hold up the next, and draining (as at shutdown) runs every
// task taken and joins every thread. Waits are on promises with deadlines.
#include "foundation/background_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace zentrova {
namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

TEST(BackgroundExecutor, RunsATaskOnAThreadOfItsOwn) {
  BackgroundExecutor executor;
  std::promise<std::thread::id> ranOn;
  auto seen = ranOn.get_future();
  ASSERT_TRUE(executor.Post([&] { ranOn.set_value(std::this_thread::get_id()); }));
  ASSERT_EQ(seen.wait_for(kDeadline), std::future_status::ready) << "the task never ran";
  EXPECT_NE(seen.get(), std::this_thread::get_id());
}

TEST(BackgroundExecutor, RefusesAnEmptyTaskAndAnyTaskOnceDrained) {
  BackgroundExecutor executor;
  EXPECT_FALSE(executor.Post(nullptr));
  executor.Drain();
  bool ran = false;
  EXPECT_FALSE(executor.Post([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

// A task waiting for the next one gets it: the next runs on another thread.
TEST(BackgroundExecutor, AWaitingTaskDoesNotHoldUpTheNext) {
  BackgroundExecutor executor;
  std::promise<void> second;
  auto secondRan = second.get_future();
  std::promise<bool> first;
  auto firstSaw = first.get_future();
  std::thread::id ranOn[3];
  ASSERT_TRUE(executor.Post([&] {
    ranOn[0] = std::this_thread::get_id();
    first.set_value(secondRan.wait_for(kDeadline) == std::future_status::ready);
  }));
  ASSERT_TRUE(executor.Post([&] {
    ranOn[1] = std::this_thread::get_id();
    second.set_value();
  }));
  ASSERT_EQ(firstSaw.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(firstSaw.get()) << "the second task waited for the first";
  EXPECT_NE(ranOn[0], ranOn[1]);
  // Idle threads take later tasks: no thread more for one more task.
  ASSERT_TRUE(executor.WaitIdleFor(kDeadline));
  std::promise<void> third;
  ASSERT_TRUE(executor.Post([&] {
    ranOn[2] = std::this_thread::get_id();
    third.set_value();
  }));
  ASSERT_EQ(third.get_future().wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(ranOn[2] == ranOn[0] || ranOn[2] == ranOn[1]) << "a third thread was started for the third task";
}

TEST(BackgroundExecutor, BusyUntilTheTaskAndWhatItHeldAreGone) {
  BackgroundExecutor executor;
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  auto held = std::make_shared<int>(7);
  ASSERT_TRUE(executor.Post([open, held] { open.wait(); }));
  EXPECT_TRUE(executor.Busy());
  EXPECT_FALSE(executor.WaitIdleFor(std::chrono::milliseconds(0)));
  gate.set_value();
  ASSERT_TRUE(executor.WaitIdleFor(kDeadline)) << "the task never ended";
  EXPECT_FALSE(executor.Busy());
  EXPECT_EQ(held.use_count(), 1) << "the task's captures outlived it";
}

// Shutdown: draining lets the running task end, runs every queued task, then
// joins; nothing runs after Drain() returns.
TEST(BackgroundExecutor, DrainRunsEveryTaskTakenAndJoinsEveryThread) {
  constexpr int kTasks = 50;
  std::atomic<int> ran{0};
  std::atomic<bool> firstEnded{false};
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  auto executor = std::make_unique<BackgroundExecutor>();
  ASSERT_TRUE(executor->Post([&, open] {
    open.wait();
    firstEnded = true;
  }));
  for (int i = 0; i < kTasks; ++i) ASSERT_TRUE(executor->Post([&] { ++ran; }));

  std::promise<void> drained;
  auto drainedNow = drained.get_future();
  std::thread shutdown([&] {
    executor->Drain();
    drained.set_value();
  });
  // Once draining has begun the executor takes nothing more; until then each
  // probe runs (one at a time, so no thread piles up).
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  int extra = 0;
  for (;;) {
    auto probe = std::make_shared<std::promise<void>>();
    auto probed = probe->get_future();
    if (!executor->Post([&ran, probe] {
          ++ran;
          probe->set_value();
        })) {
      break;
    }
    ++extra;
    ASSERT_EQ(probed.wait_for(kDeadline), std::future_status::ready);
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "draining never began";
  }
  EXPECT_NE(drainedNow.wait_for(std::chrono::milliseconds(0)), std::future_status::ready)
      << "drained while a task was still running";
  gate.set_value();
  ASSERT_EQ(drainedNow.wait_for(kDeadline), std::future_status::ready) << "the drain never ended";
  shutdown.join();
  EXPECT_TRUE(firstEnded);
  EXPECT_EQ(ran.load(), kTasks + extra);
  executor.reset();  // a second drain, by the destructor, finds nothing to do
}

}  // namespace
}  // namespace zentrova
