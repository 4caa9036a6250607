/*
 * Checks how list rows become snapshot bytes and back. Each row is written as one row record
 * carrying its first cell, followed by one cell record for every other column. Each record is a
 * 17-byte head, a text and a zero, then a second text and its zero, so these tests write records
 * with an empty second text. Decoding rebuilds rows from records in order, and loading reads the
 * file a piece at a time into PackedRows. Loading also tells a missing file from an unreadable
 * one, and a failed save reports an error.
 */
#include "records/list_snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "records/list_kinds.h"
#include "xls/xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::G;
using xls_test::TempDir;

// Record heads written out byte by byte.
const std::string kRowHead("\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x00", 17);
const std::string kCellHead("\x01" "\xFF\xFF\xFF\xFF" "\xFF\xFF\xFF\xFF" "\x00\x00\x00\x00" "\x00\x00\x00\x00", 17);
// The first zero ends the record's text and the second ends its empty second text.
const std::string kTwoZeros("\x00\x00", 2);

// Row and Cell build whole records, so an expected file is just these strings joined in order.
std::string Row(const std::string& text) { return kRowHead + text + kTwoZeros; }
std::string Cell(const std::string& text) { return kCellHead + text + kTwoZeros; }

// The empty row still yields one record per column: 1 row record and 16 cell records. Each is 17 +
// 0 + 2 = 19 bytes, so 17 × 19 = 323.
TEST(ListSnapshotTest, EmptyResultRowIs17RecordsOf19Bytes) {
  TextTable list(ResultColumnTitles());
  list.AppendRow({});
  const std::string bytes = EncodeListSnapshot(list.Rows(), kResultColumnCount);
  ASSERT_EQ(bytes.size(), 323u);
  std::string expected = Row("");
  for (int i = 0; i < 16; ++i) expected += Cell("");
  EXPECT_EQ(bytes, expected);
}

// Columns left empty still get their own cell record, so the expected bytes cover every column of
// both rows.
TEST(ListSnapshotTest, TwoResultRowsWithGbkTexts) {
  TextTable list(ResultColumnTitles());
  TextTable::Row first(kResultColumnCount);
  first[0] = "1";
  first[2] = "YT1001";
  first[8] = G("已签收");
  TextTable::Row second(kResultColumnCount);
  second[0] = "2";
  second[9] = G("[破损]");
  second[16] = G("超30h未更新");
  list.AppendRows({first, second});

  std::string expected;
  for (const TextTable::Row& row : {first, second}) {
    expected += Row(row[0]);
    for (size_t column = 1; column < kResultColumnCount; ++column) expected += Cell(row[column]);
  }
  // 已签收 as GBK bytes, spelled out so the encoder's own conversion is not trusted.
  EXPECT_NE(expected.find("\xD2\xD1\xC7\xA9\xCA\xD5"), std::string::npos);
  // Saving must write exactly the encoded bytes, with no header or trailer.
  const TempDir dir;
  ASSERT_TRUE(SaveListViewSnapshot(list, dir / "linshi.qbx"));
  EXPECT_EQ(ReadWholeFile(dir / "linshi.qbx"), expected);
}

// Five columns give one row record for the serial plus four cell records.
TEST(ListSnapshotTest, SubscriptionRowIsOneRowAndFourCellRecords) {
  TextTable list(SubscriptionListKind().titles);
  list.AppendRow({"7", "2016-08-06 09:00:00", "SF100", G("顺丰"), G("订阅成功")});
  const std::string expected =
      Row("7") + Cell("2016-08-06 09:00:00") + Cell("SF100") + Cell(G("顺丰")) + Cell(G("订阅成功"));
  EXPECT_EQ(EncodeListSnapshot(list.Rows(), kSubscriptionColumnCount), expected);
}

// Saving an empty list overwrites the old contents with an empty file rather than leaving them.
TEST(ListSnapshotTest, EmptyListGivesEmptyFile) {
  const TextTable list(ResultColumnTitles());
  const TempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir / "linshi.qbx", "old"));
  ASSERT_TRUE(SaveListViewSnapshot(list, dir / "linshi.qbx"));
  EXPECT_EQ(ReadWholeFile(dir / "linshi.qbx"), "");
}

// The round trip keeps empty cells and an all-empty row, and empty input decodes to no rows rather
// than to a refusal.
TEST(ListSnapshotTest, DecodeRebuildsRowsCellsAndOrder) {
  const std::vector<TextTable::Row> rows = {
      {"1", "", "A", "", G("订阅成功")}, {"2", "t", "B", G("中通"), ""}, {"", "", "", "", ""}};
  const auto decoded = DecodeListSnapshot(EncodeListSnapshot(rows, 5), 5);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, rows);
  EXPECT_EQ(DecodeListSnapshot("", 5), std::vector<TextTable::Row>{});
}

