#include "records/xls_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/file_io.h"
#include "records/compound_file.h"
#include "records/xls_writer.h"
#include "xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::DataFile;
using xls_test::G;
using xls_test::TempDir;

// A workbook written by another program (see tools/xls-fixtures): its first
// sheet is not "Sheet1" and holds every kind of cell.
class ForeignWorkbook : public ::testing::Test {
 protected:
  void SetUp() override {
    XlsSheetResult result = ReadXlsFirstSheet(DataFile("xlwt_typed_cells.xls"));
    ASSERT_TRUE(result.ok()) << result.message;
    sheet = std::move(result.sheet);
  }
  XlsSheet sheet;
};

TEST_F(ForeignWorkbook, GivesTheFirstSheetsNameUsedRangeAndTitles) {
  EXPECT_EQ(sheet.name, G("运单"));
  EXPECT_EQ(sheet.row_count, 6u);
  EXPECT_EQ(sheet.column_count, 6u);
  std::vector<std::string> titles = {G("快递单号"), G("数值"), G("布尔"), G("日期时间"), G("空"), G("备注")};
  EXPECT_EQ(sheet.Titles(), titles);
  EXPECT_EQ(sheet.FindColumn(G("备注")), 5);
  EXPECT_EQ(sheet.FindColumn(G("State")), -1);
}

TEST_F(ForeignWorkbook, ReadsTypedValues) {
  EXPECT_EQ(sheet.Cell(1, 1).type, XlsCellType::Number);
  EXPECT_EQ(sheet.Cell(1, 1).number, 1234567890123.0);
  EXPECT_EQ(sheet.Cell(1, 2).type, XlsCellType::Boolean);
  EXPECT_TRUE(sheet.Cell(1, 2).boolean);
  EXPECT_EQ(sheet.Cell(2, 2).type, XlsCellType::Boolean);
  EXPECT_FALSE(sheet.Cell(2, 2).boolean);
  EXPECT_EQ(sheet.Cell(1, 3).type, XlsCellType::DateTime);
  EXPECT_EQ(sheet.Cell(1, 3).date_time, (DateTime{2016, 8, 6, 9, 5, 7}));
  EXPECT_EQ(sheet.Cell(4, 3).date_time, (DateTime{2016, 8, 6, 0, 0, 0}));
  EXPECT_EQ(sheet.Cell(1, 4).type, XlsCellType::Empty);
  EXPECT_EQ(sheet.Cell(1, 0).type, XlsCellType::Text);
  EXPECT_EQ(sheet.Cell(4, 1).type, XlsCellType::Number);  // a small whole number, stored compactly
  EXPECT_EQ(sheet.Cell(4, 1).number, 7.0);
  EXPECT_EQ(sheet.Cell(5, 2).type, XlsCellType::Empty);   // an error value (#DIV/0!)
  EXPECT_EQ(sheet.Cell(99, 99).type, XlsCellType::Empty);
}

TEST_F(ForeignWorkbook, TurnsCellsIntoTheProgramsTexts) {
  const struct {
    size_t row, column;
    const char* utf8;
  } cases[] = {
      {1, 0, "1234567890123"},   {1, 1, "1234567890123"},          // 13 digits
      {2, 0, "123456789012345"}, {2, 1, "1.234567890123e+014"},    // 15 digits: text kept, number in exponent form
      {3, 1, "12.5"},            {4, 1, "7"},          {5, 1, "0.0001234"},
      {1, 2, "真"},              {2, 2, "假"},          {5, 2, ""},
      {1, 3, "2016年8月6日9时5分7秒"}, {2, 3, "2016年8月6日9时5分"},
      {3, 3, "2016年8月6日9时"},       {4, 3, "2016年8月6日"},
      {1, 4, ""},                {1, 5, "it's <b>&"},  {2, 5, "第二行"},
  };
  for (const auto& c : cases) EXPECT_EQ(sheet.CellText(c.row, c.column), G(c.utf8)) << c.row << "," << c.column;
}

