/*
 * Exercises the xls reader two ways: through the one-shot ReadXlsFirstSheet, ReadXlsSheet and
 * ReadXlsSheetAt results, and through XlsWorkbook::Open followed by ReadSheet per sheet. Inputs
 * come from three places: fixtures made by other writers and checked against a TSV of expected
 * cells, workbooks built with WriteXlsWorkbook or BuildXlsWorkbook and then damaged byte by byte,
 * and streams put together record by record with StreamBuilder and wrapped by BuildCompoundFile.
 * Each failure must carry a specific XlsReadError and a non-empty message. Texts are compared as
 * GBK, through G or GbkToUtf8.
 */
#include "records/xls/xls_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "foundation/file_io.h"
#include "records/xls/compound_file.h"
#include "records/xls/little_endian.h"
#include "records/xls/xls_writer.h"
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
  // An ASSERT failure here ends the test before its body runs. The parsed sheet is moved out of
  // the result so that each test reads the same fixture content.
  void SetUp() override {
    XlsSheetResult result = ReadXlsFirstSheet(DataFile("xlwt_typed_cells.xls"));
    ASSERT_TRUE(result.ok()) << result.message;
    sheet = std::move(result.sheet);
  }
  XlsSheet sheet;
};

// The used range is 6 by 6 even though column 4 holds no values below its title. Titles() gives
// row 0, and FindColumn gives -1 for a title that is absent.
TEST_F(ForeignWorkbook, GivesTheFirstSheetsNameUsedRangeAndTitles) {
  EXPECT_EQ(sheet.name, G("运单"));
  EXPECT_EQ(sheet.row_count, 6u);
  EXPECT_EQ(sheet.column_count, 6u);
  std::vector<std::string> titles = {G("快递单号"), G("数值"), G("布尔"), G("日期时间"), G("空"), G("备注")};
  EXPECT_EQ(sheet.Titles(), titles);
  EXPECT_EQ(sheet.FindColumn(G("备注")), 5);
  EXPECT_EQ(sheet.FindColumn(G("State")), -1);
}

// Rows and columns count from 0, with row 0 holding the titles. Places outside the used range,
// such as (99,99), read as Empty rather than failing.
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

// CellText keeps every digit of a whole number up to 15 digits and writes 0.0001234 without an
// exponent. Booleans become 真 or 假, date-times drop trailing zero fields, and markup characters
// come back as stored.
TEST_F(ForeignWorkbook, TurnsCellsIntoTheProgramsTexts) {
  const struct {
    size_t row, column;
    const char* utf8;
  } cases[] = {
      {1, 0, "1234567890123"},   {1, 1, "1234567890123"},          // 13 digits
      {2, 0, "123456789012345"}, {2, 1, "123456789012345"},        // 15 digits: a whole number keeps them all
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
  // Sheet names come in the order of the workbook's sheet records, so the foreign sheet comes
  // before Sheet1.
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{G("运单"), "Sheet1"}));
  XlsSheet sheet;
  // The std::string_view and size_t casts pick the by-name or by-index overload of ReadSheet. The
  // same `sheet` object is filled again on each call.
  ASSERT_EQ(book.ReadSheet(std::string_view("sheet1"), sheet), XlsReadError::kNone);
  EXPECT_EQ(sheet.name, "Sheet1");
  EXPECT_EQ(sheet.row_count, 2u);
  EXPECT_EQ(sheet.CellText(1, 0), "JT0001");
  EXPECT_EQ(sheet.CellText(1, 1), G("退回"));
  // The first sheet again after the second: each read starts afresh.
  ASSERT_EQ(book.ReadSheet(size_t{0}, sheet), XlsReadError::kNone);
  EXPECT_EQ(sheet.CellText(1, 2), G("真"));

  // A name that matches nothing and an index one past the last both give kNoSuchSheet.
  EXPECT_EQ(book.ReadSheet(std::string_view("Sheet9"), sheet), XlsReadError::kNoSuchSheet);
  EXPECT_EQ(book.ReadSheet(size_t{2}, sheet), XlsReadError::kNoSuchSheet);
  EXPECT_EQ(ReadXlsSheet(DataFile("xlwt_typed_cells.xls"), "Sheet1").sheet.row_count, 2u);
}

