/*
 * Checks exporting lists as text and HTML. Fixed three-row result and subscription lists are
 * compared byte for byte against expected files in data/, with a fake clock fixing every date.
 * Other cases cover the separator written per column, HTML with and without a header row, cutting
 * and escaping an HTML cell, a large HTML file written in pieces against the whole page built in
 * memory, the default file names, and replacing an existing file.
 */
#include "records/list_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "records/list_kinds.h"
#include "xls/xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::DataFile;
using xls_test::G;
using xls_test::TempDir;

// A fixed time keeps the page dates and default names identical from run to run.
const DateTime kNow{2016, 8, 6, 9, 5, 7};

// The three rows of each list that the expected files in data/ hold.
void FillResultList(TextTable& list) {
  // A single long cell, built from 150 repetitions, for the third row.
  const std::string longCell = [] {
    std::string text;
    for (int i = 0; i < 150; ++i) text += G("中");
    return text;
  }();
  list.AppendRow({"1", "2016-08-06 09:00:00", "YT1001", G("圆通"), "2016-08-01 10:00:00", G("【上海】已揽收"),
                  "2016-08-05 18:00:00", G("已签收，签收人：本人"), G("已签收"), G("无"), "5880", "2016-08-01",
                  "10:00:00", "2016-08-05", "18:00:00", "3", G("正常")});
  // The second row mixes HTML marks into a cell and leaves most columns empty.
  list.AppendRow({"2", "2016-08-06 09:00:01", "YT1002", G("圆通"), "", "", "", "", G("查询失败"),
                  G("[破损<退回>] & 赔付"), "", "", "", "", "", "", ""});
  // The third row holds a '%' and a CRLF inside cells, and an empty date.
  list.AppendRow({"3", "", "YT1003", "", longCell, "a%b", G("第一行\r\n第二行"), "", G("未签收"), G("无"), "", "",
                  "", "", "", "", G("超30h未更新")});
}

void FillSubscriptionList(TextTable& list) {
  list.AppendRow({"1", "2016-08-06 09:00:00", "SF100", G("顺丰"), G("订阅成功")});
  list.AppendRow({"2", "2016-08-06 09:00:01", "SF101", G("顺丰"), G("重复订阅")});
  list.AppendRow({"3", "", "SF<102>&", "", G("订阅失败")});
}

TEST(ListExportTest, TextFilesMatchExpectedBytes) {
  TextTable results(ResultListKind().titles);
  FillResultList(results);
  // Each list kind brings its own separator for text export.
  EXPECT_EQ(ListAsText(results, ResultListKind().textSeparator), ReadWholeFile(DataFile("result_three_rows.txt")));
  TextTable subscriptions(SubscriptionListKind().titles);
  FillSubscriptionList(subscriptions);
  EXPECT_EQ(ListAsText(subscriptions, SubscriptionListKind().textSeparator),
            ReadWholeFile(DataFile("subscription_three_rows.txt")));
}

TEST(ListExportTest, HtmlFilesMatchExpectedBytes) {
  const FakeClock clock(kNow);
  const TempDir dir;
  TextTable results(ResultListKind().titles);
  FillResultList(results);
  ASSERT_TRUE(WriteListViewAsHtml(results, dir / "r.html", true, clock));
  EXPECT_EQ(ReadWholeFile(dir / "r.html"), ReadWholeFile(DataFile("result_three_rows.html")));
  TextTable subscriptions(SubscriptionListKind().titles);
  FillSubscriptionList(subscriptions);
  ASSERT_TRUE(WriteListViewAsHtml(subscriptions, dir / "s.html", true, clock));
  EXPECT_EQ(ReadWholeFile(dir / "s.html"), ReadWholeFile(DataFile("subscription_three_rows.html")));
}

TEST(ListExportTest, ResultRowWithThreeCellsGivesSixteenSeparators) {
  TextTable results(ResultListKind().titles);
  results.AppendRow({"1", "2016-08-06 09:00:00", "YT1"});
  // Each of the seventeen columns is followed by the separator: three after the given cells and
  // fourteen for the missing ones, then CRLF.
  EXPECT_EQ(ListAsText(results, "%"), "1%2016-08-06 09:00:00%YT1%" + std::string(14, '%') + "\r\n");
  // A list with no rows exports as empty text, with no title line.
  EXPECT_EQ(ListAsText(TextTable(ResultListKind().titles), "%"), "");
}

