#include "foundation/text_table.h"

#include <gtest/gtest.h>

#include <memory>

namespace zentrova {
namespace {

TEST(TextTable, RowsArePaddedOrCutToTheColumns) {
  TextTable table({"a", "b", "c"});
  table.AppendRow({"1"});
  table.AppendRow({"1", "2", "3", "4"});
  EXPECT_EQ(table.RowAt(0), (TextTable::Row{"1", "", ""}));
  EXPECT_EQ(table.RowAt(1), (TextTable::Row{"1", "2", "3"}));
  EXPECT_EQ(table.Cell(5, 0), "");
  EXPECT_EQ(table.Cell(0, 9), "");
  EXPECT_FALSE(table.SetCellAt(0, 3, "x"));
  EXPECT_FALSE(table.SetCellAt(2, 0, "x"));
}

TEST(TextTable, IdsFollowTheirRowsThroughDeletesAndInserts) {
  TextTable table({"n"});
  std::vector<TextTable::RowId> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(table.AppendRow({std::to_string(i)}));
  EXPECT_EQ(table.RemoveRows({ids[2], ids[5], ids[7]}), 3u);
  table.InsertRow(0, {"new"});
  ASSERT_EQ(table.RowCount(), 8u);
  EXPECT_EQ(table.IndexOf(ids[8]), 6u);
  EXPECT_FALSE(table.IndexOf(ids[5]).has_value());
  EXPECT_TRUE(table.SetCell(ids[9], 0, "nine"));
  EXPECT_EQ(table.Cell(7, 0), "nine");
  EXPECT_FALSE(table.SetCell(ids[2], 0, "gone"));
  std::vector<std::string> left;
  for (const auto& row : table.Rows()) left.push_back(row[0]);
  EXPECT_EQ(left, (std::vector<std::string>{"new", "0", "1", "3", "4", "6", "8", "nine"}));
}

TEST(TextTable, ChangesAreCoalescedUntilTaken) {
  TextTable table({"n", "m"});
  int calls = 0;
  table.SetChangeCallback([&] { ++calls; });
  auto ids = table.AppendRows({{"a"}, {"b"}, {"c"}, {"d"}});
  EXPECT_TRUE(table.TakeChanges().structure);
  EXPECT_FALSE(table.TakeChanges().Any());
  table.SetCell(ids[3], 1, "x");
  table.SetCell(ids[1], 1, "y");
  TableChanges changes = table.TakeChanges();
  EXPECT_FALSE(changes.structure);
  EXPECT_EQ(changes.firstRow, 1u);
  EXPECT_EQ(changes.lastRow, 3u);
  EXPECT_EQ(calls, 3);
  table.ReplaceAll({{"z"}});
  EXPECT_TRUE(table.TakeChanges().structure);
  EXPECT_FALSE(table.IndexOf(ids[0]).has_value());
  EXPECT_EQ(table.Cell(0, 0), "z");
}

TEST(TextTable, VisitRowsSeesEveryRowInOrderWithItsId) {
  TextTable table({"a", "b"});
  const std::vector<TextTable::RowId> ids = table.AppendRows({{"1", "x"}, {"2"}, {"3", "z"}});
  table.RemoveRows({ids[1]});
  std::vector<std::pair<TextTable::RowId, TextTable::Row>> seen;
  table.VisitRows([&](TextTable::RowId id, const TextTable::RowView& row) { seen.emplace_back(id, row.Cells()); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(ids[0], TextTable::Row{"1", "x"}));
  EXPECT_EQ(seen[1], std::make_pair(ids[2], TextTable::Row{"3", "z"}));
}

TEST(TextTable, ManyRowsKeepTheirIdsThroughBigDeletesAndInserts) {
  // Enough rows to grow the id index several times, and tens of thousands
  // dropped at once; every third row stays.
  TextTable table({"n", "t"});
  std::vector<TextTable::Row> rows;
  for (int i = 0; i < 15000; ++i) rows.push_back({std::to_string(i), std::string(i % 40, 'x')});
  const std::vector<TextTable::RowId> ids = table.AppendRows(rows);
  std::vector<TextTable::RowId> doomed;
  for (int i = 0; i < 15000; ++i) {
    if (i % 3 != 0) doomed.push_back(ids[i]);
  }
  EXPECT_EQ(table.RemoveRows(doomed), doomed.size());
  const TextTable::RowId inserted = table.InsertRow(10, {"new"});
  for (int i = 0; i < 15000; i += 3) {
    const size_t expected = static_cast<size_t>(i / 3) + (i / 3 >= 10 ? 1 : 0);
    ASSERT_EQ(table.IndexOf(ids[i]), expected) << i;
    EXPECT_EQ(table.CellById(ids[i], 1), std::string(i % 40, 'x'));
  }
  EXPECT_EQ(table.IndexOf(inserted), 10u);
  EXPECT_FALSE(table.IndexOf(ids[1]).has_value());
  EXPECT_FALSE(table.IndexOf(TextTable::kNoRow).has_value());
  // Rows appended one by one after the deletes are found as well.
  const TextTable::RowId last = table.AppendRow({"last"});
  EXPECT_EQ(table.IndexOf(last), table.RowCount() - 1);
}

TEST(TextTable, RewritingCellsKeepsTheOthers) {
  TextTable table({"a", "b", "c"});
  const TextTable::RowId id = table.AppendRow({"one", "", "three"});
  // Longer, shorter and emptied texts, and one column written twice (the last write wins).
  EXPECT_TRUE(table.SetCells(id, {{1, std::string(300, 'b')}, {0, ""}, {1, "bb"}}));
  EXPECT_EQ(table.RowAt(0), (TextTable::Row{"", "bb", "three"}));
  EXPECT_TRUE(table.SetCellAt(0, 2, std::string("x\0y", 3)));
  EXPECT_EQ(table.Cell(0, 2), std::string("x\0y", 3));
  EXPECT_FALSE(table.SetCells(id, {{0, "z"}, {3, "out"}}));  // nothing written when one column is out of range
  EXPECT_EQ(table.Cell(0, 0), "");
  // New titles pad or cut the rows already held.
  table.SetColumnTitles({"a", "b", "c", "d"});
  EXPECT_EQ(table.RowAt(0), (TextTable::Row{"", "bb", std::string("x\0y", 3), ""}));
  table.SetColumnTitles({"a"});
  EXPECT_EQ(table.RowAt(0), (TextTable::Row{""}));
}

// A snapshot shares the rows' blocks and keeps them as they stood: rewrites,
// deletions, new titles and the table's end do not reach it; copies and
// moves of a row share or hand over its block (the sanitizer build sees a
// block freed twice or never).
TEST(TextTable, RowSnapshotKeepsTheRowsAsTheyStood) {
  auto table = std::make_unique<TextTable>(std::vector<std::string>{"a", "b"});
  const TextTable::RowId first = table->AppendRow({"1", "one"});
  table->AppendRow({"2", "two"});
  table->AppendRow({});
  const std::vector<PackedRow> taken = table->RowSnapshot();
  table->SetCell(first, 1, "rewritten");
  table->RemoveRowAt(1);
  table->SetColumnTitles({"a"});
  table->AppendRow({"4"});
  EXPECT_EQ(table->RowAt(0), (TextTable::Row{"1"}));
  table.reset();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].Cells(), (TextTable::Row{"1", "one"}));
  EXPECT_EQ(taken[1].Cells(), (TextTable::Row{"2", "two"}));
  EXPECT_EQ(taken[2].Cells(), (TextTable::Row{"", ""}));
  EXPECT_EQ(taken[2].TextBytes(), 0u);

  PackedRow copy = taken[0];
  PackedRow assigned;
  assigned = copy;
  assigned = assigned;  // assigning a row to itself keeps it
  PackedRow moved = std::move(copy);
  EXPECT_EQ(copy.size(), 0u);
  EXPECT_EQ(moved.Cells(), (TextTable::Row{"1", "one"}));
  EXPECT_EQ(assigned.Cells(), (TextTable::Row{"1", "one"}));
  assigned = std::move(moved);
  assigned = PackedRow();
  EXPECT_EQ(assigned.size(), 0u);
  EXPECT_EQ(taken[0].Cells(), (TextTable::Row{"1", "one"}));
}

}  // namespace
}  // namespace zentrova
