/*
 * Checks ReportList, a view over a TextTable that the test shares with it. The model announces
 * table changes only at a refresh: RefreshNow forces one at once, otherwise the tests wait for the
 * delayed one with QSignalSpy::wait. Between refreshes the view keeps its announced row count, and
 * out-of-range cells read as empty. The tests cover columns, selection queries, mouse signals and
 * how writes are coalesced.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include "ui/controls/gbk_text.h"
#include "ui/controls/report_list.h"

namespace zentrova {
namespace {

class ReportListTest : public ::testing::Test {
 protected:
  // The list is built on the same table the tests write to, so table changes reach the view only
  // through its model's refresh.
  ReportListTest() : table(std::make_shared<TextTable>()), list(table) {
    list.SetColumns({Gbk("序号"), Gbk("快递单号")}, {40, 150});
    list.resize(300, 200);
    list.show();
  }
  void AddRows(int count) {
    for (int i = 0; i < count; ++i) table->AppendRow({std::to_string(i), "N" + std::to_string(i)});
    // RefreshNow makes appended rows visible at once instead of after the delayed refresh.
    list.Model().RefreshNow();
  }
  // The centre of the row's second cell, a point that is sure to lie on that row.
  QPoint RowPoint(int row) const { return list.visualRect(list.model()->index(row, 1)).center(); }

  std::shared_ptr<TextTable> table;
  ReportList list;
};

TEST_F(ReportListTest, ColumnsTitlesAndWidths) {
  EXPECT_EQ(list.model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("快递单号"));
  EXPECT_EQ(list.ColumnWidth(0), 40);
  EXPECT_EQ(list.ColumnWidth(1), 150);
  // A width of 0 hides the column instead of showing it zero pixels wide.
  list.SetColumns({"code", "name"}, {0, 140});
  EXPECT_EQ(list.ColumnWidth(0), 0);
  EXPECT_TRUE(list.isColumnHidden(0));
  EXPECT_EQ(list.ColumnWidth(1), 140);
  AddRows(3);  // a reset for new rows keeps the widths
  EXPECT_EQ(list.ColumnWidth(1), 140);
  EXPECT_TRUE(list.isColumnHidden(0));
}

TEST_F(ReportListTest, FirstSelectedRowIsTheLowestSelectedIndex) {
  AddRows(8);
  list.SetMultiSelect(true);
  EXPECT_EQ(list.FirstSelectedRow(), -1);
  // With no selection the row is -1, and reading that row gives "" rather than failing.
  EXPECT_EQ(list.CellText(list.FirstSelectedRow(), 1), "");
  list.SelectRow(5);
  // Passing true adds the row to the selection instead of replacing it.
  list.SelectRow(2, true);
  list.SelectRow(7, true);
  EXPECT_EQ(list.FirstSelectedRow(), 2);
  // The rows come back in ascending order, not in the order they were selected.
  EXPECT_EQ(list.SelectedRows(), (std::vector<int>{2, 5, 7}));
  EXPECT_EQ(list.CellText(2, 1), "N2");
  EXPECT_EQ(list.CellText(2, 9), "");
}

TEST_F(ReportListTest, SelectionFollowsItsRowsWhenOthersAreRemoved) {
  AddRows(8);
  list.SetMultiSelect(true);
  list.SelectRow(2);
  list.SelectRow(5, true);
  list.SelectRow(7, true);
  // Deleting the first selected row again and again empties the selection
  // and removes exactly the selected rows.
  while (list.FirstSelectedRow() >= 0) {
    // Rows are removed by id, since an index can point elsewhere once earlier rows are gone. Of
    // rows 0 to 7, removing 2, 5 and 7 leaves 0, 1, 3, 4 and 6.
    table->RemoveRows({list.RowId(list.FirstSelectedRow())});
    list.Model().RefreshNow();
  }
  ASSERT_EQ(list.RowCount(), 5);
  std::vector<std::string> left;
  for (int row = 0; row < list.RowCount(); ++row) left.push_back(list.CellText(row, 0));
  EXPECT_EQ(left, (std::vector<std::string>{"0", "1", "3", "4", "6"}));
}

TEST_F(ReportListTest, LeftClickFiresOnRowsAndOnEmptySpace) {
  AddRows(2);
  QSignalSpy clicked(&list, &ReportList::Clicked);
  std::vector<int> selectedAtClick;
  QObject::connect(&list, &ReportList::Clicked, [&] { selectedAtClick.push_back(list.FirstSelectedRow()); });
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(1));
  // A point near the viewport's bottom is below the two rows; the click clears the selection, and
  // Clicked fires after that, so -1 is recorded.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, list.viewport()->height() - 5));
  EXPECT_EQ(clicked.count(), 2);
  EXPECT_EQ(selectedAtClick, (std::vector<int>{1, -1}));
}

TEST_F(ReportListTest, RightClickAndDoubleClickAreReported) {
  AddRows(2);
  QSignalSpy right(&list, &ReportList::RightClicked);
  QSignalSpy twice(&list, &ReportList::DoubleClicked);
  QTest::mouseClick(list.viewport(), Qt::RightButton, {}, RowPoint(0));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, RowPoint(1));
  EXPECT_EQ(right.count(), 1);
  EXPECT_EQ(twice.count(), 1);
  EXPECT_EQ(list.FirstSelectedRow(), 1);
}

TEST_F(ReportListTest, CellWritesAreCoalescedUntilTheRefresh) {
  AddRows(100);
  QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);
  QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
  // Fifty writes, to rows 10 through 59, before any refresh.
  for (int row = 10; row < 60; ++row) table->SetCellAt(static_cast<size_t>(row), 1, "x");
  EXPECT_EQ(changed.count(), 0);  // nothing announced before the refresh
  ASSERT_TRUE(changed.wait(2000));
  // The delayed refresh sends one dataChanged spanning rows 10 to 59 rather than one signal per
  // write, and no reset.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 10);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 59);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(list.model()->data(list.model()->index(59, 1)).toString(), "x");
}

TEST_F(ReportListTest, RowCountChangesOnlyAtARefresh) {
  AddRows(3);
  table->AppendRow({"3", "N3"});
  EXPECT_EQ(list.RowCount(), 3);  // the count the view announced
  table->RemoveRowAt(0);
  EXPECT_EQ(list.CellText(0, 1), "");  // a removed row reads empty, not as its neighbour
  EXPECT_EQ(list.CellText(1, 1), "N1");
  QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
  ASSERT_TRUE(reset.wait(2000));
  // After the refresh, 3 rows + 1 appended − 1 removed = 3, and row 0 now holds what was row 1.
  EXPECT_EQ(list.RowCount(), 3);
  EXPECT_EQ(list.CellText(0, 1), "N1");
}

}  // namespace
}  // namespace zentrova
