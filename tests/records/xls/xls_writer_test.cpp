#include "records/xls/xls_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "records/xls/compound_file.h"
#include "records/xls/xls_reader.h"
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
    uint16_t type = byte(0) | byte(1) << 8, length = byte(2) | byte(3) << 8;
    if (type == 0 && length == 0) break;  // padding after the last sheet
    types.push_back(type);
    pos += 4 + length;
  }
  return types;
}

// The shared-string table as a reader following the format sees it: the SST
// record and its CONTINUE records, where a string cut between two records
// goes on after a byte that gives its form again; then the EXTSST index and
// the cells' LABELSST records.
struct Sst {
  struct Entry {
    std::u16string text;
    bool wide = false;    // two bytes per character (as its header says)
    size_t position = 0;  // of its header in the workbook stream
  };
  uint32_t references = 0;
  std::vector<Entry> entries;
  std::vector<size_t> record_sizes;  // SST, then each CONTINUE
  bool split_without_form_byte = false;
  uint16_t bucket = 0;  // EXTSST
  std::vector<std::pair<uint32_t, uint16_t>> marks;
  struct Label {
    uint16_t row, column;
    uint32_t index;
  };
  std::vector<Label> labels;
};

Sst ReadSst(const std::string& file) {
  Sst sst;
  std::optional<std::string> stream = ReadCompoundStream(file, "Workbook");
  EXPECT_TRUE(stream.has_value());
  if (!stream) return sst;
  const std::string& s = *stream;
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
  struct Piece {
    size_t start, size;  // of the record's data in the stream
  };
  std::vector<Piece> pieces;
  size_t pos = 0;
  bool in_sst = false;
  while (pos + 4 <= s.size()) {
    const uint16_t type = u16(pos), length = u16(pos + 2);
    if (type == 0 && length == 0) break;
    if (type == 0x00FC) in_sst = true;
    else if (type != 0x003C) in_sst = false;
    if (in_sst) pieces.push_back({pos + 4, length});
    if (type == 0x00FF) {
      sst.bucket = u16(pos + 4);
      for (size_t at = pos + 6; at + 8 <= pos + 4 + length; at += 8) sst.marks.push_back({u32(at), u16(at + 4)});
    }
    if (type == 0x00FD) sst.labels.push_back({u16(pos + 4), u16(pos + 6), u32(pos + 10)});
    pos += 4 + length;
  }
  if (pieces.empty()) return sst;
  for (const Piece& piece : pieces) sst.record_sizes.push_back(piece.size);
  sst.references = u32(pieces[0].start);
  const uint32_t count = u32(pieces[0].start + 4);
  size_t piece = 0, at = pieces[0].start + 8;
  auto next_piece = [&] {
    ++piece;
    if (piece >= pieces.size()) return false;
    at = pieces[piece].start;
    return true;
  };
  auto end_of_piece = [&] { return at == pieces[piece].start + pieces[piece].size; };
  for (uint32_t i = 0; i < count; ++i) {
    if (end_of_piece() && !next_piece()) break;
    Sst::Entry entry;
    entry.position = at;
    const uint16_t length = u16(at);
    entry.wide = s[at + 2] & 1;
    at += 3;
    bool wide = entry.wide;
    while (entry.text.size() < length) {
      if (end_of_piece()) {
        if (!next_piece()) break;
        const unsigned char form = static_cast<unsigned char>(s[at]);
        if (form > 1) sst.split_without_form_byte = true;
        wide = form & 1;
        ++at;
      }
      char16_t c = static_cast<unsigned char>(s[at++]);
      if (wide) c |= static_cast<unsigned char>(s[at++]) << 8;
      entry.text += c;
    }
    sst.entries.push_back(entry);
  }
  return sst;
}