TEST(XlsReader, OneSheetReadPicksTheSheetByName) {
  const std::filesystem::path file = DataFile("xlwt_typed_cells.xls");
  // Only ASCII case is folded, so the non-ASCII name below must match byte for byte as GBK.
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
  // The refusal message names the path exactly as file.string() gives it.
  EXPECT_EQ(none.message, "no such sheet in " + file.string());
}

TEST(XlsReader, OneSheetReadPicksTheSheetByPositionAndNamesThemAll) {
  const std::filesystem::path file = DataFile("xlwt_typed_cells.xls");
  const std::vector<std::string> names = {G("运单"), "Sheet1"};
  XlsSheetResult second = ReadXlsSheetAt(file, 1);
  ASSERT_TRUE(second.ok()) << second.message;
  // sheet_names is filled even when the index is past the end, as the kNoSuchSheet case below
  // checks.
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
  // Column 0 repeats one text in all 300 rows, column 1 cycles through 7 texts and column 2 is
  // unique per row. At most 1 + 7 + 300 = 308 distinct texts can therefore be kept, which the
  // bound below checks.
  for (int r = 0; r < 300; ++r) rows.push_back({long_text, "n" + std::to_string(r % 7), long_text + std::to_string(r)});
  ASSERT_TRUE(WriteXlsWorkbook(dir / "shared.xls", {{"S", rows}}).ok());
  XlsSheetResult read = ReadXlsFirstSheet(dir / "shared.xls");
  ASSERT_TRUE(read.ok()) << read.message;
  ASSERT_EQ(read.sheet.row_count, 300u);
  // Each shared text is kept once: every cell showing it gives its number.
  EXPECT_LE(read.sheet.TextCount(), 1u + 7u + 300u);
  // text_number indexes the sheet's text table, which Text() reads; every row of column 0 must
  // carry this same number.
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
  // The workbook is built in memory so that copies of its bytes can be damaged at known offsets.
  ASSERT_TRUE(BuildXlsWorkbook({{"Sheet1", {{"a", "b"}, {"1", "2"}}}}, good).ok());

  std::string bad_bof = good;
  bad_bof[512] = 0x7F;  // the workbook stream's first record is no longer a BOF
  std::string past_columns = good;  // the first text cell moved to column 300
  // The four bytes are a record header in the layout StreamBuilder writes: type 0x00FD and a
  // length of 10, the same shape as the no-sst.xls record below (Cell plus a 32-bit index). The
  // search starts at 512 so that it skips the compound file header.
  size_t label = past_columns.find(std::string("\xFD\x00\x0A\x00", 4), 512);
  ASSERT_NE(label, std::string::npos);
  // Offset 6 skips the 4-byte header and the 2-byte row, landing on the little-endian column:
  // 0x2C, 0x01 is 0x012C, which is 300.
  past_columns[label + 6] = '\x2C';
  past_columns[label + 7] = '\x01';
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
      {"past-columns.xls", past_columns},
  };
  // Every damaged or foreign file must fail with a message and must never be reported as kMissing,
  // since the file exists.
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteWholeFile(dir / c.name, c.bytes));
    XlsSheetResult result = ReadXlsFirstSheet(dir / c.name);
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_NE(result.error, XlsReadError::kMissing) << c.name;
    EXPECT_FALSE(result.message.empty()) << c.name;
  }
  EXPECT_EQ(ReadXlsFirstSheet(dir / "text.xls").error, XlsReadError::kNotWorkbook);
  XlsSheetResult forged = ReadXlsFirstSheet(dir / "past-columns.xls");
  EXPECT_EQ(forged.error, XlsReadError::kDamaged);
  EXPECT_NE(forged.message.find("256 columns"), std::string::npos) << forged.message;

  // A damaged workbook found by fuzzing: its shared strings end early.
  XlsSheetResult overflow = ReadXlsFirstSheet(DataFile("shared_strings_cut.xls"));
  EXPECT_EQ(overflow.error, XlsReadError::kDamaged);
  EXPECT_FALSE(overflow.message.empty());

  XlsSheetResult missing = ReadXlsFirstSheet(dir / "missing.xls");
  EXPECT_EQ(missing.error, XlsReadError::kMissing);
  // A folder at the path counts as missing, like a path that does not exist.
  EXPECT_EQ(ReadXlsFirstSheet(dir.path()).error, XlsReadError::kMissing);  // a folder

  // Open does not stop at a missing file: ReadSheet repeats the book's error and SheetNames is
  // empty.
  XlsWorkbook book = XlsWorkbook::Open(dir / "missing.xls");
  XlsSheet sheet;
  EXPECT_EQ(book.ReadSheet(size_t{0}, sheet), XlsReadError::kMissing);
  EXPECT_TRUE(book.SheetNames().empty());
}

