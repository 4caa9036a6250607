#include "foundation/stream_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace zentrova {
namespace {

using namespace std::chrono_literals;

// Growing and giving back, one thread: the steps and what the budget holds after each.
TEST(StreamBudget, SharesGrowAndGiveBack) {
  struct Step {
    const char* what;
    int share;     // which of the two shares grows (0 or 1), or -1 to release share 0
    size_t bytes;  // what it grows to
    size_t inUse;  // what the budget holds afterwards
  };
  const Step steps[] = {
      {"a share grows within the budget", 0, 40, 40},
      {"growing to less than it holds takes nothing", 0, 10, 40},
      {"another share grows beside it", 1, 60, 100},
      {"one with no room while none is past the budget goes past it", 0, 150, 210},
      {"the share past the budget goes on growing", 0, 400, 460},
      {"its end gives every byte back", -1, 0, 60},
  };
  StreamBudget budget(100);
  StreamBudget::Share shares[2] = {budget.Open(), budget.Open()};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.share < 0) {
      shares[0].Release();
    } else {
      EXPECT_TRUE(shares[step.share].GrowTo(step.bytes));
    }
    EXPECT_EQ(budget.InUse(), step.inUse);
  }
  EXPECT_EQ(budget.Peak(), 460u);
  StreamBudget::Share moved = std::move(shares[1]);
  EXPECT_EQ(moved.bytes(), 60u);
  moved = StreamBudget::Share();
  EXPECT_EQ(budget.InUse(), 0u);
  StreamBudget::Share none;  // of no budget: takes nothing, never waits
  EXPECT_TRUE(none.GrowTo(1000));
}

// While one stream is past the budget, another with no room waits until room comes back.
TEST(StreamBudget, AStreamWithNoRoomWaitsWhileAnotherIsPastTheBudget) {
  StreamBudget budget(100);
  StreamBudget::Share within = budget.Open();
  StreamBudget::Share past = budget.Open();
  ASSERT_TRUE(within.GrowTo(70));
  ASSERT_TRUE(past.GrowTo(50));  // no room: goes past
  std::atomic<bool> grown{false};
  std::thread waiter([&] {
    StreamBudget::Share share = budget.Open();
    grown = share.GrowTo(20);
  });
  EXPECT_TRUE(budget.WaitForWaiting(1, 30s)) << "the stream did not wait for room";
  EXPECT_FALSE(grown.load());
  EXPECT_EQ(budget.InUse(), 120u);
  past.Release();  // 70 held: room for 20
  waiter.join();
  EXPECT_TRUE(grown.load());
  EXPECT_EQ(budget.InUse(), 70u);
}

// A stream that waits for room and finds its abandon flag true, once woken, gives up at once and
// takes nothing.
TEST(StreamBudget, AWaitingStreamGivesUpWhenItsFlagTurnsAndTheBudgetIsWoken) {
  StreamBudget budget(100);
  StreamBudget::Share past = budget.Open();
  ASSERT_TRUE(past.GrowTo(150));
  std::atomic<bool> abandon{false};
  auto waiting = std::async(std::launch::async, [&] {
    StreamBudget::Share share = budget.Open();
    const bool grown = share.GrowTo(30, &abandon);
    return std::make_pair(grown, share.bytes());
  });
  ASSERT_TRUE(budget.WaitForWaiting(1, 30s)) << "the stream did not wait for room";
  abandon = true;
  budget.Wake();
  const bool ended = waiting.wait_for(30s) == std::future_status::ready;
  past.Release();  // lets a stream that did not give up end, so that the test ends either way
  ASSERT_TRUE(ended) << "the waiting stream did not give up when woken";
  EXPECT_EQ(waiting.get(), std::make_pair(false, size_t{0}));
  EXPECT_EQ(budget.InUse(), 0u);
}