std::vector<std::u16string> SharedStrings(const std::string& file) {
  std::vector<std::u16string> strings;
  for (const Sst::Entry& entry : ReadSst(file).entries) strings.push_back(entry.text);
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
  EXPECT_EQ(first.Cell(1, 1).type, XlsCellType::Text);  // digits stay text
  EXPECT_EQ(first.Cell(2, 1).type, XlsCellType::Empty);
  EXPECT_EQ(first.FindColumn("STATE"), 3);
  EXPECT_EQ(back.sheets[1].row_count, 0u);
  EXPECT_EQ(Texts(back.sheets[2]), (std::vector<std::vector<std::string>>{{"only"}}));
}

TEST(XlsWriter, SplitsTheSharedStringsOverContinuationRecords) {
  TempDir dir;
  // Many short strings, then strings longer than one record in both stored
  // forms (one byte and two bytes per character).
  XlsSheetData sheet{"Sheet1", {}};
  for (int i = 0; i < 3000; ++i) sheet.rows.push_back({"row " + std::to_string(i), G("第") + std::to_string(i)});
  const std::string ascii_long = Repeat("abcdefghij", 800);     // 8,000 characters, one byte each
  const std::string chinese_long = Repeat(G("快递单号"), 1500);  // 6,000 characters, two bytes each
  sheet.rows.push_back({ascii_long, chinese_long});
  sheet.rows.push_back({"end"});
  std::string bytes;
  ASSERT_TRUE(BuildXlsWorkbook({sheet}, bytes).ok());

  std::vector<uint16_t> types = RecordTypes(bytes);
  EXPECT_GT(std::count(types.begin(), types.end(), 0x003C), 5);  // CONTINUE records
  ASSERT_TRUE(WriteWholeFile(dir / "sst.xls", bytes));
  XlsSheetResult back = ReadXlsFirstSheet(dir / "sst.xls");
  ASSERT_TRUE(back.ok()) << back.message;
  ASSERT_EQ(back.sheet.row_count, 3002u);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(back.sheet.CellText(i, 0), "row " + std::to_string(i));
    ASSERT_EQ(back.sheet.CellText(i, 1), G("第") + std::to_string(i));
  }
  EXPECT_EQ(back.sheet.CellText(3000, 0), ascii_long);
  EXPECT_EQ(back.sheet.CellText(3000, 1), chinese_long);
  EXPECT_EQ(back.sheet.CellText(3001, 0), "end");
}

TEST(XlsWriter, StoresEachTextInTheFormThatHoldsIt) {
  // One byte per character while every character is below U+0100 and the
  // text has at most 8,000 of them; two bytes otherwise.
  const struct {
    const char* label;
    std::string gbk;
    bool wide;
  } cases[] = {
      {"ASCII", "2016-08-06 09:05:07", false},
      {"ASCII of one word or less", "N1", false},
      {"Chinese", G("中通快递"), true},
      {"ASCII and Chinese", "7531" + G("快") + "x", true},
      {"GBK characters below U+0100", G("·×é"), false},
      {"ASCII and a GBK character below U+0100", "a" + G("×") + "b", false},
      {"ASCII of 8,000 characters", std::string(8000, 'a'), false},
      {"ASCII of 8,001 characters", std::string(8001, 'b'), true},
      {"GBK below U+0100, 8,001 characters", Repeat(G("é"), 8001), true},
  };
  XlsSheetData sheet{"Sheet1", {}};
  for (const auto& c : cases) sheet.rows.push_back({c.gbk});
  std::string bytes;
  ASSERT_TRUE(BuildXlsWorkbook({sheet}, bytes).ok());
  const Sst sst = ReadSst(bytes);
  ASSERT_EQ(sst.entries.size(), std::size(cases));
  EXPECT_FALSE(sst.split_without_form_byte);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(sst.entries[i].text, GbkToUtf16(cases[i].gbk)) << cases[i].label;
    EXPECT_EQ(sst.entries[i].wide, cases[i].wide) << cases[i].label;
  }
}

