/*
 * Tests the XLS writer by building workbooks in memory or on disk and checking them two ways:
 * through the workbook reader, and by walking the records of the compound file's Workbook stream
 * directly. ReadAll and Texts turn a written file into sheet names and a rows-by-columns grid of
 * texts. RecordTypes lists the record types, and SharedStrings rebuilds the shared-string table,
 * joining strings that were split across continuation records. The tests cover round trips, very
 * long cells, files too big for the header's sector table, repeatable output, the format's exact
 * limits, and refusals that must leave the target file untouched.
 */
#include "records/xls_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "records/compound_file.h"
#include "records/xls_reader.h"
#include "xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::G;
using xls_test::TempDir;

// Every sheet of the workbook at `path`, as texts.
struct ReadBack {
  std::vector<std::string> names;
  std::vector<XlsSheet> sheets;
};

// Failures here are reported with EXPECT rather than ASSERT, so a failed open or read still
// returns whatever was gathered and lets the calling test report its own mismatches.
ReadBack ReadAll(const std::filesystem::path& path) {
  ReadBack back;
  XlsWorkbook book = XlsWorkbook::Open(path);
  EXPECT_TRUE(book.ok()) << book.message();
  back.names = book.SheetNames();
  for (size_t i = 0; i < back.names.size(); ++i) {
    XlsSheet sheet;
    EXPECT_EQ(book.ReadSheet(i, sheet), XlsReadError::kNone) << book.message();
    back.sheets.push_back(std::move(sheet));
  }
  return back;
}

// The texts of a sheet, rows × used columns.
std::vector<std::vector<std::string>> Texts(const XlsSheet& sheet) {
  // Each row is padded to column_count with CellText, so a stored empty row or a short row comes
  // back as empty strings, like the all-empty fifth row the round-trip test expects.
  std::vector<std::vector<std::string>> rows(sheet.row_count);
  for (size_t r = 0; r < sheet.row_count; ++r) {
    for (size_t c = 0; c < sheet.column_count; ++c) rows[r].push_back(sheet.CellText(r, c));
  }
  return rows;
}

// Record types of the workbook stream in order.
std::vector<uint16_t> RecordTypes(const std::string& file) {
  std::vector<uint16_t> types;
  std::optional<std::string> stream = ReadCompoundStream(file, "Workbook");
  EXPECT_TRUE(stream.has_value());
  if (!stream) return types;
  size_t pos = 0;
  while (pos + 4 <= stream->size()) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>((*stream)[pos + i]); };
    // Each record starts with a little-endian 16-bit type and a 16-bit length; pos then skips that
    // 4-byte header plus the body.
    uint16_t type = byte(0) | byte(1) << 8, length = byte(2) | byte(3) << 8;
    if (type == 0 && length == 0) break;  // padding after the last sheet
    types.push_back(type);
    pos += 4 + length;
  }
  return types;
}

// The shared-string table as a reader following the format sees it: the SST
// record and its CONTINUE records, where a string cut between two records
// goes on after a byte that gives its form again.
std::vector<std::u16string> SharedStrings(const std::string& file) {
  std::vector<std::u16string> strings;
  std::optional<std::string> stream = ReadCompoundStream(file, "Workbook");
  if (!stream) return strings;
  std::vector<std::string> pieces;
  size_t pos = 0;
  bool in_sst = false;
  while (pos + 4 <= stream->size()) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>((*stream)[pos + i]); };
    uint16_t type = byte(0) | byte(1) << 8, length = byte(2) | byte(3) << 8;
    // Collection starts at the SST record (0x00FC) and stops at the first later record that is not
    // a CONTINUE (0x003C).
    if (type == 0x00FC) in_sst = true;
    else if (type != 0x003C && in_sst) break;
    if (in_sst) pieces.push_back(stream->substr(pos + 4, length));
    pos += 4 + length;
  }
  if (pieces.empty()) return strings;
  // The SST body opens with two 32-bit counts, so strings start at offset 8; the number of strings
  // is read from bytes 4 and 5 of the first piece.
  size_t piece = 0, at = 8;
  auto u8 = [&]() { return static_cast<unsigned char>(pieces[piece][at++]); };
  auto count = [&]() { return static_cast<uint32_t>(static_cast<unsigned char>(pieces[0][4]) |
                                                    static_cast<unsigned char>(pieces[0][5]) << 8); };
  for (uint32_t i = 0; i < count(); ++i) {
    // A string that starts exactly at a piece's end begins in the next piece with no extra form
    // byte; its own header supplies the form.
    if (at == pieces[piece].size()) { ++piece; at = 0; }
    // Each string has a 16-bit character count, then a flags byte whose bit 0 means two bytes per
    // character.
    uint16_t length = u8();
    length |= u8() << 8;
    bool wide = u8() & 1;
    std::u16string text;
    while (text.size() < length) {
      // When the characters run past a piece, the next piece begins with a fresh form byte, so a
      // string may switch between one and two bytes per character partway through.
      if (at == pieces[piece].size()) { ++piece; at = 0; wide = u8() & 1; }
      char16_t c = u8();
      if (wide) c |= u8() << 8;
      text += c;
    }
    strings.push_back(text);
  }
  return strings;
}

