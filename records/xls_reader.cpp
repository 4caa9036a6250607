#include "records/xls_reader.h"

#include <freexl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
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

using Failure = std::pair<XlsReadError, std::string>;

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

// A file that is missing, or no compound file at all, is told apart from a
// damaged workbook before the reader runs: the first by the file system, the
// second by its first bytes.
std::optional<Failure> MissingFailure(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return Failure(XlsReadError::kMissing, "no such file: " + path.string());
}

Failure CannotOpen(const std::filesystem::path& path) {
  return Failure(XlsReadError::kMissing, "cannot open " + path.string());
}

std::optional<Failure> SignatureFailure(std::string_view head, const std::filesystem::path& path) {
  if (HasCompoundFileSignature(head)) return std::nullopt;
  return Failure(XlsReadError::kNotWorkbook, "not an Excel 97-2003 workbook: " + path.string());
}

// Checks what a run of the reader says about the workbook as a whole.
std::optional<Failure> WorkbookFailure(const freexl_child::Report& report, const std::filesystem::path& path) {
  if (!report.completed) return Failure(XlsReadError::kDamaged, report.failure + ": " + path.string());
  if (report.open_rc != FREEXL_OK) {
    return Failure(OpenError(report.open_rc), "cannot read workbook " + path.string() + " (FreeXL error " +
                                                  std::to_string(report.open_rc) + ")");
  }
  if (report.obfuscated) return Failure(XlsReadError::kDamaged, "workbook is password-protected: " + path.string());
  if (report.names_rc != FREEXL_OK) {
    return Failure(XlsReadError::kDamaged, "cannot read the sheet names of " + path.string());
  }
  return std::nullopt;
}

// Builds a sheet from the cells the reader hands over; each shared string is
// converted to GBK once, however many cells show it.
class SheetBuilder {
 public:
  explicit SheetBuilder(XlsSheet& sheet) : sheet_(sheet) {}
  void operator()(const freexl_child::Cell& value);

 private:
  const std::string& SharedText(const freexl_child::Cell& value) {
    const size_t id = static_cast<size_t>(value.text_id);
    if (id >= shared_.size()) shared_.resize(id + 1);
    if (!shared_[id]) shared_[id] = Utf8ToGbk(value.text);
    return *shared_[id];
  }
  XlsSheet& sheet_;
  std::vector<std::optional<std::string>> shared_;
  size_t widest_ = 0;
};

// Puts one cell the reader handed over into the sheet's rows.
void SheetBuilder::operator()(const freexl_child::Cell& value) {
  XlsSheet& sheet = sheet_;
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
      cell.type = XlsCellType::Text;
      cell.text = Utf8ToGbk(value.text);
      break;
    case FREEXL_CELL_SST_TEXT:
      cell.type = XlsCellType::Text;
      cell.text = value.text_id >= 0 ? SharedText(value) : Utf8ToGbk(value.text);
      break;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      if (std::optional<DateTime> when = ParseDateTime(std::string(value.text).c_str(), value.type)) {
        cell.type = XlsCellType::DateTime;
        cell.date_time = *when;
      }
      break;
    default:
      break;
  }
  if (cell.type == XlsCellType::Empty) return;
  if (sheet.rows.size() <= value.row) sheet.rows.resize(value.row + 1);
  std::vector<XlsCell>& row = sheet.rows[value.row];
  // Rows are mostly as wide as the widest so far: one allocation per row.
  if (row.empty()) row.reserve(widest_);
  if (row.size() <= value.column) row.resize(value.column + 1);
  widest_ = std::max(widest_, row.size());
  row[value.column] = std::move(cell);
}

// Checks how the reader read sheet `index` (0-based) and sets the sheet's used range.
std::optional<Failure> FinishSheet(const freexl_child::Report& report, size_t index,
                                   const std::filesystem::path& path, XlsSheet& sheet) {
  if (report.sheet_rc != FREEXL_OK) {
    return Failure(XlsReadError::kDamaged, "cannot read sheet " + std::to_string(index + 1) + " of " +
                                               path.string() + " (FreeXL error " + std::to_string(report.sheet_rc) +
                                               ")");
  }
  // A used range beyond the format's sheet size is a damaged or forged size,
  // not a reason to allocate for it.
  if (report.rows > kXlsMaxRows || report.columns > kXlsMaxColumns) {
    return Failure(XlsReadError::kDamaged, "sheet " + std::to_string(index + 1) + " of " + path.string() +
                                               " claims more rows or columns than the format holds");
  }
  sheet.row_count = report.rows;
  sheet.column_count = report.columns;
  sheet.rows.resize(report.rows);
  return std::nullopt;
}

// Booleans and error values, and texts after a very long one, are taken from
// the scan of the workbook stream (see biff_scan.h). Only when the scan sees
// as many sheets as the reader (`sheet_count`) is a cell's place trusted.
void ApplyScan(const std::optional<biff_scan::Workbook>& scan, size_t sheet_count, size_t index, XlsSheet& sheet) {
  if (!scan || scan->sheets.size() != sheet_count) return;
  const biff_scan::SheetExtras& extras = scan->sheets[index];
  for (const auto& [key, value] : extras.bool_err) {
    size_t r = key >> 16, c = key & 0xFFFF;
    if (r >= sheet.rows.size() || c >= sheet.rows[r].size()) continue;
    XlsCell& cell = sheet.rows[r][c];
    if (cell.type != XlsCellType::Number) continue;
    if (value == 2) {
      cell = XlsCell();
    } else {
      cell.type = XlsCellType::Boolean;
      cell.boolean = value == 1;
    }
  }
  const std::vector<std::u16string>& strings = scan->shared_strings;
  for (const auto& [key, string_index] : extras.shared_cells) {
    size_t r = key >> 16, c = key & 0xFFFF;
    if (r >= sheet.rows.size() || c >= sheet.rows[r].size() || string_index >= strings.size()) continue;
    XlsCell& cell = sheet.rows[r][c];
    if (cell.type == XlsCellType::Text) cell.text = Utf16ToGbk(strings[string_index]);
  }
  for (std::vector<XlsCell>& row : sheet.rows) {
    while (!row.empty() && row.back().type == XlsCellType::Empty) row.pop_back();
  }
}

}  // namespace

