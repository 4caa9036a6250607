#include "records/xls_reader.h"

#include <freexl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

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

}  // namespace

XlsCell XlsSheet::Cell(size_t row, size_t column) const {
  XlsCell cell;
  if (row + 1 >= row_starts_.size()) return cell;
  const size_t begin = row_starts_[row];
  if (column >= row_starts_[row + 1] - begin) return cell;
  const StoredCell& stored = cells_[begin + column];
  cell.type = stored.type;
  switch (stored.type) {
    case XlsCellType::Empty: break;
    case XlsCellType::Text:
      cell.text = Text(stored.index);
      cell.text_number = stored.index;
      break;
    case XlsCellType::Number: cell.number = numbers_[stored.index]; break;
    case XlsCellType::Boolean: cell.boolean = stored.boolean; break;
    case XlsCellType::DateTime: cell.date_time = date_times_[stored.index]; break;
  }
  return cell;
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

size_t XlsSheet::RowWidth(size_t row) const {
  return row + 1 < row_starts_.size() ? row_starts_[row + 1] - row_starts_[row] : 0;
}

std::string_view XlsSheet::Text(uint32_t number) const {
  if (number >= text_ends_.size()) return {};
  const size_t begin = number == 0 ? 0 : text_ends_[number - 1];
  return std::string_view(text_bytes_).substr(begin, text_ends_[number] - begin);
}

// Builds a sheet from what the reader's child hands over: its texts, each
// converted to GBK once however many cells show it, then its cells in order.
// The child's text numbers are the sheet's. The texts are converted on a
// thread of their own while the cells are taken in; the date-time cells,
// which need their texts, are read once all texts are in (Finish).
class XlsSheetBuilder : public freexl_child::Sink {
 public:
  explicit XlsSheetBuilder(XlsSheet& sheet) : sheet_(sheet) { sheet_.row_starts_.assign(1, 0); }
  ~XlsSheetBuilder() override { StopConverting(); }
  XlsSheetBuilder(const XlsSheetBuilder&) = delete;
  XlsSheetBuilder& operator=(const XlsSheetBuilder&) = delete;

  // Work to start once the child runs (see freexl_child::Sink::Started).
  std::function<void()> on_started;

  void Started() override {
    if (on_started) on_started();
  }
  // Room for every place of the range: cells are kept densely, so a sheet
  // fills most of it (the system takes in only the pages written).
  void UsedRange(uint32_t rows, uint16_t columns) override {
    sheet_.row_starts_.reserve(size_t{rows} + 1);
    sheet_.cells_.reserve(size_t{rows} * columns);
  }
  void Texts(const std::vector<std::string_view>& texts) override;
  void Cells(const freexl_child::Cell* cells, size_t count) override;

  // Ends the rows at the used range's `rows`, once every text is in.
  void Finish(size_t rows);
  // Applies what the scan of the workbook stream found for this sheet.
  void ApplyScan(const biff_scan::SheetExtras& extras, const std::vector<std::u16string>& strings);

 private:
  static bool IsAsciiText(std::string_view text) {
    for (char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
  }
  static uint32_t Count(size_t n) { return static_cast<uint32_t>(n); }
  // The next text. One that would take the texts past their 32-bit offsets
  // is kept empty (false), so the numbers of those after it still hold.
  bool AddText(std::string_view gbk) {
    const bool fits = sheet_.text_bytes_.size() + gbk.size() <= UINT32_MAX;
    if (fits) sheet_.text_bytes_.append(gbk);
    sheet_.text_ends_.push_back(Count(sheet_.text_bytes_.size()));
    return fits;
  }
  // Texts of one frame, waiting to be converted.
  struct TextBatch {
    std::string bytes;
    std::vector<uint32_t> ends;
  };
  // A date-time cell: where it is kept, its text and its FreeXL kind.
  struct PendingDate {
    size_t cell;
    uint32_t text;
    int type;
  };
  void ConvertTexts();
  // Waits until every text handed over is converted.
  void StopConverting();

  XlsSheet::StoredCell* At(size_t row, size_t column) {
    if (row + 1 >= sheet_.row_starts_.size()) return nullptr;
    const size_t begin = sheet_.row_starts_[row];
    if (column >= sheet_.row_starts_[row + 1] - begin) return nullptr;
    return &sheet_.cells_[begin + column];
  }
  // Drops the empty cells at the ends of the rows.
  void TrimRows();

  XlsSheet& sheet_;
  std::vector<PendingDate> dates_;
  // The texts go from Texts() to the converting thread, which alone writes
  // the sheet's texts until StopConverting().
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<TextBatch> batches_;
  bool stop_ = false;
  std::thread converter_;
};

void XlsSheetBuilder::Texts(const std::vector<std::string_view>& texts) {
  TextBatch batch;
  size_t bytes = 0;
  for (std::string_view text : texts) bytes += text.size();
  batch.bytes.reserve(bytes);
  batch.ends.reserve(texts.size());
  for (std::string_view text : texts) {
    batch.bytes.append(text);
    batch.ends.push_back(Count(batch.bytes.size()));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batches_.push_back(std::move(batch));
  }
  ready_.notify_one();
  if (!converter_.joinable()) converter_ = std::thread([this] { ConvertTexts(); });
}

void XlsSheetBuilder::ConvertTexts() {
  for (;;) {
    TextBatch batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stop_ || !batches_.empty(); });
      if (batches_.empty()) return;
      batch = std::move(batches_.front());
      batches_.pop_front();
    }
    const std::string_view bytes = batch.bytes;
    size_t begin = 0;
    for (uint32_t end : batch.ends) {
      const std::string_view text = bytes.substr(begin, end - begin);
      if (IsAsciiText(text)) {
        AddText(text);
      } else {
        AddText(Utf8ToGbk(text));
      }
      begin = end;
    }
  }
}

