// BatchSubscriber under the thread sanitizer: one batch out at a time, a
// refused start while one is out, and the verdict after the batch counted out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/batch_subscription.h"

namespace zentrova {
namespace {

TEST(BatchSubscriber, RefusesASecondBatchWhileOneIsOut) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  std::vector<std::string> sent;
  BackgroundExecutor background;
  BatchSubscriber subscriber(background, [&](const std::string& code, const std::string& numbers) {
    std::unique_lock lock(mutex);
    sent.push_back(code + "|" + numbers);
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    return std::string("done:") + numbers;
  });

  std::promise<std::string> first;
  ASSERT_TRUE(subscriber.Start("C", "1\r\n2", [&](const std::string& m) { first.set_value(m); }));
  EXPECT_TRUE(subscriber.Busy());
  EXPECT_FALSE(subscriber.Start("C", "3", [](const std::string&) { ADD_FAILURE() << "second batch ran"; }));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !sent.empty(); }));
    release = true;
    changed.notify_all();
  }
  auto firstMessage = first.get_future();
  ASSERT_EQ(firstMessage.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(firstMessage.get(), "done:1\r\n2");
  EXPECT_FALSE(subscriber.Busy());

  std::promise<std::string> second;
  ASSERT_TRUE(subscriber.Start("C", "4", [&](const std::string& m) { second.set_value(m); }));
  auto secondMessage = second.get_future();
  ASSERT_EQ(secondMessage.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(secondMessage.get(), "done:4");
  std::lock_guard lock(mutex);
  EXPECT_EQ(sent, (std::vector<std::string>{"C|1\r\n2", "C|4"}));
}

TEST(BatchSubscriber, NeverTwoBatchesOutAtOnce) {
  std::atomic<int> out{0};
  std::atomic<int> mostOut{0};
  std::atomic<int> ran{0};
  BackgroundExecutor background;
  BatchSubscriber subscriber(background, [&](const std::string&, const std::string& numbers) {
    const int now = ++out;
    int seen = mostOut.load();
    while (now > seen && !mostOut.compare_exchange_weak(seen, now)) {
    }
    // Stays out a moment, so that starts asked meanwhile meet a batch out.
    for (int i = 0; i < 200; ++i) std::this_thread::yield();
    --out;
    ++ran;
    return numbers;
  });
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;
  // Starts are asked for until 20 batches went out: most meet one out and are refused. A refused
  // start yields, so that on a loaded machine the batch out gets the processor to end.
  constexpr int kBatches = 20;
  int started = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (started < kBatches && std::chrono::steady_clock::now() < deadline) {
    const bool took = subscriber.Start("C", "N", [&](const std::string&) {
      // Notified under the lock: the test may end, and its condition variable go, once it sees the count.
      std::lock_guard lock(mutex);
      ++done;
      finished.notify_all();
    });
    if (took) {
      ++started;
    } else {
      std::this_thread::yield();
    }
  }
  EXPECT_EQ(started, kBatches) << "fewer batches went out than asked for within 120 s";
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(finished.wait_for(lock, std::chrono::seconds(30), [&] { return done == started; }))
        << done << " of " << started << " batches finished within 30 s";
  }
  EXPECT_EQ(ran.load(), started);
  EXPECT_EQ(mostOut.load(), 1);
}

}  // namespace
}  // namespace zentrova