TEST(XlsWriter, RepeatedTextsShareOneEntry) {
  const std::string company = G("中通快递"), state = G("已签收");
  std::vector<XlsSheetData> sheets = {
      {"Sheet1",
       {{"1", company, state, "2016-08-06"},
        {"2", company, state, "2016-08-06"},  // the row above again
        {"3", state, company, "1"},           // the same texts in other columns
        {"", "", "", ""},
        {"2", company, "", "2016-08-07"}}},
      {"Sheet2", {{state, "2016-08-06", "new"}}},  // and on another sheet
  };
  std::string bytes;
  ASSERT_TRUE(BuildXlsWorkbook(sheets, bytes).ok());
  const Sst sst = ReadSst(bytes);
  // Distinct texts in the order first met; every cell that holds a text counts.
  const std::vector<std::string> distinct = {"1", company, state, "2016-08-06", "2", "3", "2016-08-07", "new"};
  ASSERT_EQ(sst.entries.size(), distinct.size());
  for (size_t i = 0; i < distinct.size(); ++i) EXPECT_EQ(sst.entries[i].text, GbkToUtf16(distinct[i])) << i;
  EXPECT_EQ(sst.references, 18u);
  // Each cell points at the entry of its own text.
  ASSERT_EQ(sst.labels.size(), 18u);
  size_t label = 0;
  for (const XlsSheetData& sheet : sheets) {
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
      for (size_t c = 0; c < sheet.rows[r].size(); ++c) {
        if (sheet.rows[r][c].empty()) continue;
        const Sst::Label& cell = sst.labels[label++];
        EXPECT_EQ(cell.row, r);
        EXPECT_EQ(cell.column, c);
        ASSERT_LT(cell.index, sst.entries.size());
        EXPECT_EQ(sst.entries[cell.index].text, GbkToUtf16(sheet.rows[r][c])) << r << " " << c;
      }
    }
  }
}

TEST(XlsWriter, StringsMeetingTheEndOfARecordContinueInTheNext) {
  // Two fillers (one-byte strings are at most 8,000 characters) bring the
  // first record to `left` bytes short of its 8,224; the next string then
  // starts at, or is cut at, that end in each of its forms.
  const std::string chinese = Repeat(G("快递"), 20), ascii = Repeat("ab", 20);
  for (size_t left = 0; left <= 6; ++left) {
    for (const std::string& text : {chinese, ascii}) {
      // 8 bytes of counts, then each filler's 3-byte header and its characters.
      const std::string filler(4000, 'f'), second(8224 - 8 - 3 - 4000 - 3 - left, 'g');
      XlsSheetData sheet{"Sheet1", {{filler, second, text, "end"}}};
      std::string bytes;
      ASSERT_TRUE(BuildXlsWorkbook({sheet}, bytes).ok());
      const Sst sst = ReadSst(bytes);
      ASSERT_EQ(sst.entries.size(), 4u) << left;
      EXPECT_FALSE(sst.entries[1].wide);
      EXPECT_EQ(sst.entries[2].text, GbkToUtf16(text)) << left;
      EXPECT_EQ(sst.entries[3].text, u"end") << left;
      EXPECT_FALSE(sst.split_without_form_byte) << left;
      ASSERT_EQ(sst.record_sizes.size(), 2u) << left;
      // A header with no room for its first character moves to the next record whole.
      const size_t char_size = text == chinese ? 2 : 1;
      EXPECT_EQ(sst.record_sizes[0], left < 3 + char_size ? 8224 - left : 8224 - (left - 3) % char_size) << left;
      // The reader in the workbook agrees.
      TempDir dir;
      ASSERT_TRUE(WriteWholeFile(dir / "edge.xls", bytes));
      XlsSheetResult back = ReadXlsFirstSheet(dir / "edge.xls");
      ASSERT_TRUE(back.ok()) << back.message;
      EXPECT_EQ(back.sheet.CellText(0, 1), second) << left;
      EXPECT_EQ(back.sheet.CellText(0, 2), text) << left;
      EXPECT_EQ(back.sheet.CellText(0, 3), "end") << left;
    }
  }
}