// Many streams, many larger than the whole budget, grown a chunk at a time as replies arrive or
// taken whole as long replies are judged: every one ends (none waits for good on another's part),
// and what is held never passes the budget by more than the largest stream.
TEST(StreamBudget, ManyStreamsLargerThanTheBudgetAllEndWithinTheBudgetAndOneStream) {
  constexpr size_t kTotal = 1000;
  constexpr size_t kLargest = 2500;
  struct Case {
    const char* what;
    size_t chunk;  // 0: the stream takes its size at once
  };
  for (const Case& c : {Case{"grown a chunk at a time", 128}, Case{"taken whole", 0}}) {
    SCOPED_TRACE(c.what);
    StreamBudget budget(kTotal);
    std::atomic<int> ended{0};
    std::atomic<size_t> held{0};  // counted apart from the budget's own figures
    std::atomic<size_t> most{0};
    auto all = std::async(std::launch::async, [&] {
      std::vector<std::thread> threads;
      for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
          for (int i = 0; i < 60; ++i) {
            const size_t size = 200 + static_cast<size_t>((t * 389 + i * 157) % (kLargest - 199));
            StreamBudget::Share share = c.chunk ? budget.Open() : budget.Take(size);
            for (size_t bytes = 0; c.chunk && bytes < size;) {
              bytes = std::min(size, bytes + c.chunk);
              ASSERT_TRUE(share.GrowTo(bytes));
            }
            const size_t now = held += size;
            size_t seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            held -= size;
            ++ended;
          }
        });
      }
      for (auto& t : threads) t.join();
    });
    ASSERT_EQ(all.wait_for(120s), std::future_status::ready) << ended.load() << " of 960 streams ended";
    EXPECT_EQ(ended.load(), 16 * 60);
    EXPECT_LE(most.load(), kTotal + kLargest);
    EXPECT_LE(budget.Peak(), kTotal + kLargest);
    EXPECT_GT(budget.Peak(), kTotal);  // streams went past the budget, one at a time
    EXPECT_EQ(budget.InUse(), 0u);
  }
}

// Shares taken whole, as the judging of long replies takes them: moved, given back, and a take of
// nothing that never waits.
TEST(StreamBudget, SharesTakenWholeMoveAndGiveBack) {
  StreamBudget budget(100);
  {
    StreamBudget::Share a = budget.Take(60);
    StreamBudget::Share b = budget.Take(40);
    EXPECT_EQ(a.bytes(), 60u);
    EXPECT_EQ(budget.InUse(), 100u);
    StreamBudget::Share moved = std::move(a);
    EXPECT_EQ(a.bytes(), 0u);
    EXPECT_EQ(budget.InUse(), 100u);
    moved = StreamBudget::Share();
    EXPECT_EQ(budget.InUse(), 40u);
    StreamBudget::Share past = budget.Take(150);  // no room while none is past: goes past
    EXPECT_EQ(budget.InUse(), 190u);
    StreamBudget::Share none = budget.Take(0);  // nothing to take: no wait even with one past
    EXPECT_EQ(none.bytes(), 0u);
  }
  EXPECT_EQ(budget.InUse(), 0u);
  StreamBudget::Share all = budget.Take(1000);  // more than the whole, alone: taken
  EXPECT_EQ(all.bytes(), 1000u);
}

// A whole take that does not fit while another share is past the budget waits until that one
// comes back, and then goes on.
TEST(StreamBudget, AWholeTakeWithNoRoomWaitsForTheShareOverTheBudget) {
  StreamBudget budget(100);
  StreamBudget::Share held = budget.Take(70);
  auto past = std::make_unique<StreamBudget::Share>(budget.Take(50));
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    StreamBudget::Share share = budget.Take(30);
    taken = true;
  });
  EXPECT_TRUE(budget.WaitForWaiting(1, 30s)) << "the take did not wait for the share past the budget";
  EXPECT_FALSE(taken.load());
  EXPECT_EQ(budget.InUse(), 120u);
  past.reset();
  waiter.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(budget.InUse(), 70u);
}

}  // namespace
}  // namespace zentrova
