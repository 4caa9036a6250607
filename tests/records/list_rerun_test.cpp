// A re-run of a filtered list and "显示所有" after it: which row each re-run
// row comes from, the merge into the snapshot's rows, and the filter
// session's road (filter, re-run, the run's cells, "显示所有").
#include "records/list_rerun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/query_run.h"
#include "engine/result_columns.h"
#include "engine/subscription_run.h"
#include "records/list_filters.h"
#include "records/list_kinds.h"
#include "records/list_snapshot.h"
#include "xls/xls_test_util.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;
using xls_test::G;
using xls_test::TempDir;

// Each case gives one number cell per list row and, for each re-run row in order, the index of the
// row it came from. Empty and duplicate numbers still give one re-run row each, and a number
// holding "\r\n" gives two rows from its one source row.
TEST(RerunSourceRowsTest, EachRerunRowComesFromTheRowItsNumberBeganIn) {
  struct Case {
    const char* name;
    std::vector<std::string> numbers;
    std::vector<size_t> sources;
  } cases[] = {
      {"no rows", {}, {}},
      {"one row each", {"A", "B", "C"}, {0, 1, 2}},
      {"duplicate and empty numbers", {"A", "", "A", ""}, {0, 1, 2, 3}},
      {"a line end inside a number", {"A\r\nB", "C"}, {0, 0, 1}},
      {"a number ending in a line end", {"A\r\n", "C"}, {0, 0, 1}},
      {"a line end at a number's start", {"A", "\r\nC"}, {0, 1, 1}},
      // The lead byte takes the CR: the two numbers make one line.
      {"a lead byte at a number's end", {"A\x81", "B"}, {0}},
  };
  for (const Case& c : cases) {
    // Both list kinds are then built from the same numbers, so the re-run builders must make
    // exactly one row per source index.
    EXPECT_EQ(RerunSourceRows(c.numbers), c.sources) << c.name;
    // As many sources as the re-runs of both lists make rows.
    TextTable results(ResultColumnTitles());
    // Subscription rows carry the number in their third cell, as the subscription session test at
    // the end reads it.
    TextTable subscriptions(SubscriptionListKind().titles);
    for (const std::string& number : c.numbers) {
      TextTable::Row row(kResultColumnCount);
      row[kColNumber] = number;
      results.AppendRow(row);
      subscriptions.AppendRow({"", "", number});
    }
    EXPECT_EQ(RowsForRequery(results).size(), c.sources.size()) << c.name;
    EXPECT_EQ(SubscriptionRowsForResubscribe(subscriptions).size(), c.sources.size()) << c.name;
  }
}

// Rows of three cells: position, number, state.
PackedRow Row3(const std::string& serial, const std::string& number, const std::string& state) {
  // Builds a packed row of three cells: serial, number, state.
  return PackedRow(std::vector<std::string>{serial, number, state}, 3);
}

// Unpacks rows so merged results compare as plain cell vectors.
std::vector<std::vector<std::string>> CellsOf(const std::vector<PackedRow>& rows) {
  std::vector<std::vector<std::string>> cells;
  for (const PackedRow& row : rows) cells.push_back(row.Cells());
  return cells;
}