TEST(XlsReader, FindsASheetByNameIgnoringAsciiCase) {
  XlsWorkbook book = XlsWorkbook::Open(DataFile("xlwt_typed_cells.xls"));
  ASSERT_TRUE(book.ok()) << book.message();
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{G("运单"), "Sheet1"}));
  XlsSheet sheet;
  ASSERT_EQ(book.ReadSheet(std::string_view("sheet1"), sheet), XlsReadError::kNone);
  EXPECT_EQ(sheet.name, "Sheet1");
  EXPECT_EQ(sheet.row_count, 2u);
  EXPECT_EQ(sheet.CellText(1, 0), "JT0001");
  EXPECT_EQ(sheet.CellText(1, 1), G("退回"));
  // The first sheet again after the second: each read starts afresh.
  ASSERT_EQ(book.ReadSheet(size_t{0}, sheet), XlsReadError::kNone);
  EXPECT_EQ(sheet.CellText(1, 2), G("真"));

  EXPECT_EQ(book.ReadSheet(std::string_view("Sheet9"), sheet), XlsReadError::kNoSuchSheet);
  EXPECT_EQ(book.ReadSheet(size_t{2}, sheet), XlsReadError::kNoSuchSheet);
  EXPECT_EQ(ReadXlsSheet(DataFile("xlwt_typed_cells.xls"), "Sheet1").sheet.row_count, 2u);
}

TEST(XlsReader, OneSheetReadPicksTheSheetByName) {
  const std::filesystem::path file = DataFile("xlwt_typed_cells.xls");
  XlsSheetResult second = ReadXlsSheet(file, "sHEET1");
  ASSERT_TRUE(second.ok()) << second.message;
  EXPECT_EQ(second.sheet.name, "Sheet1");
  EXPECT_EQ(second.sheet.CellText(1, 1), G("退回"));
  XlsSheetResult first = ReadXlsSheet(file, G("运单"));
  ASSERT_TRUE(first.ok()) << first.message;
  EXPECT_EQ(first.sheet.name, G("运单"));
  EXPECT_EQ(first.sheet.CellText(1, 2), G("真"));  // a boolean, taken from the scan
  EXPECT_EQ(ReadXlsFirstSheet(file).sheet.CellText(1, 2), G("真"));

  XlsSheetResult none = ReadXlsSheet(file, "Sheet9");
  EXPECT_EQ(none.error, XlsReadError::kNoSuchSheet);
  EXPECT_EQ(none.message, "no such sheet in " + file.string());
}

TEST(XlsReader, OneSheetReadPicksTheSheetByPositionAndNamesThemAll) {
  const std::filesystem::path file = DataFile("xlwt_typed_cells.xls");
  const std::vector<std::string> names = {G("运单"), "Sheet1"};
  XlsSheetResult second = ReadXlsSheetAt(file, 1);
  ASSERT_TRUE(second.ok()) << second.message;
  EXPECT_EQ(second.sheet_names, names);
  EXPECT_EQ(second.sheet.CellText(1, 0), "JT0001");
  XlsSheetResult past = ReadXlsSheetAt(file, 2);
  EXPECT_EQ(past.error, XlsReadError::kNoSuchSheet);
  EXPECT_EQ(past.sheet_names, names);
}