void XlsSheetBuilder::StopConverting() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  ready_.notify_one();
  if (converter_.joinable()) converter_.join();
}

void XlsSheetBuilder::Finish(size_t rows) {
  StopConverting();
  bool emptied = false;
  for (const PendingDate& date : dates_) {
    XlsSheet::StoredCell& cell = sheet_.cells_[date.cell];
    const std::string text(sheet_.Text(date.text));
    if (std::optional<DateTime> when = ParseDateTime(text.c_str(), date.type)) {
      cell.index = Count(sheet_.date_times_.size());
      sheet_.date_times_.push_back(*when);
    } else {
      cell = XlsSheet::StoredCell();
      emptied = true;
    }
  }
  dates_.clear();
  while (sheet_.row_starts_.size() < rows + 1) sheet_.row_starts_.push_back(Count(sheet_.cells_.size()));
  if (emptied) TrimRows();
}

void XlsSheetBuilder::Cells(const freexl_child::Cell* cells, size_t count) {
  std::vector<uint32_t>& starts = sheet_.row_starts_;
  std::vector<XlsSheet::StoredCell>& stored = sheet_.cells_;
  for (const freexl_child::Cell* value = cells; value != cells + count; ++value) {
    XlsSheet::StoredCell cell;
    switch (value->type) {
      case FREEXL_CELL_INT:
      case FREEXL_CELL_DOUBLE:
        cell.type = XlsCellType::Number;
        cell.index = Count(sheet_.numbers_.size());
        sheet_.numbers_.push_back(value->type == FREEXL_CELL_INT ? freexl_child::IntValue(*value)
                                                                 : freexl_child::DoubleValue(*value));
        break;
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT:
        cell.type = XlsCellType::Text;
        cell.index = freexl_child::TextNumber(*value);
        break;
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME:
      case FREEXL_CELL_TIME:
        // Read in Finish(), once its text is in; an unreadable one is emptied there.
        cell.type = XlsCellType::DateTime;
        break;
      default:
        break;
    }
    if (cell.type == XlsCellType::Empty) continue;
    // Cells come in order: rows before this one are complete, and this row's
    // cells up to its column are empty where none came.
    while (starts.size() < size_t{value->row} + 1) starts.push_back(Count(stored.size()));
    const size_t row_begin = starts.back();
    if (stored.size() - row_begin < value->column) stored.resize(row_begin + value->column);
    if (cell.type == XlsCellType::DateTime) {
      dates_.push_back({stored.size(), freexl_child::TextNumber(*value), value->type});
    }
    stored.push_back(cell);
  }
}

void XlsSheetBuilder::TrimRows() {
  std::vector<uint32_t>& starts = sheet_.row_starts_;
  std::vector<XlsSheet::StoredCell>& stored = sheet_.cells_;
  size_t kept = 0;
  for (size_t r = 0; r + 1 < starts.size(); ++r) {
    size_t begin = starts[r], end = starts[r + 1];
    while (end > begin && stored[end - 1].type == XlsCellType::Empty) --end;
    starts[r] = Count(kept);
    for (size_t i = begin; i < end; ++i) stored[kept++] = stored[i];
  }
  starts.back() = Count(kept);
  stored.resize(kept);
}

