/*
 * Checks the filters of the result and subscription lists: which column each menu entry looks at
 * and which cells it keeps, matched by whole characters and with case. It also checks
 * ListFilterSession, which saves the whole list as a snapshot file before deleting the rows a
 * filter rejects, and puts them back on ShowAll. Each session is bound to one table and one
 * snapshot path. Tests drive Filter, ShowAll and EndIfListRewritten, then check the rows, whether
 * the snapshot file exists, and which actions are enabled. A snapshot that is missing, unreadable,
 * or of another length than written is refused, and the filtered rows stay.
 */
#include "records/list_filters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "records/list_kinds.h"
#include "records/list_snapshot.h"
#include "xls/xls_test_util.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;
using xls_test::G;
using xls_test::TempDir;

// Finds a kind's filter by its menu entry after passing the entry through G. An unknown entry
// records a failure and returns an empty filter, so the remaining cases still run.
const ListFilter& FilterOf(const ListKind& kind, const char* utf8Entry) {
  for (const ListFilter& filter : kind.filters) {
    if (filter.entry == G(utf8Entry)) return filter;
  }
  ADD_FAILURE() << "no filter " << utf8Entry;
  // Static, so the returned reference stays valid after the call.
  static const ListFilter none;
  return none;
}

struct CellCase {
  const char* entry;  // UTF-8
  const char* cell;   // UTF-8
  bool kept;
};

TEST(ListFilterTest, ResultListKeywordsByEntry) {
  const std::vector<CellCase> cases = {
      {"只看未签收", "未签收", true},
      {"只看未签收", "已签收", false},
      {"只看未签收", "暂未推送", false},
      {"只看未签收", "", false},
      {"只看已签收", "已签收", true},
      {"只看已签收", "未签收", false},
      {"只看延误", "超30h未更新", true},
      {"只看延误", "h未更新", true},
      {"只看延误", "正常", false},
      {"只看延误", "", false},
      {"只看延误", "H未更新", false},  // bytes compared with their case
      {"只看登记疑难件", "[发件公司要求退回]", true},
      {"只看登记疑难件", "退回]", true},
      {"只看登记疑难件", "[", true},
      {"只看登记疑难件", "无", false},
      {"只看登记疑难件", "", false},
      {"只看查询失败", "暂未推送", true},
      {"只看查询失败", "无物流信息", true},
      {"只看查询失败", "推送失败", true},
      {"只看查询失败", "未知原因", true},
      {"只看查询失败", "查询失败", true},
      {"只看查询失败", "已签收", false},
      {"只看查询失败", "", false},
      // Whole characters only: the second byte of a two-byte character is no
      // ASCII keyword ("揮" is 0x93 0x5D, "乕" 0x81 0x5B, "乭" 0x81 0x68).
      {"只看登记疑难件", "指揮", false},
      {"只看登记疑难件", "乕", false},
      {"只看登记疑难件", "指揮[退回]", true},
      {"只看延误", "乭未更新", false},
      {"只看延误", "乭h未更新", true},
  };
  // Each cell also goes through G before it is matched.
  for (const CellCase& c : cases) {
    EXPECT_EQ(FilterKeepsCell(FilterOf(ResultListKind(), c.entry), G(c.cell)), c.kept) << c.entry << " / " << c.cell;
  }
}

TEST(ListFilterTest, ResultListColumnsByEntry) {
  const std::vector<std::pair<const char*, size_t>> columns = {
      {"只看未签收", kColLastState}, {"只看已签收", kColLastState}, {"只看延误", kColDelay},
      {"只看登记疑难件", kColRemark}, {"只看查询失败", kColLastState}};
  // Matching the count means no result filter is left without a column check.
  ASSERT_EQ(ResultListKind().filters.size(), columns.size());
  for (const auto& [entry, column] : columns) EXPECT_EQ(FilterOf(ResultListKind(), entry).column, column) << entry;
}

TEST(ListFilterTest, SubscriptionListKeywordsByEntry) {
  const std::vector<CellCase> cases = {
      {"只看订阅成功", "订阅成功", true}, {"只看订阅成功", "订阅失败", false}, {"只看订阅成功", "重复订阅", false},
      {"只看订阅成功", "", false},        {"只看订阅失败", "订阅失败", true},  {"只看订阅失败", "重复订阅", true},
      {"只看订阅失败", "订阅成功", false}, {"只看订阅失败", "", false},
  };
  // Exactly two subscription filters, both reading the status column.
  ASSERT_EQ(SubscriptionListKind().filters.size(), 2u);
  for (const CellCase& c : cases) {
    const ListFilter& filter = FilterOf(SubscriptionListKind(), c.entry);
    EXPECT_EQ(filter.column, kSubColStatus);
    EXPECT_EQ(FilterKeepsCell(filter, G(c.cell)), c.kept) << c.entry << " / " << c.cell;
  }
}