TEST(XlsReader, RepeatedSharedTextsReadTheSameInEveryCell) {
  TempDir dir;
  const std::string long_text = G("【杭州市】快件已到达 杭州转运中心，正发往下一站");
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < 300; ++r) rows.push_back({long_text, "n" + std::to_string(r % 7), long_text + std::to_string(r)});
  ASSERT_TRUE(WriteXlsWorkbook(dir / "shared.xls", {{"S", rows}}).ok());
  XlsSheetResult read = ReadXlsFirstSheet(dir / "shared.xls");
  ASSERT_TRUE(read.ok()) << read.message;
  ASSERT_EQ(read.sheet.row_count, 300u);
  // Each shared text is kept once: every cell showing it gives its number.
  EXPECT_LE(read.sheet.TextCount(), 1u + 7u + 300u);
  const uint32_t shared = read.sheet.Cell(0, 0).text_number;
  EXPECT_EQ(read.sheet.Text(shared), long_text);
  for (size_t r = 0; r < 300; ++r) {
    ASSERT_EQ(read.sheet.Cell(r, 0).text_number, shared) << r;
    ASSERT_EQ(read.sheet.RowWidth(r), 3u) << r;
    ASSERT_EQ(read.sheet.CellText(r, 0), long_text) << r;
    ASSERT_EQ(read.sheet.CellText(r, 1), "n" + std::to_string(r % 7)) << r;
    ASSERT_EQ(read.sheet.CellText(r, 2), long_text + std::to_string(r)) << r;
  }
}

TEST(XlsReader, FailsClearlyOnFilesThatAreNoWorkbook) {
  TempDir dir;
  std::string good;
  ASSERT_TRUE(BuildXlsWorkbook({{"Sheet1", {{"a", "b"}, {"1", "2"}}}}, good).ok());

  std::string bad_bof = good;
  bad_bof[512] = 0x7F;  // the workbook stream's first record is no longer a BOF
  std::string too_many_rows = good;  // the sheet's size record says 70,000 rows
  size_t dimensions = too_many_rows.find(std::string("\x00\x02\x0e\x00", 4), 512);
  ASSERT_NE(dimensions, std::string::npos);
  too_many_rows[dimensions + 8] = '\x70';
  too_many_rows[dimensions + 9] = '\x11';
  too_many_rows[dimensions + 10] = '\x01';
  std::string bad_fat = good;
  for (size_t i = 76; i < 80; ++i) bad_fat[i] = '\x77';  // sector table far outside the file

  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text.xls", "快递单号\t备注\r\n123\tabc\r\n"},
      {"empty.xls", ""},
      {"truncated.xls", good.substr(0, 1000)},
      {"header-only.xls", good.substr(0, 512)},
      {"bad-bof.xls", bad_bof},
      {"bad-fat.xls", bad_fat},
      {"too-many-rows.xls", too_many_rows},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteWholeFile(dir / c.name, c.bytes));
    XlsSheetResult result = ReadXlsFirstSheet(dir / c.name);
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_NE(result.error, XlsReadError::kMissing) << c.name;
    EXPECT_FALSE(result.message.empty()) << c.name;
  }
  EXPECT_EQ(ReadXlsFirstSheet(dir / "text.xls").error, XlsReadError::kNotWorkbook);
  XlsSheetResult forged = ReadXlsFirstSheet(dir / "too-many-rows.xls");
  EXPECT_EQ(forged.error, XlsReadError::kDamaged);
  EXPECT_NE(forged.message.find("more rows or columns"), std::string::npos) << forged.message;

  // A damaged workbook on which FreeXL itself reads or writes outside its
  // buffers: the program goes on and reports the file as unreadable.
  XlsSheetResult overflow = ReadXlsFirstSheet(DataFile("freexl_overflow.xls"));
  EXPECT_EQ(overflow.error, XlsReadError::kDamaged);
  EXPECT_FALSE(overflow.message.empty());

  XlsSheetResult missing = ReadXlsFirstSheet(dir / "missing.xls");
  EXPECT_EQ(missing.error, XlsReadError::kMissing);
  EXPECT_EQ(ReadXlsFirstSheet(dir.path()).error, XlsReadError::kMissing);  // a folder

  XlsWorkbook book = XlsWorkbook::Open(dir / "missing.xls");
  XlsSheet sheet;
  EXPECT_EQ(book.ReadSheet(size_t{0}, sheet), XlsReadError::kMissing);
  EXPECT_TRUE(book.SheetNames().empty());
}