std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(XlsWriter, RoundTripsSheetsTitlesRowsAndTexts) {
  TempDir dir;
  const std::string long_cell = Repeat(G("快"), 150) + Repeat("x", 150);  // 300 characters
  std::vector<XlsSheetData> sheets = {
      {G("查询记录"),
       {{G("序号"), G("快递单号"), G("备注"), "State"},
        {"1", "1234567890123", "it's", "<b>&"},
        {"2", "", G("中文 备注"), ""},  // empty cells inside and at the end
        {"3", "123456789012345", long_cell, "x"},
        {},                              // an empty row keeps its place
        {"5", "", "", "last"}}},
      {"Sheet2", {}},
      {"Other", {{"only"}}},
  };
  ASSERT_TRUE(WriteXlsWorkbook(dir / "out.xls", sheets).ok());

  ReadBack back = ReadAll(dir / "out.xls");
  ASSERT_EQ(back.names, (std::vector<std::string>{G("查询记录"), "Sheet2", "Other"}));
  const XlsSheet& first = back.sheets[0];
  // The empty fifth row still counts, giving six rows; the column count comes from the widest row,
  // four.
  EXPECT_EQ(first.row_count, 6u);
  EXPECT_EQ(first.column_count, 4u);
  std::vector<std::vector<std::string>> expected = {
      {G("序号"), G("快递单号"), G("备注"), "State"},
      {"1", "1234567890123", "it's", "<b>&"},
      {"2", "", G("中文 备注"), ""},
      {"3", "123456789012345", long_cell, "x"},
      {"", "", "", ""},
      {"5", "", "", "last"},
  };
  EXPECT_EQ(Texts(first), expected);
  // The 13-digit number is kept as a text cell, not turned into a numeric one.
  EXPECT_EQ(first.Cell(1, 1).type, XlsCellType::Text);  // digits stay text
  EXPECT_EQ(first.Cell(2, 1).type, XlsCellType::Empty);
  // The lookup ignores case: "STATE" finds the "State" title at index 3.
  EXPECT_EQ(first.FindColumn("STATE"), 3);
  // Sheet2 was given no rows and comes back with none.
  EXPECT_EQ(back.sheets[1].row_count, 0u);
  EXPECT_EQ(Texts(back.sheets[2]), (std::vector<std::vector<std::string>>{{"only"}}));
}

TEST(XlsWriter, SplitsTheSharedStringsOverContinuationRecords) {
  TempDir dir;
  // Many short strings, then strings longer than one record in both stored
  // forms (one byte and two bytes per character).
  XlsSheetData sheet{"Sheet1", {}};
  // 3,000 rows of two distinct texts make 6,000 shared strings before the two long ones are added.
  for (int i = 0; i < 3000; ++i) sheet.rows.push_back({"row " + std::to_string(i), G("第") + std::to_string(i)});
  const std::string ascii_long = Repeat("abcdefghij", 800);     // 8,000 characters, one byte each
  const std::string chinese_long = Repeat(G("快递单号"), 1500);  // 6,000 characters, two bytes each
  sheet.rows.push_back({ascii_long, chinese_long});
  sheet.rows.push_back({"end"});
  std::string bytes;
  ASSERT_TRUE(BuildXlsWorkbook({sheet}, bytes).ok());

  std::vector<uint16_t> types = RecordTypes(bytes);
  // Requiring more than five CONTINUE records makes sure the table really is spread over
  // continuation records and the reader has to join them.
  EXPECT_GT(std::count(types.begin(), types.end(), 0x003C), 5);  // CONTINUE records
  ASSERT_TRUE(WriteWholeFile(dir / "sst.xls", bytes));
  XlsSheetResult back = ReadXlsFirstSheet(dir / "sst.xls");
  ASSERT_TRUE(back.ok()) << back.message;
  // 3,000 short rows plus the long row and the "end" row make 3,002.
  ASSERT_EQ(back.sheet.row_count, 3002u);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(back.sheet.CellText(i, 0), "row " + std::to_string(i));
    ASSERT_EQ(back.sheet.CellText(i, 1), G("第") + std::to_string(i));
  }
  EXPECT_EQ(back.sheet.CellText(3000, 0), ascii_long);
  EXPECT_EQ(back.sheet.CellText(3000, 1), chinese_long);
  EXPECT_EQ(back.sheet.CellText(3001, 0), "end");
}