// A file that is there but may not be read is told apart from a missing one,
// with the system's reason (as root: read as the user nobody).
TEST(XlsReader, AFileThatMayNotBeReadGivesTheSystemsReason) {
  TempDir dir;
  std::string good;
  ASSERT_TRUE(BuildXlsWorkbook({{"Sheet1", {{"a"}}}}, good).ok());
  ASSERT_TRUE(WriteWholeFile(dir / "plain.xls", good));
  // A path that runs through a regular file as if it were a folder is also kMissing, not
  // kUnreadable.
  EXPECT_EQ(ReadXlsFirstSheet(dir / "plain.xls" / "below.xls").error, XlsReadError::kMissing);
  std::filesystem::permissions(dir / "plain.xls", std::filesystem::perms::none);
  // The lambda returns an int instead of a bool because, under root, RunUnprivileged runs it in a
  // child process and passes its result back as the exit status.
  const auto read = [&] {
    const XlsSheetResult result = ReadXlsFirstSheet(dir / "plain.xls");
    // 0 when the read was refused for the file's permissions, with the reason named.
    return result.error == XlsReadError::kUnreadable && result.system_error == EACCES &&
                   result.message.find("EACCES") != std::string::npos
               ? 0
               : 1;
  };
  // RunUnprivileged gives 256 when the child could not switch to nobody or did not exit normally.
  EXPECT_EQ(xls_test::RunUnprivileged(read), 0) << "1: not refused as unreadable; 256: could not become nobody";
}

// A workbook whose globals carry a FILEPASS record (RC4, Excel 97-2003's
// password protection), as a protected workbook's do: the sheets' offsets
// move along with the records after it.
std::string PasswordProtected(const std::string& workbook) {
  // An empty result means the compound file had no Workbook stream, and the test asserts against
  // that.
  std::optional<std::string> stream = ReadCompoundStream(workbook, "Workbook");
  if (!stream) return {};
  // Reads a little-endian 16-bit value at a byte offset of the stream.
  auto get16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>((*stream)[at]) |
                                 static_cast<unsigned char>((*stream)[at + 1]) << 8);
  };
  std::string filepass("\x2F\x00\x36\x00\x01\x00\x01\x00\x01\x00", 10);
  // The inserted record is 10 + 48 = 58 bytes, so every sheet offset after the first record grows
  // by 58.
  filepass.append(48, '\x11');  // salt, verifier and its hash
  // Bytes 2 and 3 of the first record hold its length, so the new record goes right after the BOF.
  const size_t bof_end = 4 + get16(2);
  // Steps from record to record using the 4-byte header plus the length. It stops at the 0x000A
  // record that closes the globals, as Workbook below writes them, or at the end of the stream.
  for (size_t at = bof_end; at + 4 <= stream->size() && get16(at) != 0x000A; at += 4 + get16(at + 2)) {
    if (get16(at) != 0x0085) continue;  // BOUNDSHEET: the sheet's stream offset
    uint32_t offset = 0;
    // Builds the 32-bit offset from bytes at+4 to at+7, running i from 3 down so that the last
    // byte ends up highest.
    for (int i = 3; i >= 0; --i) offset = offset << 8 | static_cast<unsigned char>((*stream)[at + 4 + i]);
    offset += static_cast<uint32_t>(filepass.size());
    for (int i = 0; i < 4; ++i) (*stream)[at + 4 + i] = static_cast<char>(offset >> (8 * i));
  }
  // The offsets are patched before the insert because the positions `at` refer to the stream
  // before it grows.
  stream->insert(bof_end, filepass);
  return BuildCompoundFile("Workbook", *stream);
}

