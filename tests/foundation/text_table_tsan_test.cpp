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

}  // namespace
}  // namespace zentrova