// Each RerunRow pairs a snapshot row index with a re-run row. The merge puts a re-run row in place
// of its snapshot row, and that row takes the snapshot row's column 0. For example, index 1 with
// serial "1" lands second as "2".
TEST(MergeRerunRowsTest, RerunRowsTakeTheirSnapshotRowsPlacesAndPositionNumbers) {
  // Column 0 with a gap (row 3 was deleted before the filter), a duplicate
  // number and an empty one.
  const std::vector<PackedRow> snapshot = {Row3("1", "A", "old"), Row3("2", "A", "old"), Row3("4", "", "old"),
                                           Row3("5", "B", "old")};
  struct Case {
    const char* name;
    std::vector<RerunRow> rows;
    std::vector<std::vector<std::string>> merged;
  } cases[] = {
      {"no re-run rows: the snapshot", {}, {{"1", "A", "old"}, {"2", "A", "old"}, {"4", "", "old"}, {"5", "B", "old"}}},
      {"the second of two equal numbers",
       {{1, Row3("1", "A", "new")}},
       {{"1", "A", "old"}, {"2", "A", "new"}, {"4", "", "old"}, {"5", "B", "old"}}},
      {"an empty number and the last row",
       {{2, Row3("1", "", "new")}, {3, Row3("2", "B", "new")}},
       {{"1", "A", "old"}, {"2", "A", "old"}, {"4", "", "new"}, {"5", "B", "new"}}},
      {"two rows of one snapshot row stay together in their order",
       {{0, Row3("1", "X", "new")}, {0, Row3("2", "Y", "new")}, {3, Row3("3", "B", "new")}},
       {{"1", "X", "new"}, {"1", "Y", "new"}, {"2", "A", "old"}, {"4", "", "old"}, {"5", "B", "new"}}},
      {"rows of no snapshot row go last",
       {{kNoSnapshotRow, Row3("9", "Z", "new")}, {1, Row3("1", "A", "new")}, {7, Row3("8", "Q", "new")}},
       {{"1", "A", "old"},
        {"2", "A", "new"},
        {"4", "", "old"},
        {"5", "B", "old"},
        {"8", "Q", "new"},
        {"9", "Z", "new"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(CellsOf(MergeRerunRows(snapshot, c.rows, 3)), c.merged) << c.name;
  // An empty snapshot with no re-run rows merges to nothing.
  EXPECT_TRUE(MergeRerunRows({}, {}, 3).empty());
}

// Set takes (id, snapshot row) pairs in any order. Find gives that row, or kNoSnapshotRow for an
// id never set or after Clear.
TEST(SnapshotOriginsTest, FindsByIdWhateverTheOrderGiven) {
  SnapshotOrigins origins;
  origins.Set({{9, 0}, {3, 4}, {5, 2}});
  EXPECT_EQ(origins.Find(3), 4u);
  EXPECT_EQ(origins.Find(5), 2u);
  EXPECT_EQ(origins.Find(9), 0u);
  EXPECT_EQ(origins.Find(4), kNoSnapshotRow);
  origins.Clear();
  EXPECT_EQ(origins.Find(3), kNoSnapshotRow);
}

// Builds a full-width result row with serial, number, state and remark set, leaving every other
// column empty.
TextTable::Row ResultRow(const std::string& serial, const std::string& number, const char* state) {
  TextTable::Row row(kResultColumnCount);
  row[kColSerial] = serial;
  row[kColNumber] = number;
  row[kColLastState] = G(state);
  row[kColRemark] = G("无");
  return row;
}

// Looks up the failed-only filter by its entry text. If it is absent, the test fails but gets a
// filter back so the run can continue.
const ListFilter& FailedFilter() {
  for (const ListFilter& filter : ResultListKind().filters) {
    if (filter.entry == G("只看查询失败")) return filter;
  }
  ADD_FAILURE() << "no 只看查询失败";
  return ResultListKind().filters.front();
}

// Six rows with equal numbers ("A", "B") and empty ones, where the failed-only filter keeps rows
// 2, 3 and 6.
class RerunSessionTest : public ::testing::Test {
 protected:
  RerunSessionTest()
      : results_(ResultColumnTitles()),
        session_(results_, ResultListKind().filters, dir_ / kResultSnapshotFile, kColNumber) {
    // Equal numbers and empty numbers on both sides of the filter.
    results_.ReplaceAll(std::vector<TextTable::Row>{
        ResultRow("1", "A", "已签收"), ResultRow("2", "A", "查询失败"), ResultRow("3", "", "暂未推送"),
        ResultRow("4", "", "已签收"), ResultRow("5", "B", "未签收"), ResultRow("6", "B", "无物流信息")});
    // The unfiltered rows, kept for comparing rows the filter hid and for resetting the list.
    before_ = results_.Rows();
  }
  // The re-run as "重新查询" makes it, then the run's answer in every row.
  void Rerun(const char* state) {
    // Replaces the shown rows with the re-run rows "重新查询" builds. It then writes one answer into
    // every row, as the run's workers would.
    session_.ReplaceForRerun(RowsForRequery(results_));
    for (size_t row = 0; row < results_.RowCount(); ++row) results_.SetCellAt(row, kColLastState, G(state));
  }
  std::vector<std::string> Column(size_t column) {
    std::vector<std::string> cells;
    for (const TextTable::Row& row : results_.Rows()) cells.push_back(row[column]);
    return cells;
  }

  // The declaration order matters: session_'s initializer uses dir_ and takes results_ by
  // reference, so both must be built before it.
  TempDir dir_;
  TextTable results_;
  ListFilterSession session_;
  std::vector<TextTable::Row> before_;
};

// Filtering leaves serials 2, 3 and 6, and the re-run renumbers them 1 to 3. ShowAll must put each
// one back at its own snapshot place and serial.
TEST_F(RerunSessionTest, ARerunKeepsTheFilterAndShowAllPutsEachRowBackInItsPlace) {
  ASSERT_TRUE(session_.Filter(FailedFilter()).snapshotSaved);
  ASSERT_EQ(Column(kColSerial), (std::vector<std::string>{"2", "3", "6"}));
  Rerun("已签收");
  EXPECT_EQ(Column(kColSerial), (std::vector<std::string>{"1", "2", "3"}));  // the re-run's own positions
  EXPECT_EQ(Column(kColNumber), (std::vector<std::string>{"A", "", "B"}));
  EXPECT_TRUE(session_.Filtered());
  EXPECT_TRUE(session_.ShowAllEnabled());
  // A re-run is not a rewrite, so the filter session and its snapshot file survive it.
  EXPECT_FALSE(session_.EndIfListRewritten());
  EXPECT_TRUE(fs::exists(dir_ / kResultSnapshotFile));

  EXPECT_EQ(session_.ShowAll(), RestoreResult::Restored);
  EXPECT_EQ(Column(kColSerial), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(Column(kColNumber), (std::vector<std::string>{"A", "A", "", "", "B", "B"}));
  // The re-queried rows (2, 3 and 6) show their new cells; the rows the filter hid keep theirs.
  EXPECT_EQ(Column(kColLastState), (std::vector<std::string>{G("已签收"), G("已签收"), G("已签收"), G("已签收"),
                                                             G("未签收"), G("已签收")}));
  // Rows 1, 4 and 5 were hidden by the filter and must come back unchanged, remark included.
  EXPECT_EQ(results_.Rows()[0], before_[0]);
  EXPECT_EQ(results_.Rows()[3], before_[3]);
  EXPECT_EQ(results_.Rows()[4], before_[4]);
  // The re-run's empty number keeps only its position: no "无" either.
  EXPECT_EQ(results_.Cell(2, kColRemark), "");
  // A completed ShowAll deletes the snapshot file and offers the filters again.
  EXPECT_FALSE(fs::exists(dir_ / kResultSnapshotFile));
  EXPECT_FALSE(session_.Filtered());
  EXPECT_TRUE(session_.FiltersEnabled());
}

// After the first re-run the "A" row is deleted, and two more re-runs follow. The deleted row
// returns with its snapshot state 查询失败. Rows 3 and 6 carry the last answer, 暂未推送, back to their
// places.
TEST_F(RerunSessionTest, RerunsAfterRerunsAndDeletionsStillLandInTheirPlaces) {
  ASSERT_TRUE(session_.Filter(FailedFilter()).snapshotSaved);
  Rerun("未签收");
  // The first shown row ("A", snapshot row 2) deleted: it comes back as the snapshot holds it.
  results_.RemoveRowAt(0);
  Rerun("已签收");
  Rerun("暂未推送");  // a third re-run of the two left
  ASSERT_EQ(Column(kColNumber), (std::vector<std::string>{"", "B"}));
  ASSERT_EQ(session_.ShowAll(), RestoreResult::Restored);
  EXPECT_EQ(Column(kColSerial), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(Column(kColLastState), (std::vector<std::string>{G("已签收"), G("查询失败"), G("暂未推送"), G("已签收"),
                                                             G("未签收"), G("暂未推送")}));
}

// Row 6's number "B\r\nC" re-runs as two rows, both from snapshot row 6. ShowAll therefore grows
// the list to seven rows, both with serial "6".
TEST_F(RerunSessionTest, ANumberHoldingALineEndPutsBothOfItsRowsInItsPlace) {
  results_.SetCellAt(5, kColNumber, "B\r\nC");
  ASSERT_TRUE(session_.Filter(FailedFilter()).snapshotSaved);
  Rerun("已签收");
  ASSERT_EQ(Column(kColNumber), (std::vector<std::string>{"A", "", "B", "C"}));
  ASSERT_EQ(session_.ShowAll(), RestoreResult::Restored);
  EXPECT_EQ(Column(kColSerial), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "6"}));
  EXPECT_EQ(Column(kColNumber), (std::vector<std::string>{"A", "A", "", "", "B", "B", "C"}));
}

// Each rewrite replaces the list wholesale after a re-run, and the session must then drop the
// filter along with its snapshot file.
TEST_F(RerunSessionTest, ANewListAfterTheRerunEndsTheFilterAndShowAllIsNotOffered) {
  const std::function<void()> rewrites[] = {
      [&] { results_.ReplaceAll(RowsForNumbers("X1\r\nX2")); },  // "查询", "导入查询" with a file, the imports
      [&] { results_.Clear(); },
  };
  for (const auto& rewrite : rewrites) {
    // Resets to the six original rows so each rewrite starts from the same filtered state.
    results_.ReplaceAll(before_);
    ASSERT_TRUE(session_.Filter(FailedFilter()).snapshotSaved);
    Rerun("已签收");
    rewrite();
    const std::vector<TextTable::Row> after = results_.Rows();
    EXPECT_FALSE(session_.Filtered());
    // Filtered() is already false before this call, and the call still reports that the filter
    // ended.
    EXPECT_TRUE(session_.EndIfListRewritten());
    EXPECT_FALSE(fs::exists(dir_ / kResultSnapshotFile));
    // A re-run now is a plain one: no "显示所有" after it.
    Rerun("已签收");
    EXPECT_FALSE(session_.ShowAllEnabled());
    // The plain re-run keeps the rewritten list's row count: two for the replaced list and zero
    // for the cleared one.
    EXPECT_EQ(Column(kColNumber).size(), after.size());
  }
}

// Without a filter the re-run simply replaces the list in its own order, empty numbers included.
TEST_F(RerunSessionTest, ARerunOfAnUnfilteredListReplacesItAndOffersTheFilters) {
  Rerun("已签收");
  EXPECT_EQ(Column(kColSerial), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(Column(kColNumber), (std::vector<std::string>{"A", "A", "", "", "B", "B"}));
  EXPECT_FALSE(session_.Filtered());
  EXPECT_TRUE(session_.FiltersEnabled());
}

// When the snapshot file is gone, ShowAll reports Missing and leaves the shown rows as they are.
// The filters are offered again.
TEST_F(RerunSessionTest, AMissingSnapshotAfterTheRerunKeepsTheRowsShown) {
  ASSERT_TRUE(session_.Filter(FailedFilter()).snapshotSaved);
  Rerun("已签收");
  const std::vector<TextTable::Row> shown = results_.Rows();
  fs::remove(dir_ / kResultSnapshotFile);
  EXPECT_EQ(session_.ShowAll(), RestoreResult::Missing);
  EXPECT_EQ(results_.Rows(), shown);
  EXPECT_TRUE(session_.FiltersEnabled());
}

// The failed-only subscription filter keeps rows 2 and 3, and both are resubscribed. ShowAll must
// return them to places 2 and 3 among the hidden rows 1 and 4.
TEST(RerunSubscriptionSessionTest, AResubscribedRowTakesItsPlaceAmongTheHiddenOnes) {
  TempDir dir;
  TextTable subscriptions(SubscriptionListKind().titles);
  ListFilterSession session(subscriptions, SubscriptionListKind().filters, dir / kSubscriptionSnapshotFile,
                            kSubColNumber);
  subscriptions.ReplaceAll(std::vector<TextTable::Row>{{"1", "t", "S1", "c", G("订阅成功")},
                                                       {"2", "t", "S1", "c", G("订阅失败")},
                                                       {"3", "t", "", "c", G("重复订阅")},
                                                       {"4", "t", "S2", "c", G("订阅成功")}});
  const ListFilter& failed = SubscriptionListKind().filters[1];
  // Guards the filters[1] index against a change in filter order.
  ASSERT_EQ(failed.entry, G("只看订阅失败"));
  ASSERT_TRUE(session.Filter(failed).snapshotSaved);
  session.ReplaceForRerun(SubscriptionRowsForResubscribe(subscriptions));
  ASSERT_EQ(subscriptions.RowCount(), 2u);
  for (size_t row = 0; row < 2; ++row) subscriptions.SetCellAt(row, kSubColStatus, G("订阅成功"));
  ASSERT_TRUE(session.Filtered());
  ASSERT_EQ(session.ShowAll(), RestoreResult::Restored);
  std::vector<std::vector<std::string>> rows;
  for (const TextTable::Row& row : subscriptions.Rows()) rows.push_back({row[0], row[2], row[4]});
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"1", "S1", G("订阅成功")},
                                                        {"2", "S1", G("订阅成功")},
                                                        {"3", "", G("订阅成功")},
                                                        {"4", "S2", G("订阅成功")}}));
  // The resubscribed rows' time and company are the re-run's (empty until its workers write them).
  EXPECT_EQ(subscriptions.Cell(1, 1), "");
  EXPECT_EQ(subscriptions.Cell(0, 1), "t");
}

}  // namespace
}  // namespace zentrova
