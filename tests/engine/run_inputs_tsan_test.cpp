#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/run_inputs.h"

namespace zentrova {
namespace {

// The UI thread updates fields while workers take snapshots; no field written
// by one setter may be lost to another setter's copy.
TEST(RunInputsStoreThreads, ConcurrentSettersAndReadersLoseNothing) {
  RunInputsStore store;
  constexpr int kRounds = 2000;
  std::thread rules([&] {
    for (int i = 0; i <= kRounds; ++i) store.SetRemarkRules(std::to_string(i));
  });
  std::thread delay([&] {
    for (int i = 0; i <= kRounds; ++i) store.SetDelayHours(std::to_string(i));
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto in = store.Get();
        ASSERT_FALSE(in->delayHours.empty());
      }
    });
  }
  rules.join();
  delay.join();
  for (auto& t : readers) t.join();
  auto in = store.Get();
  EXPECT_EQ(in->remarkRules, std::to_string(kRounds));
  EXPECT_EQ(in->delayHours, std::to_string(kRounds));
}

}  // namespace
}  // namespace zentrova