// Booleans and error values, and texts after a very long one, are taken from
// the scan of the workbook stream (see biff_scan.h).
void XlsSheetBuilder::ApplyScan(const biff_scan::SheetExtras& extras, const std::vector<std::u16string>& strings) {
  bool emptied = false;
  for (const auto& [key, value] : extras.bool_err) {
    XlsSheet::StoredCell* cell = At(key >> 16, key & 0xFFFF);
    if (cell == nullptr || cell->type != XlsCellType::Number) continue;
    if (value == 2) {
      *cell = XlsSheet::StoredCell();
      emptied = true;
    } else {
      cell->type = XlsCellType::Boolean;
      cell->boolean = value == 1;
    }
  }
  std::unordered_map<uint32_t, uint32_t> converted;  // string index → text number
  for (const auto& [key, string_index] : extras.shared_cells) {
    XlsSheet::StoredCell* cell = At(key >> 16, key & 0xFFFF);
    if (cell == nullptr || string_index >= strings.size() || cell->type != XlsCellType::Text) continue;
    auto [found, added] = converted.try_emplace(string_index, Count(sheet_.text_ends_.size()));
    if (added && !AddText(Utf16ToGbk(strings[string_index]))) found->second = UINT32_MAX;
    if (found->second != UINT32_MAX) cell->index = found->second;
  }
  if (emptied) TrimRows();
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

// The file's first bytes, for its signature.
std::optional<Failure> HeadFailure(const std::filesystem::path& path) {
  char head[8] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return CannotOpen(path);
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return SignatureFailure(std::string_view(head, got), path);
}

// The scan of the workbook stream (see biff_scan.h), on a thread of its own:
// it needs only the file's bytes, so it runs beside the reader's child. It is
// started once the child runs, never while it is being started.
std::future<std::optional<biff_scan::Workbook>> StartScan(const std::filesystem::path& path) {
  return std::async(std::launch::async, [path]() -> std::optional<biff_scan::Workbook> {
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) return std::nullopt;
    return biff_scan::Scan(*bytes);
  });
}

// For a run that reads no sheet.
class NoSheet : public freexl_child::Sink {
 public:
  void Texts(const std::vector<std::string_view>&) override {}
  void Cells(const freexl_child::Cell*, size_t) override {}
};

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
  return std::nullopt;
}

// Applies the scan of the workbook stream to sheet `index`. Only when the
// scan sees as many sheets as the reader (`sheet_count`) is a cell's place
// trusted.
void ApplyScan(const std::optional<biff_scan::Workbook>& scan, size_t sheet_count, size_t index,
               XlsSheetBuilder& builder) {
  if (!scan || scan->sheets.size() != sheet_count) return;
  builder.ApplyScan(scan->sheets[index], scan->shared_strings);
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
  if (auto failure = HeadFailure(path)) return fail(*failure);
  NoSheet none;
  freexl_child::Report report = freexl_child::Run(path, nullptr, none);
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
  XlsSheetBuilder builder(result);
  // The first read scans the file beside the hand-over of the cells.
  std::future<std::optional<biff_scan::Workbook>> scan;
  if (!handle_->scanned) builder.on_started = [&] { scan = StartScan(path_); };
  freexl_child::Report report = freexl_child::Run(
      path_, [index](const std::vector<std::string>&) { return std::optional<unsigned>(static_cast<unsigned>(index)); },
      builder);
  if (scan.valid()) {
    handle_->scanned = true;
    handle_->extras = scan.get();
  }
  if (auto failure = WorkbookFailure(report, path_)) return Fail(failure->first, failure->second);
  if (auto failure = FinishSheet(report, index, path_, result)) return Fail(failure->first, failure->second);
  builder.Finish(result.row_count);
  ApplyScan(handle_->extras, sheet_names_.size(), index, builder);
  sheet = std::move(result);
  return XlsReadError::kNone;
}

namespace {

// Reads one sheet with one run of the reader; the scan reads the file beside
// it. `choose` picks the sheet from the sheet names (GBK) in the reader's
// child. When it picks none the result is kNoSuchSheet with `none` before the
// path.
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
  if (auto failure = HeadFailure(path)) return fail(*failure);

  XlsSheet sheet;
  auto choose_by_gbk_name = [&choose](const std::vector<std::string>& names) -> std::optional<unsigned> {
    std::vector<std::string> gbk_names;
    for (const std::string& name : names) gbk_names.push_back(Utf8ToGbk(name));
    std::optional<size_t> index = choose(gbk_names);
    if (!index) return std::nullopt;
    return static_cast<unsigned>(*index);
  };
  XlsSheetBuilder builder(sheet);
  std::future<std::optional<biff_scan::Workbook>> scan;
  builder.on_started = [&] { scan = StartScan(path); };
  freexl_child::Report report = freexl_child::Run(path, choose_by_gbk_name, builder);
  std::optional<biff_scan::Workbook> extras = scan.valid() ? scan.get() : std::nullopt;
  if (auto failure = WorkbookFailure(report, path)) return fail(*failure);
  for (const std::string& name : report.sheet_names) result.sheet_names.push_back(Utf8ToGbk(name));
  if (!report.sheet || *report.sheet >= report.sheet_names.size()) {
    return fail(Failure(XlsReadError::kNoSuchSheet, std::string(none) + path.string()));
  }
  const size_t index = *report.sheet;
  if (auto failure = FinishSheet(report, index, path, sheet)) return fail(*failure);
  builder.Finish(sheet.row_count);
  sheet.name = result.sheet_names[index];
  ApplyScan(extras, report.sheet_names.size(), index, builder);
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