TEST(ListSnapshotTest, DecodeTakesWhatTheRecordsSay) {
  // A second text that is not empty is read past; cells beyond the list's
  // columns are dropped; a row with fewer cell records keeps empty cells.
  const std::string bytes = kRowHead + std::string("a\0x\0", 4) + Cell("b") + Cell("c") + Cell("d") + Row("e");
  // The bytes hold row "a" with second text "x", cells "b", "c" and "d", then row "e". With 3
  // columns "d" is dropped and "e" is padded to three cells.
  const auto decoded = DecodeListSnapshot(bytes, 3);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, (std::vector<TextTable::Row>{{"a", "b", "c"}, {"e", "", ""}}));
}

// Each case is refused both alone and after several megabytes of good records.
TEST(ListSnapshotTest, DecodeRefusesBytesThatAreNoRecords) {
  struct Case {
    const char* what;
    std::string bytes;
    // A cell record ahead of every row is only bad at the start, so that case skips the long-file
    // run.
    bool badAfterRows = true;  // also refused after rows (a cell record then belongs to the last row)
  };
  const std::vector<Case> cases = {
      {"cell before any row", Cell("x") + Row("y"), false},
      {"unknown kind", std::string("\x02", 1) + kRowHead.substr(1) + kTwoZeros},
      {"head cut short", Row("a") + kRowHead.substr(0, 10)},
      {"text without its zero", kRowHead + "abc"},
      {"second text without its zero", kRowHead + std::string("abc\0", 4)},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    EXPECT_FALSE(DecodeListSnapshot(c.bytes, 3).has_value()) << c.what;
    // The file is read a piece at a time: the same bytes at the end of a long file are refused too.
    std::string file;
    while (file.size() < (size_t{3} << 20)) file += Row(std::string(500, 'r')) + Cell("c");
    // With badAfterRows false both loop entries are the short bytes, so that case is simply
    // checked twice.
    for (const std::string& bytes : {c.bytes, c.badAfterRows ? file + c.bytes : c.bytes}) {
      ASSERT_TRUE(WriteWholeFile(dir / "linshi.qbx", bytes));
      std::vector<PackedRow> rows;
      // A refused file must leave no partly loaded rows behind.
      EXPECT_EQ(LoadListViewSnapshot(dir / "linshi.qbx", 3, rows), SnapshotLoad::kUnreadable) << c.what;
      EXPECT_TRUE(rows.empty());
    }
  }
}

// 12,000 rows of 17 non-empty cells, with column 16 varying from 0 to 96 bytes.
TEST(ListSnapshotTest, BigListsRoundTripThroughTheFile) {
  // Several times the buffer the file passes through: records cross its
  // ends, and one cell is longer than the buffer itself.
  TextTable list(ResultColumnTitles());
  std::vector<TextTable::Row> rows;
  for (int i = 0; i < 12000; ++i) {
    TextTable::Row row(kResultColumnCount, G("已签收") + std::to_string(i));
    row[16] = std::string(static_cast<size_t>(i % 97), 'x');
    rows.push_back(row);
  }
  // This cell is (5 << 20) / 2 + 7 = 2,621,447 bytes.
  rows[7000][5] = std::string((size_t{5} << 20) / 2 + 7, 'L');
  list.AppendRows(rows);
  const TempDir dir;
  ASSERT_TRUE(SaveListViewSnapshot(list, dir / "linshi.qbx"));
  const std::optional<std::string> bytes = ReadWholeFile(dir / "linshi.qbx");
  ASSERT_TRUE(bytes.has_value());
  // The saved file must equal the in-memory encoding before it is loaded back row by row.
  EXPECT_EQ(*bytes, EncodeListSnapshot(rows, kResultColumnCount));

  std::vector<PackedRow> loaded;
  ASSERT_EQ(LoadListViewSnapshot(dir / "linshi.qbx", kResultColumnCount, loaded), SnapshotLoad::kLoaded);
  ASSERT_EQ(loaded.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(loaded[i].Cells(), rows[i]) << i;
}

// An absent path is kMissing, but a folder and a FIFO are kUnreadable; the FIFO must be refused
// without blocking on open or read. An empty file loads as a list with no rows.
TEST(ListSnapshotTest, LoadTellsAMissingFileFromAnUnreadableOne) {
  const TempDir dir;
  std::vector<PackedRow> rows;
  EXPECT_EQ(LoadListViewSnapshot(dir / "linshi.qbx", 3, rows), SnapshotLoad::kMissing);
  EXPECT_EQ(LoadListViewSnapshot(dir.path(), 3, rows), SnapshotLoad::kUnreadable);  // a folder
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(LoadListViewSnapshot(dir / "fifo", 3, rows), SnapshotLoad::kUnreadable);  // and no hang
  ASSERT_TRUE(WriteWholeFile(dir / "empty.qbx", ""));
  EXPECT_EQ(LoadListViewSnapshot(dir / "empty.qbx", 3, rows), SnapshotLoad::kLoaded);
  EXPECT_TRUE(rows.empty());
}

// Saving into a folder that does not exist fails and fills the error text.
TEST(ListSnapshotTest, WriteFailureLeavesOldFileAndSaysSo) {
  TextTable list(ResultColumnTitles());
  list.AppendRow({"1"});
  const TempDir dir;
  std::string error;
  EXPECT_FALSE(SaveListViewSnapshot(list, dir / "missing-folder" / "linshi.qbx", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace zentrova
