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
std::optional<XlsDateTime> ParseDateTime(const char* text, int type) {
  XlsDateTime v;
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
  const void* xls = nullptr;
  bool scanned = false;
  std::optional<std::vector<BoolErrCells>> bool_err;
  ~Handle() {
    if (xls != nullptr) freexl_close(xls);
  }
};

XlsWorkbook::XlsWorkbook(XlsWorkbook&&) noexcept = default;
XlsWorkbook& XlsWorkbook::operator=(XlsWorkbook&&) noexcept = default;
XlsWorkbook::~XlsWorkbook() = default;

XlsReadError XlsWorkbook::Fail(XlsReadError error, std::string message) {
  message_ = std::move(message);
  return error;
}

XlsWorkbook XlsWorkbook::Open(const std::filesystem::path& path) {
  XlsWorkbook book;
  book.path_ = path;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    book.error_ = book.Fail(XlsReadError::kMissing, "no such file: " + path.string());
    return book;
  }
  {
    // FreeXL reports a file that is no compound file at all as a read error;
    // its first bytes tell it apart from a damaged workbook.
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
  book.handle_ = std::make_unique<Handle>();
  int rc = freexl_open(path.c_str(), &book.handle_->xls);
  if (rc != FREEXL_OK) {
    book.handle_->xls = nullptr;  // a failed open frees its own state
    XlsReadError error = XlsReadError::kDamaged;
    if (rc == FREEXL_FILE_NOT_FOUND) error = XlsReadError::kMissing;
    if (rc == FREEXL_INVALID_CFBF_HEADER || rc == FREEXL_CFBF_INVALID_SIGNATURE ||
        rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND || rc == FREEXL_BIFF_INVALID_BOF) {
      error = XlsReadError::kNotWorkbook;
    }
    book.error_ = book.Fail(error, "cannot read workbook " + path.string() + " (FreeXL error " +
                                       std::to_string(rc) + ")");
    return book;
  }
  unsigned int info = 0;
  if (freexl_get_info(book.handle_->xls, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED) {
    book.error_ = book.Fail(XlsReadError::kDamaged, "workbook is password-protected: " + path.string());
    return book;
  }
  unsigned int count = 0;
  if (freexl_get_info(book.handle_->xls, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
    book.error_ = book.Fail(XlsReadError::kDamaged, "cannot count the sheets of " + path.string());
    return book;
  }
  for (unsigned int i = 0; i < count; ++i) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(book.handle_->xls, static_cast<unsigned short>(i), &name) != FREEXL_OK) {
      book.error_ = book.Fail(XlsReadError::kDamaged, "cannot read the sheet names of " + path.string());
      return book;
    }
    book.sheet_names_.push_back(Utf8ToGbk(name != nullptr ? name : ""));
  }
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
  const void* xls = handle_->xls;
  if (freexl_select_active_worksheet(xls, static_cast<unsigned short>(index)) != FREEXL_OK) {
    return Fail(XlsReadError::kDamaged, "cannot read sheet " + std::to_string(index + 1) + " of " + path_.string());
  }
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(xls, &rows, &columns) != FREEXL_OK) {
    return Fail(XlsReadError::kDamaged, "cannot read the size of sheet " + std::to_string(index + 1));
  }

  XlsSheet result;
  result.name = sheet_names_[index];
  result.row_count = rows;
  result.column_count = columns;
  result.rows.resize(rows);
  bool has_whole_numbers = false;
  for (unsigned int r = 0; r < rows; ++r) {
    std::vector<XlsCell>& row = result.rows[r];
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(xls, r, c, &value) != FREEXL_OK) {
        return Fail(XlsReadError::kDamaged, "cannot read a cell of sheet " + std::to_string(index + 1));
      }
      XlsCell cell;
      switch (value.type) {
        case FREEXL_CELL_INT:
          cell.type = XlsCellType::Number;
          cell.number = value.value.int_value;
          has_whole_numbers = true;
          break;
        case FREEXL_CELL_DOUBLE:
          cell.type = XlsCellType::Number;
          cell.number = value.value.double_value;
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
          cell.type = XlsCellType::Text;
          cell.text = Utf8ToGbk(value.value.text_value != nullptr ? value.value.text_value : "");
          break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (std::optional<XlsDateTime> when = ParseDateTime(value.value.text_value, value.type)) {
            cell.type = XlsCellType::DateTime;
            cell.date_time = *when;
          }
          break;
        default:
          break;
      }
      if (cell.type == XlsCellType::Empty) continue;
      if (row.size() < c) row.resize(c);
      row.push_back(std::move(cell));
    }
  }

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
