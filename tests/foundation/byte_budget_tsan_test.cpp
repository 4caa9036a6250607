#include "foundation/byte_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zentrova {
namespace {

TEST(ByteBudget, SharesAreTakenAndGivenBack) {
  ByteBudget budget(100);
  {
    ByteBudget::Lease a = budget.Take(60);
    ByteBudget::Lease b = budget.Take(40);
    EXPECT_EQ(a.bytes(), 60u);
    EXPECT_EQ(budget.InUse(), 100u);
    ByteBudget::Lease moved = std::move(a);
    EXPECT_EQ(a.bytes(), 0u);
    EXPECT_EQ(budget.InUse(), 100u);
    moved = ByteBudget::Lease();
    EXPECT_EQ(budget.InUse(), 40u);
    ByteBudget::Lease none = budget.Take(0);  // nothing to take: no wait even when all is in use
    EXPECT_EQ(none.bytes(), 0u);
  }
  EXPECT_EQ(budget.InUse(), 0u);
  ByteBudget::Lease all = budget.Take(1000);  // more than the whole: the whole
  EXPECT_EQ(all.bytes(), 100u);
}

// A share that does not fit waits until enough comes back, and then goes on.
TEST(ByteBudget, ATakeThatDoesNotFitWaitsForAShareToComeBack) {
  ByteBudget budget(100);
  auto held = std::make_unique<ByteBudget::Lease>(budget.Take(70));
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    ByteBudget::Lease lease = budget.Take(50);
    taken = true;
  });
  EXPECT_TRUE(budget.WaitForWaiting(1, std::chrono::seconds(30))) << "the take did not wait for the held share";
  EXPECT_FALSE(taken.load());
  EXPECT_EQ(budget.InUse(), 70u);
  held.reset();
  waiter.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(budget.InUse(), 0u);
}

// However many threads take and give back, what is in use never passes the budget.
TEST(ByteBudget, ManyThreadsNeverHoldMoreThanTheBudget) {
  ByteBudget budget(1000);
  std::atomic<size_t> held{0};
  std::atomic<size_t> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const size_t bytes = 100 + static_cast<size_t>((t * 37 + i * 11) % 400);
        ByteBudget::Lease lease = budget.Take(bytes);
        const size_t now = held += bytes;
        size_t seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        held -= bytes;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(most.load(), 1000u);
  EXPECT_EQ(budget.InUse(), 0u);
}

}  // namespace
}  // namespace zentrova