TEST(XlsReader, RefusesPasswordProtectedWorkbooks) {
  TempDir dir;
  std::string good;
  ASSERT_TRUE(BuildXlsWorkbook({{"Sheet1", {{"a", "b"}, {"1", "2"}}}}, good).ok());
  ASSERT_TRUE(WriteWholeFile(dir / "plain.xls", good));
  // The plain copy must read, so the refusal of the locked copy can only come from the inserted
  // record.
  ASSERT_TRUE(ReadXlsFirstSheet(dir / "plain.xls").ok());
  const std::string locked = PasswordProtected(good);
  ASSERT_FALSE(locked.empty());
  ASSERT_TRUE(WriteWholeFile(dir / "locked.xls", locked));
  const XlsSheetResult read = ReadXlsFirstSheet(dir / "locked.xls");
  EXPECT_EQ(read.error, XlsReadError::kEncrypted);
  EXPECT_NE(read.message.find("password"), std::string::npos) << read.message;
  // Open reports the same kEncrypted error as the one-shot read, and its message also names the
  // password.
  const XlsWorkbook book = XlsWorkbook::Open(dir / "locked.xls");
  EXPECT_EQ(book.error(), XlsReadError::kEncrypted);
  EXPECT_NE(book.message().find("password"), std::string::npos) << book.message();
}

// Every file of the reader's fuzz corpus (the fixtures, and damaged files
// fuzzing found) is read or refused with a reason, never with kMissing.
TEST(XlsReader, DamagedWorkbooksAreReadOrRefusedWithAReason) {
  // The corpus path comes from the environment, so the test fails outright when the variable is
  // unset.
  const char* source = std::getenv("ZENTROVA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path corpus = std::filesystem::path(source) / "tests/records/xls/fuzz/corpus/xls_reader";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".xls") continue;
    const std::string name = entry.path().filename().string();
    ++files;
    XlsWorkbook book = XlsWorkbook::Open(entry.path());
    // When Open fails, only its error and message are checked.
    if (book.ok()) {
      for (size_t i = 0; i < book.SheetNames().size(); ++i) {
        XlsSheet sheet;
        const XlsReadError error = book.ReadSheet(i, sheet);
        EXPECT_NE(error, XlsReadError::kMissing) << name;
        if (error != XlsReadError::kNone) {
          EXPECT_FALSE(book.message().empty()) << name;
          continue;
        }
        for (size_t r = 0; r < sheet.row_count; ++r) {
          // The texts are thrown away; the loop only checks that rendering every place of every
          // read sheet returns.
          for (size_t c = 0; c < sheet.RowWidth(r); ++c) (void)sheet.CellText(r, c);
        }
      }
    } else {
      EXPECT_NE(book.error(), XlsReadError::kMissing) << name;
      EXPECT_FALSE(book.message().empty()) << name;
    }
  }
  // Requiring at least 10 files keeps an empty or wrongly placed corpus folder from passing.
  EXPECT_GE(files, 10);
}

// The fixtures from other writers (tools/xls-fixtures) against what the
// writers were given (data/xls_expected.tsv): every sheet's name and used
// range, and every place of the range with its type and text.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    // \t, \n and \r become control characters, and any other escaped character stands for itself,
    // so a doubled backslash gives one backslash.
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, '\t')) parts.push_back(part);
  return parts;
}

const char* TypeName(XlsCellType type) {
  switch (type) {
    case XlsCellType::Empty: return "empty";
    case XlsCellType::Text: return "text";
    case XlsCellType::Number: return "number";
    case XlsCellType::Boolean: return "boolean";
    case XlsCellType::DateTime: return "datetime";
  }
  // Reached only for a value outside the five named enumerators.
  return "?";
}

struct ExpectedSheet {
  size_t rows = 0, columns = 0;
  std::string name;                                                     // UTF-8
  // Keyed by (row, column). Each value pairs the type name, as TypeName spells it, with the
  // expected UTF-8 text.
  std::map<std::pair<size_t, size_t>, std::pair<std::string, std::string>> cells;  // type, UTF-8 text
  // Names a sheet that is checked by a rule rather than cell by cell, such as "shared30000".
  std::string pattern;
};