// A workbook whose globals carry a FILEPASS record (RC4, Excel 97-2003's
// password protection), as a protected workbook's do: the sheets' offsets
// move along with the records after it.
std::string PasswordProtected(const std::string& workbook) {
  std::optional<std::string> stream = ReadCompoundStream(workbook, "Workbook");
  if (!stream) return {};
  auto get16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>((*stream)[at]) |
                                 static_cast<unsigned char>((*stream)[at + 1]) << 8);
  };
  std::string filepass("\x2F\x00\x36\x00\x01\x00\x01\x00\x01\x00", 10);
  filepass.append(48, '\x11');  // salt, verifier and its hash
  const size_t bof_end = 4 + get16(2);
  for (size_t at = bof_end; at + 4 <= stream->size() && get16(at) != 0x000A; at += 4 + get16(at + 2)) {
    if (get16(at) != 0x0085) continue;  // BOUNDSHEET: the sheet's stream offset
    uint32_t offset = 0;
    for (int i = 3; i >= 0; --i) offset = offset << 8 | static_cast<unsigned char>((*stream)[at + 4 + i]);
    offset += static_cast<uint32_t>(filepass.size());
    for (int i = 0; i < 4; ++i) (*stream)[at + 4 + i] = static_cast<char>(offset >> (8 * i));
  }
  stream->insert(bof_end, filepass);
  return BuildCompoundFile("Workbook", *stream);
}

TEST(XlsReader, RefusesPasswordProtectedWorkbooks) {
  TempDir dir;
  std::string good;
  ASSERT_TRUE(BuildXlsWorkbook({{"Sheet1", {{"a", "b"}, {"1", "2"}}}}, good).ok());
  ASSERT_TRUE(WriteWholeFile(dir / "plain.xls", good));
  ASSERT_TRUE(ReadXlsFirstSheet(dir / "plain.xls").ok());
  const std::string locked = PasswordProtected(good);
  ASSERT_FALSE(locked.empty());
  ASSERT_TRUE(WriteWholeFile(dir / "locked.xls", locked));
  const XlsSheetResult read = ReadXlsFirstSheet(dir / "locked.xls");
  EXPECT_EQ(read.error, XlsReadError::kDamaged);
  EXPECT_NE(read.message.find("password"), std::string::npos) << read.message;
  const XlsWorkbook book = XlsWorkbook::Open(dir / "locked.xls");
  EXPECT_EQ(book.error(), XlsReadError::kDamaged);
  EXPECT_NE(book.message().find("password"), std::string::npos) << book.message();
}

// The damaged workbooks fuzzing has found (the compound-file corpus): FreeXL
// reads them in its child, so whatever it does there, this process goes on and
// each file is either read or refused with a reason.
TEST(XlsReader, DamagedWorkbooksCostTheReaderChildNeverTheProgram) {
  const char* source = std::getenv("ZENTROVA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path corpus = std::filesystem::path(source) / "tests/fuzz/corpus/compound_file";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    ++files;
    XlsWorkbook book = XlsWorkbook::Open(entry.path());
    if (book.ok()) {
      for (size_t i = 0; i < book.SheetNames().size(); ++i) {
        XlsSheet sheet;
        const XlsReadError error = book.ReadSheet(i, sheet);
        EXPECT_NE(error, XlsReadError::kMissing) << name;
        if (error != XlsReadError::kNone) continue;
        for (size_t r = 0; r < sheet.row_count; ++r) {
          for (size_t c = 0; c < sheet.RowWidth(r); ++c) (void)sheet.CellText(r, c);
        }
        (void)sheet.Titles();
      }
    } else {
      EXPECT_NE(book.error(), XlsReadError::kMissing) << name;
      EXPECT_FALSE(book.message().empty()) << name;
    }
    const XlsSheetResult first = ReadXlsFirstSheet(entry.path());
    if (!first.ok()) {
      EXPECT_NE(first.error, XlsReadError::kMissing) << name;
      EXPECT_FALSE(first.message.empty()) << name;
    }
    if (name == "freexl_overflow.xls") {
      EXPECT_EQ(first.error, XlsReadError::kDamaged);
    }
  }
  EXPECT_GE(files, 5);
}

}  // namespace
}  // namespace zentrova