TEST(XlsWriter, StoresCellsUpToTheLongestTheFormatHolds) {
  TempDir dir;
  // ascii is 20,000 characters, chinese exactly the longest cell allowed, and mixed 9,001
  // characters with one non-ASCII character at the end.
  const std::string ascii = Repeat("abcdefghij", 2000);
  const std::string chinese = Repeat(G("备"), kXlsMaxCellChars);
  const std::string mixed = Repeat("x", 9000) + G("快");
  std::string bytes;
  ASSERT_TRUE(BuildXlsWorkbook({{"Sheet1", {{ascii, chinese}, {mixed, "short"}}}}, bytes).ok());
  // As the format has them in its shared-string table...
  std::vector<std::u16string> strings = SharedStrings(bytes);
  // Four distinct texts give four shared strings, in the order the cells were written, row by row.
  ASSERT_EQ(strings.size(), 4u);
  EXPECT_EQ(strings[0], GbkToUtf16(ascii));
  EXPECT_EQ(strings[1], GbkToUtf16(chinese));
  EXPECT_EQ(strings[2], GbkToUtf16(mixed));
  EXPECT_EQ(strings[3], u"short");
  // ...and whole through the reader, which FreeXL alone would cut after 8,229 characters.
  ASSERT_TRUE(WriteWholeFile(dir / "long.xls", bytes));
  XlsSheetResult back = ReadXlsFirstSheet(dir / "long.xls");
  ASSERT_TRUE(back.ok()) << back.message;
  EXPECT_EQ(back.sheet.CellText(0, 0), ascii);
  EXPECT_EQ(back.sheet.CellText(0, 1), chinese);
  EXPECT_EQ(back.sheet.CellText(1, 0), mixed);
  EXPECT_EQ(back.sheet.CellText(1, 1), "short");
}

TEST(XlsWriter, WritesFilesBeyondTheHeadersSectorTable) {
  TempDir dir;
  // 109 table sectors in the header reach 7,143,424 bytes; this workbook needs more.
  XlsSheetData sheet{G("大表"), {}};
  for (int r = 0; r < 20000; ++r) {
    std::vector<std::string> row;
    // 20,000 rows of 17 distinct texts push the file past the size the header's sector table can
    // map.
    for (int c = 0; c < 17; ++c) row.push_back(std::to_string(r) + "-" + std::to_string(c) + G("快递单号信息"));
    sheet.rows.push_back(std::move(row));
  }
  ASSERT_TRUE(WriteXlsWorkbook(dir / "big.xls", {sheet}).ok());
  std::optional<std::string> bytes = ReadWholeFile(dir / "big.xls");
  ASSERT_TRUE(bytes);
  // 7 MiB is 7,340,032 bytes, already past the 7,143,424 that 109 table sectors map (109 × 128
  // entries × 512-byte sectors).
  EXPECT_GT(bytes->size(), 7u * 1024 * 1024);
  uint32_t difat_sectors = 0;
  // Reads the little-endian 32-bit value at header offset 72, which the compound-file format uses
  // for the number of extra sector-table sectors; non-zero means the table goes on beyond the
  // header.
  for (int i = 3; i >= 0; --i) difat_sectors = difat_sectors << 8 | static_cast<unsigned char>((*bytes)[72 + i]);
  EXPECT_GT(difat_sectors, 0u);

  XlsSheetResult back = ReadXlsFirstSheet(dir / "big.xls");
  ASSERT_TRUE(back.ok()) << back.message;
  EXPECT_EQ(back.sheet.row_count, 20000u);
  EXPECT_EQ(back.sheet.column_count, 17u);
  // Checks the first, second, middle and last rows at the first and last columns.
  for (size_t r : {0, 1, 9999, 19999}) {
    for (size_t c : {0, 16}) {
      EXPECT_EQ(back.sheet.CellText(r, c), std::to_string(r) + "-" + std::to_string(c) + G("快递单号信息"));
    }
  }
}

TEST(XlsWriter, GivesTheSameBytesForTheSameSheets) {
  std::vector<XlsSheetData> sheets = {{"Sheet1", {{G("快递单号"), G("备注")}, {"1", "a"}}}, {"Sheet2", {}}};
  std::string first, second;
  ASSERT_TRUE(BuildXlsWorkbook(sheets, first).ok());
  ASSERT_TRUE(BuildXlsWorkbook(sheets, second).ok());
  // The output must depend only on the sheets given, so two builds compare equal.
  EXPECT_EQ(first, second);
  // The compound file is made of whole 512-byte sectors, so its size is a multiple of 512.
  EXPECT_EQ(first.size() % 512, 0u);
}