// Each TSV line starts with the file and either a sheet index or "refused". A sheet line then says
// "range" (rows, columns, name), "cell" (row, column, type and an optional text) or "pattern"; a
// refused line gives the expected error name.
TEST(XlsReaderFixtures, EveryCellHoldsWhatItsWriterWasGiven) {
  std::ifstream in(DataFile("xls_expected.tsv"));
  ASSERT_TRUE(in) << "no data/xls_expected.tsv";
  std::map<std::string, std::map<size_t, ExpectedSheet>> files;
  std::map<std::string, std::string> refused;
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> p = Split(line);
    ASSERT_GE(p.size(), 3u) << line;
    if (p[1] == "refused") {
      refused[p[0]] = p[2];
      continue;
    }
    // operator[] creates the file and sheet entries on first sight, so a sheet's lines may come in
    // any order.
    ExpectedSheet& sheet = files[p[0]][std::stoul(p[1])];
    if (p[2] == "range") {
      ASSERT_EQ(p.size(), 6u) << line;
      sheet.rows = std::stoul(p[3]);
      sheet.columns = std::stoul(p[4]);
      sheet.name = Unescape(p[5]);
    } else if (p[2] == "cell") {
      ASSERT_GE(p.size(), 6u) << line;
      sheet.cells[{std::stoul(p[3]), std::stoul(p[4])}] = {p[5], p.size() > 6 ? Unescape(p[6]) : ""};
    } else if (p[2] == "pattern") {
      sheet.pattern = p[3];
    }
  }
  ASSERT_GE(files.size(), 8u);
  for (const auto& [file, sheets] : files) {
    XlsWorkbook book = XlsWorkbook::Open(DataFile(file));
    ASSERT_TRUE(book.ok()) << file << ": " << book.message();
    // The TSV must describe every sheet of every file, since the counts are compared.
    ASSERT_EQ(book.SheetNames().size(), sheets.size()) << file;
    for (const auto& [index, want] : sheets) {
      XlsSheet sheet;
      ASSERT_EQ(book.ReadSheet(index, sheet), XlsReadError::kNone) << file << " " << index << ": " << book.message();
      EXPECT_EQ(GbkToUtf8(sheet.name), want.name) << file;
      ASSERT_EQ(sheet.row_count, want.rows) << file << " " << index;
      ASSERT_EQ(sheet.column_count, want.columns) << file << " " << index;
      if (want.pattern == "shared30000") {
        // 30,000 distinct shared strings "s0" ... "s29999" down column A.
        for (size_t r = 0; r < sheet.row_count; ++r) {
          ASSERT_EQ(sheet.Cell(r, 0).type, XlsCellType::Text) << file << " row " << r;
          ASSERT_EQ(sheet.CellText(r, 0), "s" + std::to_string(r)) << file << " row " << r;
        }
        continue;
      }
      for (size_t r = 0; r < sheet.row_count; ++r) {
        for (size_t c = 0; c < sheet.column_count; ++c) {
          const auto found = want.cells.find({r, c});
          // A place with no cell line is expected to be empty with empty text.
          const std::string type = found == want.cells.end() ? "empty" : found->second.first;
          const std::string text = found == want.cells.end() ? "" : found->second.second;
          EXPECT_EQ(TypeName(sheet.Cell(r, c).type), type) << file << " " << index << " (" << r << "," << c << ")";
          EXPECT_EQ(GbkToUtf8(sheet.CellText(r, c)), text) << file << " " << index << " (" << r << "," << c << ")";
        }
      }
    }
  }
  // Exactly one refused fixture is expected, and it must be the password-protected one.
  ASSERT_EQ(refused.size(), 1u);
  for (const auto& [file, kind] : refused) {
    const XlsSheetResult read = ReadXlsFirstSheet(DataFile(file));
    EXPECT_EQ(kind, "kEncrypted") << file;
    EXPECT_EQ(read.error, XlsReadError::kEncrypted) << file;
    EXPECT_NE(read.message.find("password"), std::string::npos) << read.message;
  }
}

// Workbook streams put together record by record, for what no writer at hand
// makes: BIFF5 texts in a code page, cells out of order, older formats.
struct StreamBuilder {
  std::string bytes;
  // Reserves the 4-byte header first, then writes the type and the 16-bit data length into it,
  // little-endian, before appending the data.
  StreamBuilder& Add(uint16_t type, const std::string& data) {
    bytes.append(4, '\0');
    little_endian::Put16(bytes, bytes.size() - 4, type);
    little_endian::Put16(bytes, bytes.size() - 2, static_cast<uint16_t>(data.size()));
    bytes += data;
    return *this;
  }
};
std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// Row, column and xf as three 16-bit fields: the 6-byte start of the cell records built below.
std::string Cell(uint16_t row, uint16_t column, uint16_t xf = 0) { return Le16(row) + Le16(column) + Le16(xf); }

