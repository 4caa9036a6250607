#include "records/xls_reader.h"

#include <freexl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "foundation/text.h"
#include "records/biff_scan.h"
#include "records/compound_file.h"
#include "records/freexl_child.h"

namespace zentrova {
namespace {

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
    if (EqualsText(CellText(0, c), title, true)) return static_cast<int>(c);
  }
  return -1;
}

struct XlsWorkbook::Handle {
  bool scanned = false;
  std::optional<biff_scan::Workbook> extras;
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
    char head[8] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
      book.error_ = book.Fail(XlsReadError::kMissing, "cannot open " + path.string());
      return book;
    }
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (!HasCompoundFileSignature(std::string_view(head, got))) {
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
    if (EqualsText(sheet_names_[i], name, true)) return ReadSheet(i, sheet);
  }
  return Fail(XlsReadError::kNoSuchSheet, "no such sheet in " + path_.string());
}

XlsReadError XlsWorkbook::ReadSheet(size_t index, XlsSheet& sheet) {
  if (!ok()) return error_;
  if (index >= sheet_names_.size()) return Fail(XlsReadError::kNoSuchSheet, "no such sheet in " + path_.string());

  XlsSheet result;
  result.name = sheet_names_[index];
  auto on_cell = [&](const freexl_child::Cell& value) {
    XlsCell cell;
    switch (value.type) {
      case FREEXL_CELL_INT:
        cell.type = XlsCellType::Number;
        cell.number = value.int_value;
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
  // A used range beyond the format's sheet size is a damaged or forged size,
  // not a reason to allocate for it.
  if (report.rows > kXlsMaxRows || report.columns > kXlsMaxColumns) {
    return Fail(XlsReadError::kDamaged, "sheet " + std::to_string(index + 1) + " of " + path_.string() +
                                            " claims more rows or columns than the format holds");
  }
  result.row_count = report.rows;
  result.column_count = report.columns;
  result.rows.resize(report.rows);

  // Booleans and error values, and texts after a very long one, are taken
  // from the scan of the workbook stream (see biff_scan.h).
  {
    if (!handle_->scanned) {
      handle_->scanned = true;
      if (std::optional<std::string> bytes = ReadWholeFile(path_)) handle_->extras = biff_scan::Scan(*bytes);
    }
    // Only when both readers see the same sheets is a cell's place trusted.
    if (handle_->extras && handle_->extras->sheets.size() == sheet_names_.size()) {
      const biff_scan::SheetExtras& extras = handle_->extras->sheets[index];
      for (const auto& [key, value] : extras.bool_err) {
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
      const std::vector<std::u16string>& strings = handle_->extras->shared_strings;
      for (const auto& [key, string_index] : extras.shared_cells) {
        size_t r = key >> 16, c = key & 0xFFFF;
        if (r >= result.rows.size() || c >= result.rows[r].size() || string_index >= strings.size()) continue;
        XlsCell& cell = result.rows[r][c];
        if (cell.type == XlsCellType::Text) cell.text = Utf16ToGbk(strings[string_index]);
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