TEST(XlsWriter, TakesTheFormatsLimitsExactly) {
  TempDir dir;
  XlsSheetData sheet{"Sheet1", {}};
  // Fills exactly kXlsMaxRows rows, the 65,536 that the refusal test's "65537 rows" case goes one
  // past.
  sheet.rows.assign(kXlsMaxRows, {"n"});
  // The first row uses every allowed column, 256.
  sheet.rows[0] = std::vector<std::string>(kXlsMaxColumns, "t");
  sheet.rows[0].push_back("");  // empty cells past the last column are no column
  // The second row holds one cell of exactly kXlsMaxCellChars characters, one under the refused
  // 32,768.
  sheet.rows[1] = {std::string(kXlsMaxCellChars, 'c')};
  ASSERT_TRUE(WriteXlsWorkbook(dir / "limits.xls", {sheet}).ok());
  XlsSheetResult back = ReadXlsFirstSheet(dir / "limits.xls");
  ASSERT_TRUE(back.ok()) << back.message;
  EXPECT_EQ(back.sheet.row_count, kXlsMaxRows);
  EXPECT_EQ(back.sheet.column_count, kXlsMaxColumns);
  EXPECT_EQ(back.sheet.CellText(kXlsMaxRows - 1, 0), "n");
  EXPECT_EQ(back.sheet.CellText(0, kXlsMaxColumns - 1), "t");
  EXPECT_EQ(back.sheet.CellText(1, 0), std::string(kXlsMaxCellChars, 'c'));
}

TEST(XlsWriter, RefusesWorkbooksBeyondTheLimitsBeforeTouchingTheTarget) {
  TempDir dir;
  const std::filesystem::path target = dir / "old.xls";
  // A file already at the target lets the test prove that no refused write replaces or truncates
  // it.
  ASSERT_TRUE(WriteWholeFile(target, "old bytes"));

  auto rows_of = [](size_t count) { return std::vector<std::vector<std::string>>(count, {"x"}); };
  // Each case breaks one limit. The Chinese case shows that the cell limit counts characters, not
  // bytes, and the last case shows that sheet names clash regardless of case.
  const struct {
    const char* label;
    std::vector<XlsSheetData> sheets;
    XlsWriteError error;
  } cases[] = {
      {"no sheets", {}, XlsWriteError::kNoSheets},
      {"65537 rows", {{"Sheet1", rows_of(kXlsMaxRows + 1)}}, XlsWriteError::kTooManyRows},
      {"257 columns", {{"Sheet1", {std::vector<std::string>(kXlsMaxColumns + 1, "c")}}}, XlsWriteError::kTooManyColumns},
      {"32768 characters", {{"Sheet1", {{"a"}, {"b", std::string(kXlsMaxCellChars + 1, 'x')}}}}, XlsWriteError::kCellTooLong},
      {"32768 Chinese characters", {{"Sheet1", {{Repeat(G("快"), kXlsMaxCellChars + 1)}}}}, XlsWriteError::kCellTooLong},
      {"empty name", {{"", {}}}, XlsWriteError::kBadSheetName},
      {"32-character name", {{std::string(32, 'n'), {}}}, XlsWriteError::kBadSheetName},
      {"slash in name", {{"a/b", {}}}, XlsWriteError::kBadSheetName},
      {"bracket in name", {{"[x]", {}}}, XlsWriteError::kBadSheetName},
      {"same name twice", {{"Sheet1", {}}, {"SHEET1", {}}}, XlsWriteError::kBadSheetName},
  };
  for (const auto& c : cases) {
    XlsWriteResult result = WriteXlsWorkbook(target, c.sheets);
    EXPECT_EQ(result.error, c.error) << c.label;
    EXPECT_FALSE(result.message.empty()) << c.label;
    // CheckXlsWorkbook alone must reach the same verdict as the writer, without touching any file.
    EXPECT_EQ(CheckXlsWorkbook(c.sheets).error, c.error) << c.label;
  }
  EXPECT_EQ(ReadWholeFile(target), std::optional<std::string>("old bytes"));
  // The folder still holds only old.xls, so no temporary or partial output was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

  // 31 characters, Chinese included, is a good name.
  EXPECT_TRUE(CheckXlsWorkbook({{Repeat(G("表"), 31), {}}}).ok());
}

TEST(XlsWriter, ReportsAFailedWrite) {
  TempDir dir;
  // The parent folder does not exist, so the sheets pass the checks and the write itself fails.
  XlsWriteResult result = WriteXlsWorkbook(dir / "no-such-folder" / "out.xls", {{"Sheet1", {{"a"}}}});
  EXPECT_EQ(result.error, XlsWriteError::kWriteFailed);
  EXPECT_FALSE(result.message.empty());
}

}  // namespace
}  // namespace zentrova