// Builds a full-width row with only the serial, a number made of "YT" plus the serial, the state
// and the remark filled in.
TextTable::Row ResultRow(const std::string& serial, const char* state, const char* remark = "无") {
  TextTable::Row row(kResultColumnCount);
  row[kColSerial] = serial;
  row[kColNumber] = "YT" + serial;
  row[kColLastState] = G(state);
  row[kColRemark] = G(remark);
  return row;
}

class ListFilterSessionTest : public ::testing::Test {
 protected:
  // session_ holds results_ and a path inside dir_, so both are declared before it and are built
  // first.
  ListFilterSessionTest()
      : results_(ResultColumnTitles()),
        session_(results_, ResultListKind().filters, dir_ / kResultSnapshotFile, kColNumber) {}
  TempDir dir_;
  TextTable results_;
  ListFilterSession session_;
};

TEST_F(ListFilterSessionTest, FilterDeletesOthersAndShowAllRestoresInOrder) {
  results_.AppendRows({ResultRow("1", "未签收"), ResultRow("2", "已签收"), ResultRow("3", "暂未推送"),
                       ResultRow("4", "未签收", "[退回]")});
  const std::vector<TextTable::Row> before = results_.Rows();
  EXPECT_TRUE(session_.FiltersEnabled());
  EXPECT_FALSE(session_.ShowAllEnabled());

  // Rows 2 and 3 do not match the unsigned-state keyword, so two rows go, and the snapshot is
  // saved before any deletion.
  const FilterResult filtered = session_.Filter(FilterOf(ResultListKind(), "只看未签收"));
  EXPECT_TRUE(filtered.snapshotSaved);
  EXPECT_EQ(filtered.removed, 2u);
  ASSERT_EQ(results_.RowCount(), 2u);
  EXPECT_EQ(results_.Cell(0, kColSerial), "1");  // column 0 keeps its gaps
  EXPECT_EQ(results_.Cell(1, kColSerial), "4");
  // While filtered, further filters are disabled and only show-all is offered.
  EXPECT_FALSE(session_.FiltersEnabled());
  EXPECT_TRUE(session_.ShowAllEnabled());
  EXPECT_TRUE(fs::exists(dir_ / kResultSnapshotFile));

  // Show-all restores every row in its first order and deletes the snapshot.
  EXPECT_EQ(session_.ShowAll(), RestoreResult::Restored);
  EXPECT_EQ(results_.Rows(), before);
  EXPECT_FALSE(fs::exists(dir_ / kResultSnapshotFile));
  EXPECT_TRUE(session_.FiltersEnabled());
  EXPECT_FALSE(session_.ShowAllEnabled());
}

TEST_F(ListFilterSessionTest, FilterOnEmptyListWritesEmptySnapshot) {
  // With no rows, the snapshot is a zero-byte file, and it still restores.
  const FilterResult filtered = session_.Filter(FilterOf(ResultListKind(), "只看延误"));
  EXPECT_TRUE(filtered.snapshotSaved);
  EXPECT_EQ(filtered.removed, 0u);
  EXPECT_EQ(ReadWholeFile(dir_ / kResultSnapshotFile), "");
  EXPECT_EQ(session_.ShowAll(), RestoreResult::Restored);
  EXPECT_EQ(results_.RowCount(), 0u);
}

TEST_F(ListFilterSessionTest, FilterReplacesOldSnapshot) {
  // A stale snapshot is overwritten by Filter, so show-all brings back the two current rows, not
  // row 9.
  ASSERT_TRUE(WriteWholeFile(dir_ / kResultSnapshotFile, EncodeListSnapshot({ResultRow("9", "x")}, 17)));
  results_.AppendRows({ResultRow("1", "已签收"), ResultRow("2", "未签收")});
  session_.Filter(FilterOf(ResultListKind(), "只看已签收"));
  ASSERT_EQ(session_.ShowAll(), RestoreResult::Restored);
  ASSERT_EQ(results_.RowCount(), 2u);
  EXPECT_EQ(results_.Cell(1, kColSerial), "2");
}

