#include "records/xls_reader.h"

#include <freexl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "records/compound_file.h"
#include "records/freexl_child.h"

namespace zentrova {
namespace {

uint16_t Get16(std::string_view in, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(in[at]) |
                               (static_cast<unsigned char>(in[at + 1]) << 8));
}

uint32_t Get32(std::string_view in, size_t at) {
  return Get16(in, at) | (static_cast<uint32_t>(Get16(in, at + 2)) << 16);
}

// Boolean and error cells (BOOLERR records) of each sheet, keyed by
// row << 16 | column; the value is 0/1 for a boolean, 2 for an error. The
// general reader reports these cells as whole numbers, which would turn a
// TRUE into 1.
using BoolErrCells = std::unordered_map<uint32_t, uint8_t>;

std::optional<std::vector<BoolErrCells>> ScanBoolErrCells(std::string_view file) {
  std::optional<std::string> stream = ReadCompoundStream(file, "Workbook");
  if (!stream) stream = ReadCompoundStream(file, "Book");
  if (!stream) return std::nullopt;
  const std::string_view s = *stream;

  constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kBoolErr = 0x0205;
  std::vector<uint32_t> sheet_starts;
  size_t pos = 0;
  if (s.size() < 4 || Get16(s, 0) != kBof) return std::nullopt;
  while (pos + 4 <= s.size()) {
    uint16_t type = Get16(s, pos), length = Get16(s, pos + 2);
    if (pos + 4 + length > s.size()) return std::nullopt;
    if (type == kBoundSheet && length >= 6) sheet_starts.push_back(Get32(s, pos + 4));
    pos += 4 + length;
    if (type == kEof) break;
  }

  std::vector<BoolErrCells> sheets(sheet_starts.size());
  for (size_t i = 0; i < sheet_starts.size(); ++i) {
    pos = sheet_starts[i];
    int depth = 0;
    while (pos + 4 <= s.size()) {
      uint16_t type = Get16(s, pos), length = Get16(s, pos + 2);
      if (pos + 4 + length > s.size()) break;
      if (type == kBof) {
        ++depth;
      } else if (depth == 0) {
        break;  // the sheet does not start with its BOF
      } else if (type == kEof) {
        if (--depth == 0) break;
      } else if (type == kBoolErr && depth == 1 && length >= 8) {
        uint32_t key = (static_cast<uint32_t>(Get16(s, pos + 4)) << 16) | Get16(s, pos + 6);
        uint8_t value = static_cast<uint8_t>(s[pos + 10]);
        bool error = s[pos + 11] != 0;
        sheets[i][key] = error ? 2 : (value != 0 ? 1 : 0);
      }
      pos += 4 + length;
    }
  }
  return sheets;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" as the general reader
// writes dates and times; a time alone is a time on the day before 1900-01-01
// that Excel counts from, as Excel gives it.
std::optional<DateTime> ParseDateTime(const char* text, int type) {
  DateTime v;
  if (text == nullptr) return std::nullopt;
  int n = 0;
  switch (type) {
    case FREEXL_CELL_DATE:
      n = std::sscanf(text, "%d-%d-%d", &v.year, &v.month, &v.day);
      if (n != 3) return std::nullopt;
      break;
    case FREEXL_CELL_DATETIME:
      n = std::sscanf(text, "%d-%d-%d %d:%d:%d", &v.year, &v.month, &v.day, &v.hour, &v.minute, &v.second);
      if (n != 6) return std::nullopt;
      break;
    case FREEXL_CELL_TIME:
      v.year = 1899;
      v.month = 12;
      v.day = 30;
      n = std::sscanf(text, "%d:%d:%d", &v.hour, &v.minute, &v.second);
      if (n != 3) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  return v;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
    // The second byte of a two-byte character is never folded.
    if (static_cast<unsigned char>(a[i]) >= 0x80 && i + 1 < a.size()) {
      ++i;
      if (a[i] != b[i]) return false;
    }
  }
  return true;
}

const XlsCell kEmptyCell;

}  // namespace

const XlsCell& XlsSheet::Cell(size_t row, size_t column) const {
  if (row >= rows.size() || column >= rows[row].size()) return kEmptyCell;
  return rows[row][column];
}

std::string XlsSheet::CellText(size_t row, size_t column) const { return XlsCellToText(Cell(row, column)); }

std::vector<std::string> XlsSheet::Titles() const {
  std::vector<std::string> titles;
  for (size_t c = 0; c < column_count; ++c) titles.push_back(CellText(0, c));
  return titles;
}

int XlsSheet::FindColumn(std::string_view title) const {
  for (size_t c = 0; c < column_count; ++c) {
    if (EqualsIgnoringAsciiCase(CellText(0, c), title)) return static_cast<int>(c);
  }
  return -1;
}

struct XlsWorkbook::Handle {
  bool scanned = false;
  std::optional<std::vector<BoolErrCells>> bool_err;
};

XlsWorkbook::XlsWorkbook(XlsWorkbook&&) noexcept = default;
XlsWorkbook& XlsWorkbook::operator=(XlsWorkbook&&) noexcept = default;
XlsWorkbook::~XlsWorkbook() = default;

XlsReadError XlsWorkbook::Fail(XlsReadError error, std::string message) {
  message_ = std::move(message);
  return error;
}

namespace {

// The failure a FreeXL result code stands for.
XlsReadError OpenError(int rc) {
  switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
      return XlsReadError::kMissing;
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
    case FREEXL_BIFF_INVALID_BOF:
      return XlsReadError::kNotWorkbook;
    default:
      return XlsReadError::kDamaged;
  }
}

// Checks what a run of the reader says about the workbook as a whole.
std::optional<std::pair<XlsReadError, std::string>> WorkbookFailure(const freexl_child::Report& report,
                                                                    const std::filesystem::path& path) {
  if (!report.completed) return std::pair(XlsReadError::kDamaged, report.failure + ": " + path.string());
  if (report.open_rc != FREEXL_OK) {
    return std::pair(OpenError(report.open_rc), "cannot read workbook " + path.string() + " (FreeXL error " +
                                                    std::to_string(report.open_rc) + ")");
  }
  if (report.obfuscated) return std::pair(XlsReadError::kDamaged, "workbook is password-protected: " + path.string());
  if (report.names_rc != FREEXL_OK) {
    return std::pair(XlsReadError::kDamaged, "cannot read the sheet names of " + path.string());
  }
  return std::nullopt;
}

}  // namespace

