// Threads write into one folder at once, several of them the same target: each
// write lands whole under a temporary name of its own, the folder is looked into
// for leftovers once, and nothing is left beside the targets.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_io.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

TEST(FileWriteThreads, EightWritersOfOneFolderEachLandWhole) {
  const fs::path dir = test_support::FreshTestFolder("zentrova_file_io_tsan_");
  constexpr int kThreads = 8;
  constexpr int kWrites = 20;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&dir, &failures, t] {
      for (int i = 0; i < kWrites; ++i) {
        // Half the threads share one target, the others write one of their own.
        const std::string target = t % 2 == 0 ? "shared.txt" : "own-" + std::to_string(t) + ".txt";
        const std::string bytes(1000 + t, static_cast<char>('a' + t));
        if (!WriteWholeFile(dir / target, bytes, nullptr, 0644, WriteDurability::kScratch)) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  std::set<std::string> expected{"shared.txt"};
  for (int t = 1; t < kThreads; t += 2) expected.insert("own-" + std::to_string(t) + ".txt");
  EXPECT_EQ(names, expected);
  // The shared target holds one writer's bytes whole.
  const std::optional<std::string> shared = ReadWholeFile(dir / "shared.txt");
  ASSERT_TRUE(shared.has_value());
  ASSERT_FALSE(shared->empty());
  EXPECT_EQ(*shared, std::string(shared->size(), shared->front()));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zentrova