TEST_F(ListFilterSessionTest, SnapshotThatCannotBeWrittenDeletesNothing) {
  // The snapshot's folder does not exist, so it cannot be written.
  ListFilterSession broken(results_, ResultListKind().filters, dir_ / "no-such-folder" / kResultSnapshotFile,
                           kColNumber);
  results_.AppendRows({ResultRow("1", "未签收"), ResultRow("2", "已签收")});
  const FilterResult filtered = broken.Filter(FilterOf(ResultListKind(), "只看未签收"));
  EXPECT_FALSE(filtered.snapshotSaved);
  EXPECT_FALSE(filtered.error.empty());
  EXPECT_EQ(filtered.removed, 0u);
  // Without a saved snapshot nothing is deleted, and the session stays unfiltered.
  EXPECT_EQ(results_.RowCount(), 2u);
  EXPECT_TRUE(broken.FiltersEnabled());
  EXPECT_FALSE(broken.ShowAllEnabled());
}

TEST_F(ListFilterSessionTest, MissingOrUnreadableSnapshotKeepsRowsAndOffersFiltersAgain) {
  for (const bool garbage : {false, true}) {
    results_.ReplaceAll({ResultRow("1", "未签收"), ResultRow("2", "已签收")});
    session_.Filter(FilterOf(ResultListKind(), "只看未签收"));
    ASSERT_EQ(results_.RowCount(), 1u);
    if (garbage) {
      ASSERT_TRUE(WriteWholeFile(dir_ / kResultSnapshotFile, std::string("\x05garbage", 8)));
    } else {
      fs::remove(dir_ / kResultSnapshotFile);
    }
    // Either way the filtered rows stay, and the filters are offered again.
    EXPECT_EQ(session_.ShowAll(), garbage ? RestoreResult::Unreadable : RestoreResult::Missing);
    EXPECT_EQ(results_.RowCount(), 1u);
    EXPECT_TRUE(session_.FiltersEnabled());
    EXPECT_FALSE(session_.ShowAllEnabled());
  }
}