TEST(ListExportTest, HtmlWithoutHeaderAndWithoutRows) {
  TextTable list(NumbersListKind().titles);
  const std::string headerless = ListAsHtml(list, "D", false).value();
  EXPECT_EQ(headerless.find("<th>"), std::string::npos);
  // With the header, each title is a th cell indented four spaces and ending in CRLF.
  EXPECT_NE(ListAsHtml(list, "D", true).value().find("    <th>" + G("快递单号") + "</th>\r\n"), std::string::npos);
  // Neither columns nor rows: nothing to write.
  const TextTable bare;
  // With neither columns nor rows there is nothing to export, so no page is built and no file is
  // created.
  EXPECT_FALSE(ListAsHtml(bare, "D", true).has_value());
  const TempDir dir;
  EXPECT_FALSE(WriteListViewAsHtml(bare, dir / "x.html", true, FakeClock(kNow)));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.html"));
}

TEST(ListExportTest, HtmlCellIsCutAtACharacterStartThenEscaped) {
  struct Case {
    const char* what;
    std::string text;
    std::string written;
  };
  const std::string ascii300(300, 'a');
  std::string chinese150;
  for (int i = 0; i < 150; ++i) chinese150 += "\xD6\xD0";  // 中
  // Cells are cut to at most 259 bytes at a character start, and only then escaped. 300 two-byte
  // bytes would split a character at 259, so 258 remain. One ASCII byte plus 258 fits exactly. 258
  // 'c' bytes plus "&&" keeps one '&', which escaping then grows past 259.
  const std::vector<Case> cases = {
      {"short", "abc", "abc"},
      {"empty", "", ""},
      {"300 ASCII bytes", ascii300, std::string(259, 'a')},
      {"exactly 259", std::string(259, 'b'), std::string(259, 'b')},
      {"two-byte character across the cut", chinese150, chinese150.substr(0, 258)},
      {"one byte, then two-byte characters ending at 259", "x" + chinese150, "x" + chinese150.substr(0, 258)},
      {"escapes", "a<b>&c", "a&lt;b&gt;&amp;c"},
      {"escape after the cut", std::string(258, 'c') + "&&", std::string(258, 'c') + "&amp;"},
      {"marks at the edges of sixteen-byte steps", std::string(15, 'a') + "&" + std::string(15, 'b') + "<>",
       std::string(15, 'a') + "&amp;" + std::string(15, 'b') + "&lt;&gt;"},
      {"a mark far into a long text", std::string(100, 'd') + ">" + std::string(40, 'e'),
       std::string(100, 'd') + "&gt;" + std::string(40, 'e')},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlCellText(c.text), c.written) << c.what;
}

TEST(ListExportTest, BigHtmlFileIsTheSameAsTheWholePage) {
  // The file is written as it is built, a piece at a time: many pieces give
  // the bytes the whole page holds.
  TextTable list(ResultListKind().titles);
  std::vector<TextTable::Row> rows;
  for (int i = 0; i < 6000; ++i) {
    TextTable::Row row(list.ColumnTitles().size(), G("已签收<") + std::to_string(i) + "&");
    // Column 3 gets 0 to 299 '>' bytes, so some cells are cut and every mark grows when escaped.
    row[3] = std::string(static_cast<size_t>(i % 300), '>');
    rows.push_back(row);
  }
  list.AppendRows(rows);
  const TempDir dir;
  ASSERT_TRUE(WriteListViewAsHtml(list, dir / "big.html", true, FakeClock(kNow)));
  const std::optional<std::string> page = ListAsHtml(list, HtmlTitleDate(kNow), true);
  ASSERT_TRUE(page.has_value());
  // More than 3 MiB of page makes sure the file is written in many pieces.
  EXPECT_GT(page->size(), size_t{3} << 20);
  EXPECT_EQ(ReadWholeFile(dir / "big.html"), page);
}

TEST(ListExportTest, DefaultNamesAndTitleDate) {
  // Text and HTML names use different date formats for the same moment.
  EXPECT_EQ(TextExportDefaultName(kNow), G("2016-08-06 09时05分07秒查询记录"));
  EXPECT_EQ(HtmlExportDefaultName(kNow), G("2016年08月06日09时05分07秒查询记录"));
  EXPECT_EQ(HtmlTitleDate({2016, 12, 31, 23, 59, 0}), G("2016年12月31日23时59分00秒"));
}

TEST(ListExportTest, ExistingFileIsReplaced) {
  const TempDir dir;
  // The old file is larger than the new page, so a match shows that no stale bytes remain past the
  // new end.
  ASSERT_TRUE(WriteWholeFile(dir / "r.html", std::string(100000, 'z')));
  TextTable subscriptions(SubscriptionListKind().titles);
  FillSubscriptionList(subscriptions);
  ASSERT_TRUE(WriteListViewAsHtml(subscriptions, dir / "r.html", true, FakeClock(kNow)));
  EXPECT_EQ(ReadWholeFile(dir / "r.html"), ReadWholeFile(DataFile("subscription_three_rows.html")));
}

}  // namespace
}  // namespace zentrova