TEST(XlsWriter, TheSharedStringIndexPointsAtItsStrings) {
  // Enough strings for buckets of more than eight, over many records.
  XlsSheetData sheet{"Sheet1", {}};
  for (int i = 0; i < 5000; ++i) sheet.rows.push_back({"n" + std::to_string(i) + Repeat(G("快"), i % 40)});
  std::string bytes;
  ASSERT_TRUE(BuildXlsWorkbook({sheet}, bytes).ok());
  const Sst sst = ReadSst(bytes);
  ASSERT_EQ(sst.entries.size(), 5000u);
  EXPECT_GT(sst.record_sizes.size(), 20u);
  EXPECT_EQ(sst.bucket, 5000 / 128 + 1);
  ASSERT_EQ(sst.marks.size(), (5000 + sst.bucket - 1) / sst.bucket);
  std::optional<std::string> stream = ReadCompoundStream(bytes, "Workbook");
  ASSERT_TRUE(stream);
  for (size_t m = 0; m < sst.marks.size(); ++m) {
    const Sst::Entry& entry = sst.entries[m * sst.bucket];
    EXPECT_EQ(sst.marks[m].first, entry.position) << m;
    // The offset within the record counts its 4-byte header.
    size_t record_start = 0, pos = 0;
    while (pos <= entry.position) {
      record_start = pos;
      pos += 4 + static_cast<unsigned char>((*stream)[pos + 2]) + (static_cast<unsigned char>((*stream)[pos + 3]) << 8);
    }
    EXPECT_EQ(sst.marks[m].second, entry.position - record_start) << m;
  }
  for (const size_t size : sst.record_sizes) EXPECT_LE(size, 8224u);
}

TEST(XlsWriter, SheetsOfViewsGiveTheSameBytes) {
  const std::string long_chinese = Repeat(G("快递单号"), 3000);
  const std::vector<std::vector<XlsSheetData>> workbooks = {
      {{G("查询记录"), {{G("序号"), "State", ""}, {}, {"1", "", long_chinese}, {"", "", ""}}},
       {"Sheet2", {}},
       {"Sheet3", {{"x"}, {"y", G("中通快递")}}}},
      {{"Only", {{"a", "a", "a"}, {"a"}}}},
  };
  for (const auto& sheets : workbooks) {
    std::vector<XlsSheetView> views;
    for (const XlsSheetData& sheet : sheets) {
      XlsSheetView& view = views.emplace_back(sheet.name);
      for (const auto& row : sheet.rows) {
        for (const std::string& cell : row) view.AddCell(cell);
        view.EndRow();
      }
    }
    std::string from_rows, from_views;
    ASSERT_TRUE(BuildXlsWorkbook(sheets, from_rows).ok());
    ASSERT_TRUE(BuildXlsWorkbookFromViews(views, from_views).ok());
    EXPECT_TRUE(from_rows == from_views) << sheets.size();
  }
  // And the same refusals.
  XlsSheetView long_cell("Sheet1");
  const std::string too_long(kXlsMaxCellChars + 1, 'x');
  long_cell.AddCell("a");
  long_cell.EndRow();
  long_cell.AddCell(too_long);
  long_cell.EndRow();
  std::string bytes = "untouched";
  XlsWriteResult refused = BuildXlsWorkbookFromViews({long_cell}, bytes);
  EXPECT_EQ(refused.error, XlsWriteError::kCellTooLong);
  EXPECT_EQ(refused.message, "sheet 1, row 2, column 1: a cell holds at most 32767 characters");
  EXPECT_EQ(bytes, "untouched");
  EXPECT_EQ(BuildXlsWorkbookFromViews({XlsSheetView("a/b")}, bytes).error, XlsWriteError::kBadSheetName);
  EXPECT_EQ(BuildXlsWorkbookFromViews({}, bytes).error, XlsWriteError::kNoSheets);
  TempDir dir;
  EXPECT_EQ(WriteXlsWorkbookFromViews(dir / "none" / "out.xls", {XlsSheetView("S")}).error,
            XlsWriteError::kWriteFailed);
}