// A workbook of one sheet: globals `globals` (after the BOF), then the
// sheet's records `cells`. BIFF5 when `biff5`.
std::string Workbook(bool biff5, const std::string& globals, const std::string& sheet_name,
                     const std::function<void(StreamBuilder&)>& cells) {
  const uint16_t version = biff5 ? 0x0500 : 0x0600;
  StreamBuilder g;
  // The globals' BOF uses kind 0x0005 and the sheet's BOF at 506 uses 0x0010. BIFF5's BOF carries
  // 4 trailing zero bytes and BIFF8's carries 12.
  g.Add(0x0809, Le16(version) + Le16(0x0005) + std::string(biff5 ? 4 : 12, '\0'));
  g.bytes += globals;
  const size_t sheet_record = g.bytes.size();
  // BIFF5 stores a length byte followed by the name bytes. BIFF8 adds an option byte of 0 after
  // the length.
  const std::string name = biff5 ? std::string(1, static_cast<char>(sheet_name.size())) + sheet_name
                                 : std::string(1, static_cast<char>(sheet_name.size())) + '\0' + sheet_name;
  // The sheet offset is written as 0 here and patched at 505, once the globals have their closing
  // record.
  g.Add(0x0085, Le32(0) + std::string(2, '\0') + name);
  g.Add(0x000A, "");
  // +4 skips the record header. The offset is the globals' full size, which is where the sheet's
  // BOF is added next.
  little_endian::Put32(g.bytes, sheet_record + 4, static_cast<uint32_t>(g.bytes.size()));
  g.Add(0x0809, Le16(version) + Le16(0x0010) + std::string(biff5 ? 4 : 12, '\0'));
  cells(g);
  g.Add(0x000A, "");
  // BIFF5 workbooks use the stream name "Book" and BIFF8 workbooks use "Workbook".
  return BuildCompoundFile(biff5 ? "Book" : "Workbook", g.bytes);
}