XlsWorkbook XlsWorkbook::Open(const std::filesystem::path& path) {
  XlsWorkbook book;
  book.path_ = path;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    book.error_ = book.Fail(XlsReadError::kMissing, "no such file: " + path.string());
    return book;
  }
  {
    // A file that is no compound file at all is told apart from a damaged
    // workbook by its first bytes.
    static constexpr char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    char head[8] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
      book.error_ = book.Fail(XlsReadError::kMissing, "cannot open " + path.string());
      return book;
    }
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got != sizeof head || std::memcmp(head, kSignature, sizeof head) != 0) {
      book.error_ = book.Fail(XlsReadError::kNotWorkbook, "not an Excel 97-2003 workbook: " + path.string());
      return book;
    }
  }
  freexl_child::Report report = freexl_child::Run(path, std::nullopt, [](const freexl_child::Cell&) {});
  if (auto failure = WorkbookFailure(report, path)) {
    book.error_ = book.Fail(failure->first, failure->second);
    return book;
  }
  for (const std::string& name : report.sheet_names) book.sheet_names_.push_back(Utf8ToGbk(name));
  book.handle_ = std::make_unique<Handle>();
  return book;
}

XlsReadError XlsWorkbook::ReadSheet(std::string_view name, XlsSheet& sheet) {
  if (!ok()) return error_;
  for (size_t i = 0; i < sheet_names_.size(); ++i) {
    if (EqualsIgnoringAsciiCase(sheet_names_[i], name)) return ReadSheet(i, sheet);
  }
  return Fail(XlsReadError::kNoSuchSheet, "no such sheet in " + path_.string());
}