TEST(XlsWriter, StoresCellsUpToTheLongestTheFormatHolds) {
  TempDir dir;
  const std::string ascii = Repeat("abcdefghij", 2000);
  const std::string chinese = Repeat(G("备"), kXlsMaxCellChars);
  const std::string mixed = Repeat("x", 9000) + G("快");
  std::string bytes;
  ASSERT_TRUE(BuildXlsWorkbook({{"Sheet1", {{ascii, chinese}, {mixed, "short"}}}}, bytes).ok());
  // As the format has them in its shared-string table...
  std::vector<std::u16string> strings = SharedStrings(bytes);
  ASSERT_EQ(strings.size(), 4u);
  EXPECT_EQ(strings[0], GbkToUtf16(ascii));
  EXPECT_EQ(strings[1], GbkToUtf16(chinese));
  EXPECT_EQ(strings[2], GbkToUtf16(mixed));
  EXPECT_EQ(strings[3], u"short");
  // ...and whole through the reader.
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
    for (int c = 0; c < 17; ++c) row.push_back(std::to_string(r) + "-" + std::to_string(c) + G("快递单号信息"));
    sheet.rows.push_back(std::move(row));
  }
  ASSERT_TRUE(WriteXlsWorkbook(dir / "big.xls", {sheet}).ok());
  std::optional<std::string> bytes = ReadWholeFile(dir / "big.xls");
  ASSERT_TRUE(bytes);
  EXPECT_GT(bytes->size(), 7u * 1024 * 1024);
  uint32_t difat_sectors = 0;
  for (int i = 3; i >= 0; --i) difat_sectors = difat_sectors << 8 | static_cast<unsigned char>((*bytes)[72 + i]);
  EXPECT_GT(difat_sectors, 0u);

  XlsSheetResult back = ReadXlsFirstSheet(dir / "big.xls");
  ASSERT_TRUE(back.ok()) << back.message;
  EXPECT_EQ(back.sheet.row_count, 20000u);
  EXPECT_EQ(back.sheet.column_count, 17u);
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
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.size() % 512, 0u);
}

TEST(XlsWriter, TakesTheFormatsLimitsExactly) {
  TempDir dir;
  XlsSheetData sheet{"Sheet1", {}};
  sheet.rows.assign(kXlsMaxRows, {"n"});
  sheet.rows[0] = std::vector<std::string>(kXlsMaxColumns, "t");
  sheet.rows[0].push_back("");  // empty cells past the last column are no column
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
  ASSERT_TRUE(WriteWholeFile(target, "old bytes"));

  auto rows_of = [](size_t count) { return std::vector<std::vector<std::string>>(count, {"x"}); };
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
    EXPECT_EQ(CheckXlsWorkbook(c.sheets).error, c.error) << c.label;
  }
  EXPECT_EQ(ReadWholeFile(target), std::optional<std::string>("old bytes"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

  // 31 characters, Chinese included, is a good name.
  EXPECT_TRUE(CheckXlsWorkbook({{Repeat(G("表"), 31), {}}}).ok());
}

TEST(XlsWriter, ReportsAFailedWrite) {
  TempDir dir;
  XlsWriteResult result = WriteXlsWorkbook(dir / "no-such-folder" / "out.xls", {{"Sheet1", {{"a"}}}});
  EXPECT_EQ(result.error, XlsWriteError::kWriteFailed);
  EXPECT_FALSE(result.message.empty());
}

}  // namespace
}  // namespace zentrova