TEST_F(ListFilterSessionTest, SnapshotOfAnotherLengthThanWrittenIsRefusedAndRowsStay) {
  const std::vector<TextTable::Row> rows = {ResultRow("1", "未签收"), ResultRow("2", "已签收")};
  // Filter reports the snapshot's size as snapshotBytes, and show-all restores only a file of
  // exactly that size.
  const std::string written = EncodeListSnapshot(rows, kResultColumnCount);
  // Each case replaces the snapshot with other bytes before show-all. A serial of "10" instead of
  // "1" makes a snapshot one byte longer.
  const struct {
    const char* what;
    std::string file;  // the snapshot's bytes at "显示所有"
  } cases[] = {
      {"zero bytes of the same length", std::string(written.size(), '\0')},  // not readable records either
      {"grown by zero bytes", written + std::string(1 << 20, '\0')},
      {"grown by a row", written + EncodeListSnapshot({ResultRow("3", "x")}, kResultColumnCount)},
      {"cut short by a row", EncodeListSnapshot({rows[0]}, kResultColumnCount)},
      {"other rows, one byte longer", EncodeListSnapshot({ResultRow("10", "未签收"), rows[1]}, kResultColumnCount)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    results_.ReplaceAll(rows);
    const FilterResult filtered = session_.Filter(FilterOf(ResultListKind(), "只看未签收"));
    ASSERT_TRUE(filtered.snapshotSaved);
    EXPECT_EQ(filtered.snapshotBytes, written.size());
    ASSERT_EQ(ReadWholeFile(dir_ / kResultSnapshotFile), written);
    ASSERT_TRUE(WriteWholeFile(dir_ / kResultSnapshotFile, c.file));
    EXPECT_EQ(session_.ShowAll(), RestoreResult::Unreadable);
    // The one row kept by the filter is still the only row.
    ASSERT_EQ(results_.RowCount(), 1u);
    EXPECT_EQ(results_.Cell(0, kColSerial), "1");
    EXPECT_TRUE(session_.FiltersEnabled());
    EXPECT_FALSE(session_.ShowAllEnabled());
  }
  // The same length as written: restored.
  results_.ReplaceAll(rows);
  session_.Filter(FilterOf(ResultListKind(), "只看未签收"));
  // Unchanged bytes restore normally after all the refused cases.
  EXPECT_EQ(session_.ShowAll(), RestoreResult::Restored);
  EXPECT_EQ(results_.Rows(), rows);
}

TEST_F(ListFilterSessionTest, RewriteOfTheWholeListEndsTheFilteredStateDeletionsDoNot) {
  const std::vector<TextTable::Row> rows = {ResultRow("1", "未签收"), ResultRow("2", "已签收"), ResultRow("3", "未签收")};
  // Three ways of rewriting the whole list: ReplaceAll, Clear, and Clear followed by AppendRows.
  const std::function<void()> rewrites[] = {
      [&] { results_.ReplaceAll({ResultRow("7", "x")}); },
      [&] { results_.Clear(); },
      [&] {
        results_.Clear();
        results_.AppendRows({ResultRow("7", "x")});
      },
  };
  for (const auto& rewrite : rewrites) {
    results_.ReplaceAll(rows);
    session_.Filter(FilterOf(ResultListKind(), "只看未签收"));
    ASSERT_EQ(results_.RowCount(), 2u);
    // Deleting rows, writing cells and adding rows keep the filtered state.
    results_.RemoveRowAt(1);
    results_.SetCellAt(0, kColRemark, "y");
    results_.AppendRow(ResultRow("8", "z"));
    EXPECT_TRUE(session_.Filtered());
    // Edits alone do not count as a rewrite, so the snapshot stays.
    EXPECT_FALSE(session_.EndIfListRewritten());
    EXPECT_TRUE(fs::exists(dir_ / kResultSnapshotFile));

    rewrite();
    const std::vector<TextTable::Row> after = results_.Rows();
    // The rewrite ends the filtered state at once, before EndIfListRewritten is called.
    EXPECT_FALSE(session_.Filtered());
    EXPECT_TRUE(session_.FiltersEnabled());
    EXPECT_FALSE(session_.ShowAllEnabled());
    // EndIfListRewritten reports the rewrite once and deletes the snapshot while leaving the new
    // rows as they are. A second call finds nothing to end.
    EXPECT_TRUE(session_.EndIfListRewritten());
    EXPECT_FALSE(fs::exists(dir_ / kResultSnapshotFile));
    EXPECT_FALSE(session_.EndIfListRewritten());
    EXPECT_EQ(results_.Rows(), after);
  }
  // "显示所有" itself rewrites the list and leaves the state unfiltered.
  results_.ReplaceAll(rows);
  session_.Filter(FilterOf(ResultListKind(), "只看未签收"));
  // The rows that show-all puts back do not count as a rewrite of their own.
  EXPECT_EQ(session_.ShowAll(), RestoreResult::Restored);
  EXPECT_FALSE(session_.Filtered());
  EXPECT_FALSE(session_.EndIfListRewritten());
}

TEST_F(ListFilterSessionTest, BothListsFilteredAtOnceRestoreTheirOwnRows) {
  TextTable subscriptions(SubscriptionListKind().titles);
  // The second session has its own table and snapshot file, so each restore touches only its own
  // list.
  ListFilterSession subSession(subscriptions, SubscriptionListKind().filters, dir_ / kSubscriptionSnapshotFile,
                               kSubColNumber);
  results_.AppendRows({ResultRow("1", "未签收"), ResultRow("2", "已签收")});
  subscriptions.AppendRows({{"1", "", "SF1", "", G("订阅成功")}, {"2", "", "SF2", "", G("重复订阅")},
                            {"3", "", "SF3", "", G("订阅成功")}});
  const auto resultsBefore = results_.Rows();
  const auto subscriptionsBefore = subscriptions.Rows();

  session_.Filter(FilterOf(ResultListKind(), "只看已签收"));
  // The subscription failure filter keeps only the duplicate-subscription row, SF2.
  subSession.Filter(FilterOf(SubscriptionListKind(), "只看订阅失败"));
  EXPECT_EQ(results_.RowCount(), 1u);
  ASSERT_EQ(subscriptions.RowCount(), 1u);
  EXPECT_EQ(subscriptions.Cell(0, kSubColNumber), "SF2");

  EXPECT_EQ(session_.ShowAll(), RestoreResult::Restored);
  EXPECT_EQ(subSession.ShowAll(), RestoreResult::Restored);
  EXPECT_EQ(results_.Rows(), resultsBefore);
  EXPECT_EQ(subscriptions.Rows(), subscriptionsBefore);
}

TEST(ListFilterTest, RowsFilteredOutGoesFromTheLastRowUp) {
  TextTable list(ResultColumnTitles());
  list.AppendRows({ResultRow("1", "已签收"), ResultRow("2", "未签收"), ResultRow("3", "已签收")});
  const std::vector<TextTable::RowId> doomed = RowsFilteredOut(list, FilterOf(ResultListKind(), "只看未签收"));
  // Rejected rows are listed last first: the third row, then the first.
  EXPECT_EQ(doomed, (std::vector<TextTable::RowId>{list.IdAt(2), list.IdAt(0)}));
}

}  // namespace
}  // namespace zentrova
