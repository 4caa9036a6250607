#include "foundation/text_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zentrova {
namespace {

// Workers write their own rows while the owner deletes others and a view reads:
// every surviving row ends with exactly its worker's text.
TEST(TextTableConcurrency, WorkersWriteByIdWhileRowsAreDeleted) {
  TextTable table({"n", "state"});
  std::vector<TextTable::RowId> ids;
  for (int i = 0; i < 400; ++i) ids.push_back(table.AppendRow({std::to_string(i), ""}));
  std::atomic<int> refreshes{0};
  table.SetChangeCallback([&] { refreshes.fetch_add(1, std::memory_order_relaxed); });

  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (size_t i = w; i < ids.size(); i += 4) table.SetCell(ids[i], 1, "done " + std::to_string(i));
    });
  }
  std::thread deleter([&] {
    for (size_t i = 0; i < ids.size(); i += 10) table.RemoveRows({ids[i]});
  });
  std::thread viewer([&] {
    for (int i = 0; i < 200; ++i) {
      table.TakeChanges();
      size_t n = table.RowCount();
      for (size_t r = 0; r < n; r += 37) (void)table.Cell(r, 1);
    }
  });
  for (auto& t : workers) t.join();
  deleter.join();
  viewer.join();

  EXPECT_EQ(table.RowCount(), 360u);
  for (size_t i = 0; i < ids.size(); ++i) {
    auto index = table.IndexOf(ids[i]);
    if (i % 10 == 0) {
      EXPECT_FALSE(index.has_value());
      continue;
    }
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(table.Cell(*index, 0), std::to_string(i));
    EXPECT_EQ(table.Cell(*index, 1), "done " + std::to_string(i));
  }
  EXPECT_GT(refreshes.load(), 0);
}

// Snapshots taken and dropped on other threads while workers rewrite the
// rows: a row's block is shared across threads and freed exactly once, and
// each snapshot sees every row whole, either before or after a rewrite.
TEST(TextTableConcurrency, SnapshotsTakenWhileRowsAreRewritten) {
  TextTable table({"n", "state"});
  std::vector<TextTable::RowId> ids;
  for (int i = 0; i < 200; ++i) ids.push_back(table.AppendRow({std::to_string(i), "old"}));
  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      for (int round = 0; round < 20; ++round) {
        for (size_t i = w; i < ids.size(); i += 2) table.SetCell(ids[i], 1, "new " + std::to_string(round));
      }
    });
  }
  std::atomic<int> whole{0};
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        std::vector<PackedRow> taken = table.RowSnapshot();
        std::vector<PackedRow> shared = taken;  // dropped on this thread while the table goes on
        bool ok = taken.size() == ids.size();
        for (size_t i = 0; ok && i < taken.size(); ++i) {
          ok = taken[i][0] == std::to_string(i) && (taken[i][1] == "old" || taken[i][1].rfind("new ", 0) == 0);
        }
        if (ok) whole.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(whole.load(), 100);
  EXPECT_EQ(table.Cell(0, 1), "new 19");
}

}  // namespace
}  // namespace zentrova