XlsWorkbook XlsWorkbook::Open(const std::filesystem::path& path) {
  XlsWorkbook book;
  book.path_ = path;
  auto fail = [&book](const Failure& failure) {
    book.error_ = book.Fail(failure.first, failure.second);
    return std::move(book);
  };
  if (auto failure = MissingFailure(path)) return fail(*failure);
  {
    char head[8] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return fail(CannotOpen(path));
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (auto failure = SignatureFailure(std::string_view(head, got), path)) return fail(*failure);
  }
  freexl_child::Report report = freexl_child::Run(path, nullptr, [](const freexl_child::Cell&) {});
  if (auto failure = WorkbookFailure(report, path)) return fail(*failure);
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
  SheetBuilder builder(result);
  freexl_child::Report report = freexl_child::Run(
      path_, [index](const std::vector<std::string>&) { return std::optional<unsigned>(static_cast<unsigned>(index)); },
      std::ref(builder));
  if (auto failure = WorkbookFailure(report, path_)) return Fail(failure->first, failure->second);
  if (auto failure = FinishSheet(report, index, path_, result)) return Fail(failure->first, failure->second);
  if (!handle_->scanned) {
    handle_->scanned = true;
    if (std::optional<std::string> bytes = ReadWholeFile(path_)) handle_->extras = biff_scan::Scan(*bytes);
  }
  ApplyScan(handle_->extras, sheet_names_.size(), index, result);
  sheet = std::move(result);
  return XlsReadError::kNone;
}

namespace {

// Reads one sheet with one run of the reader: the file is read once for its
// signature and the scan, and `choose` picks the sheet from the sheet names
// (GBK) in the reader's child. When it picks none the result is kNoSuchSheet
// with `none` before the path.
XlsSheetResult ReadOneSheet(const std::filesystem::path& path,
                            const std::function<std::optional<size_t>(const std::vector<std::string>&)>& choose,
                            std::string_view none) {
  XlsSheetResult result;
  auto fail = [&result](Failure failure) {
    result.error = failure.first;
    result.message = std::move(failure.second);
    return std::move(result);
  };
  if (auto failure = MissingFailure(path)) return fail(*failure);
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return fail(CannotOpen(path));
  if (auto failure = SignatureFailure(*bytes, path)) return fail(*failure);

  XlsSheet sheet;
  auto choose_by_gbk_name = [&choose](const std::vector<std::string>& names) -> std::optional<unsigned> {
    std::vector<std::string> gbk_names;
    for (const std::string& name : names) gbk_names.push_back(Utf8ToGbk(name));
    std::optional<size_t> index = choose(gbk_names);
    if (!index) return std::nullopt;
    return static_cast<unsigned>(*index);
  };
  SheetBuilder builder(sheet);
  // The scan needs only the bytes: it runs beside the hand-over of the cells.
  // It starts with the first cell, after the reader's child is forked: a
  // thread running during a fork could hold a lock the child then waits on.
  std::future<std::optional<biff_scan::Workbook>> scan;
  auto on_cell = [&](const freexl_child::Cell& cell) {
    if (!scan.valid()) scan = std::async(std::launch::async, [&bytes] { return biff_scan::Scan(*bytes); });
    builder(cell);
  };
  freexl_child::Report report = freexl_child::Run(path, choose_by_gbk_name, on_cell);
  std::optional<biff_scan::Workbook> extras = scan.valid() ? scan.get() : biff_scan::Scan(*bytes);
  if (auto failure = WorkbookFailure(report, path)) return fail(*failure);
  for (const std::string& name : report.sheet_names) result.sheet_names.push_back(Utf8ToGbk(name));
  if (!report.sheet || *report.sheet >= report.sheet_names.size()) {
    return fail(Failure(XlsReadError::kNoSuchSheet, std::string(none) + path.string()));
  }
  const size_t index = *report.sheet;
  if (auto failure = FinishSheet(report, index, path, sheet)) return fail(*failure);
  sheet.name = result.sheet_names[index];
  ApplyScan(extras, report.sheet_names.size(), index, sheet);
  result.sheet = std::move(sheet);
  return result;
}

}  // namespace

XlsSheetResult ReadXlsFirstSheet(const std::filesystem::path& path) {
  return ReadOneSheet(
      path,
      [](const std::vector<std::string>& names) { return names.empty() ? std::nullopt : std::optional<size_t>(0); },
      "workbook has no sheet: ");
}

XlsSheetResult ReadXlsSheet(const std::filesystem::path& path, std::string_view name) {
  return ReadOneSheet(
      path,
      [name](const std::vector<std::string>& names) -> std::optional<size_t> {
        for (size_t i = 0; i < names.size(); ++i) {
          if (EqualsText(names[i], name, true)) return i;
        }
        return std::nullopt;
      },
      "no such sheet in ");
}

XlsSheetResult ReadXlsSheetAt(const std::filesystem::path& path, size_t index) {
  return ReadOneSheet(
      path,
      [index](const std::vector<std::string>& names) {
        return index < names.size() ? std::optional<size_t>(index) : std::nullopt;
      },
      "no such sheet in ");
}

}  // namespace zentrova