TEST(XlsReader, ReadsCraftedStreams) {
  TempDir dir;
  // BIFF5 in code page 936: texts are GBK bytes as they stand.
  const std::string gbk = G("快递单号");
  StreamBuilder globals5;
  // The code page record gives 936, so the BIFF5 label below holds its GBK bytes with no
  // conversion.
  globals5.Add(0x0042, Le16(936));
  const std::string biff5 = Workbook(true, globals5.bytes, G("运单"), [&](StreamBuilder& s) {
    // A BIFF5 label has a 16-bit length and then the bytes, with no option byte.
    s.Add(0x0204, Cell(0, 0) + Le16(static_cast<uint16_t>(gbk.size())) + gbk);
    s.Add(0x0203, Cell(1, 0) + std::string("\0\0\0\0\0\0\x29\x40", 8));  // 12.5
  });
  ASSERT_TRUE(WriteWholeFile(dir / "biff5.xls", biff5));
  XlsSheetResult read = ReadXlsFirstSheet(dir / "biff5.xls");
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.sheet.name, G("运单"));
  EXPECT_EQ(read.sheet.CellText(0, 0), gbk);
  EXPECT_EQ(read.sheet.CellText(1, 0), "12.5");

  // BIFF8 cells out of order, one place written twice (the later counts), a
  // row of RK numbers, a formula's text in the STRING record after it, and
  // blanks, which hold no value and do not widen the used range.
  const std::string biff8 = Workbook(false, "", "S", [&](StreamBuilder& s) {
    // This record claims 60000 rows and 200 columns, yet the used range asserted below is 3 by 3
    // from the cells themselves.
    s.Add(0x0200, Le32(0) + Le32(60000) + Le16(0) + Le16(200) + Le16(0));  // a size record that lies
    // Row 2 with values in columns 1 and 2 (the final 16-bit field is the last column). In RK
    // terms, low bits 2 make 7 a whole number and low bits 3 make 1234 read as 12.34, as asserted
    // below.
    s.Add(0x00BD, Le16(2) + Le16(1) + Le16(0) + Le32(7 << 2 | 2) + Le16(0) + Le32(1234 << 2 | 3) + Le16(2));
    s.Add(0x0204, Cell(0, 1) + Le16(2) + '\0' + "ab");
    s.Add(0x0204, Cell(0, 0) + Le16(1) + '\0' + "x");
    // The second label at (0,0) replaces "x", so the cell reads "y".
    s.Add(0x0204, Cell(0, 0) + Le16(1) + '\0' + "y");
    s.Add(0x0006, Cell(1, 0) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + std::string(6, '\0'));
    // A count of 3, option byte 1, then 6 bytes: two per character.
    s.Add(0x0207, Le16(3) + '\x01' + std::string("\x2D\x4E\x87\x65\x21\0", 6));  // 中文!
    // The blank at (5,9) and the row of blanks at row 6 leave row_count at 3, not 7.
    s.Add(0x0201, Cell(5, 9));
    s.Add(0x00BE, Cell(6, 0) + Le16(0) + Le16(5));
  });
  ASSERT_TRUE(WriteWholeFile(dir / "biff8.xls", biff8));
  read = ReadXlsFirstSheet(dir / "biff8.xls");
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.sheet.row_count, 3u);
  // Three columns come from the number record, whose values end at column 2.
  EXPECT_EQ(read.sheet.column_count, 3u);
  EXPECT_EQ(read.sheet.CellText(0, 0), "y");
  EXPECT_EQ(read.sheet.CellText(0, 1), "ab");
  EXPECT_EQ(read.sheet.CellText(1, 0), G("中文!"));
  EXPECT_EQ(read.sheet.CellText(2, 1), "7");
  EXPECT_EQ(read.sheet.CellText(2, 2), "12.34");
  // The number record starts at column 1, so (2,0) holds nothing.
  EXPECT_EQ(read.sheet.Cell(2, 0).type, XlsCellType::Empty);

  // Refused: BIFF2-4, an unknown version, a shared string the table lacks, a
  // cell past column 255, a sheet that is not where its record says.
  StreamBuilder biff4;
  biff4.Add(0x0409, Le16(0) + Le16(0x0010) + Le16(0));
  StreamBuilder unknown;
  unknown.Add(0x0809, Le16(0x0400) + Le16(0x0005) + std::string(12, '\0'));
  // Refused cases: no-sst.xls cites shared string 0 with no table; column.xls writes to column
  // 256; mulrk.xls runs columns 255 to 256, so its second value lands past the end; cut-label.xls
  // claims 50 characters but carries one.
  const struct {
    const char* name;
    std::string bytes;
    XlsReadError error;
    const char* says;
  } refusals[] = {
      {"biff4.xls", BuildCompoundFile("Book", biff4.bytes), XlsReadError::kNotWorkbook, "2.x-4.x"},
      {"unknown.xls", BuildCompoundFile("Workbook", unknown.bytes), XlsReadError::kNotWorkbook, "unknown version"},
      {"no-sst.xls", Workbook(false, "", "S", [](StreamBuilder& s) { s.Add(0x00FD, Cell(0, 0) + Le32(0)); }),
       XlsReadError::kDamaged, "shared string"},
      {"column.xls", Workbook(false, "", "S", [](StreamBuilder& s) { s.Add(0x0204, Cell(0, 256) + Le16(1) + '\0' + "x"); }),
       XlsReadError::kDamaged, "256 columns"},
      {"mulrk.xls", Workbook(false, "", "S", [](StreamBuilder& s) { s.Add(0x00BD, Le16(0) + Le16(255) + Le16(0) + Le32(2) + Le16(0) + Le32(2) + Le16(256)); }),
       XlsReadError::kDamaged, "256 columns"},
      {"cut-label.xls", Workbook(false, "", "S", [](StreamBuilder& s) { s.Add(0x0204, Cell(0, 0) + Le16(50) + '\0' + "x"); }),
       XlsReadError::kDamaged, "runs past"},
  };
  for (const auto& c : refusals) {
    ASSERT_TRUE(WriteWholeFile(dir / c.name, c.bytes));
    const XlsSheetResult refused = ReadXlsFirstSheet(dir / c.name);
    EXPECT_EQ(refused.error, c.error) << c.name << ": " << refused.message;
    // Each refusal is matched by its error and by a phrase its message must contain.
    EXPECT_NE(refused.message.find(c.says), std::string::npos) << c.name << ": " << refused.message;
  }
}

}  // namespace
}  // namespace zentrova
