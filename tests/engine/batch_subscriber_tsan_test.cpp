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
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --out;
    ++ran;
    return numbers;
  });
  std::atomic<int> done{0};
  int started = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    if (subscriber.Start("C", "N", [&](const std::string&) { ++done; })) ++started;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (done.load() < started && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(started, 1);
  EXPECT_EQ(done.load(), started);
  EXPECT_EQ(ran.load(), started);
  EXPECT_EQ(mostOut.load(), 1);
}

}  // namespace
}  // namespace zentrova