XlsReadError XlsWorkbook::ReadSheet(size_t index, XlsSheet& sheet) {
  if (!ok()) return error_;
  if (index >= sheet_names_.size()) return Fail(XlsReadError::kNoSuchSheet, "no such sheet in " + path_.string());

  XlsSheet result;
  result.name = sheet_names_[index];
  bool has_whole_numbers = false;
  auto on_cell = [&](const freexl_child::Cell& value) {
    XlsCell cell;
    switch (value.type) {
      case FREEXL_CELL_INT:
        cell.type = XlsCellType::Number;
        cell.number = value.int_value;
        has_whole_numbers = true;
        break;
      case FREEXL_CELL_DOUBLE:
        cell.type = XlsCellType::Number;
        cell.number = value.double_value;
        break;
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT:
        cell.type = XlsCellType::Text;
        cell.text = Utf8ToGbk(value.text);
        break;
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME:
      case FREEXL_CELL_TIME:
        if (std::optional<DateTime> when = ParseDateTime(value.text.c_str(), value.type)) {
          cell.type = XlsCellType::DateTime;
          cell.date_time = *when;
        }
        break;
      default:
        break;
    }
    if (cell.type == XlsCellType::Empty) return;
    if (result.rows.size() <= value.row) result.rows.resize(value.row + 1);
    std::vector<XlsCell>& row = result.rows[value.row];
    if (row.size() <= value.column) row.resize(value.column + 1);
    row[value.column] = std::move(cell);
  };
  freexl_child::Report report = freexl_child::Run(path_, static_cast<unsigned>(index), on_cell);
  if (auto failure = WorkbookFailure(report, path_)) return Fail(failure->first, failure->second);
  if (report.sheet_rc != FREEXL_OK) {
    return Fail(XlsReadError::kDamaged, "cannot read sheet " + std::to_string(index + 1) + " of " +
                                            path_.string() + " (FreeXL error " + std::to_string(report.sheet_rc) + ")");
  }
  result.row_count = report.rows;
  result.column_count = report.columns;
  result.rows.resize(report.rows);

  if (has_whole_numbers) {
    if (!handle_->scanned) {
      handle_->scanned = true;
      if (std::optional<std::string> bytes = ReadWholeFile(path_)) handle_->bool_err = ScanBoolErrCells(*bytes);
    }
    // Only when both readers see the same sheets is a cell's place trusted.
    if (handle_->bool_err && handle_->bool_err->size() == sheet_names_.size()) {
      for (const auto& [key, value] : (*handle_->bool_err)[index]) {
        size_t r = key >> 16, c = key & 0xFFFF;
        if (r >= result.rows.size() || c >= result.rows[r].size()) continue;
        XlsCell& cell = result.rows[r][c];
        if (cell.type != XlsCellType::Number) continue;
        if (value == 2) {
          cell = XlsCell();
        } else {
          cell.type = XlsCellType::Boolean;
          cell.boolean = value == 1;
        }
      }
      for (std::vector<XlsCell>& row : result.rows) {
        while (!row.empty() && row.back().type == XlsCellType::Empty) row.pop_back();
      }
    }
  }
  sheet = std::move(result);
  return XlsReadError::kNone;
}

XlsSheetResult ReadXlsFirstSheet(const std::filesystem::path& path) {
  XlsSheetResult result;
  XlsWorkbook book = XlsWorkbook::Open(path);
  if (!book.ok()) {
    result.error = book.error();
  } else if (book.SheetNames().empty()) {
    result.error = XlsReadError::kNoSuchSheet;
    result.message = "workbook has no sheet: " + path.string();
    return result;
  } else {
    result.error = book.ReadSheet(size_t{0}, result.sheet);
  }
  result.message = book.message();
  return result;
}

XlsSheetResult ReadXlsSheet(const std::filesystem::path& path, std::string_view name) {
  XlsSheetResult result;
  XlsWorkbook book = XlsWorkbook::Open(path);
  result.error = book.ok() ? book.ReadSheet(name, result.sheet) : book.error();
  result.message = book.message();
  return result;
}

}  // namespace zentrova
