// records/xls/ is the .xls format layer (Excel 97-2003): the compound-file
// container, reading and writing the workbook stream's records, typed cells
// and date serials. It knows workbooks, sheets and cells, and nothing of
// what the program keeps in them: no lists or their columns, filters,
// windows or messages to the user. Failures come back typed (XlsReadError,
// XlsWriteError) with an ASCII detail for a log; the features in records/
// decide what the user is told. It depends on foundation only (GBK,
// dates, writing a file whole) and is tested on its own (tests/records/xls).
//
// Reads Excel 97-2003 workbooks (.xls: BIFF8, and BIFF5/BIFF7 of Excel 5.0/95)
// in process: sheet names, a sheet's used range and every cell as a typed
// value (text, number, boolean, date-time). Texts come back as GBK. The used
// range is what the cells hold, whatever the file's size record claims. A file
// that is missing, is not such a workbook (BIFF2-4 included), is encrypted or
// is damaged gives a failure with a reason, never a crash: every length,
// count and index is checked against the bytes before it is used.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/xls/xls_cell.h"

namespace zentrova {

enum class XlsReadError {
  kNone,
  kMissing,      // no such file (or a folder in its place)
  kUnreadable,   // the file is there but cannot be read: system_error says why
  kNotWorkbook,  // not an Excel 97-2003 workbook
  kEncrypted,    // a password-protected workbook
  kDamaged,      // a workbook whose contents cannot be read
  kNoSuchSheet,
};

class XlsSheetBuilder;

// A sheet read whole. Its cells are kept compactly: each text once, however
// many cells show it, and a small fixed record per cell.
struct XlsSheet {
  std::string name;         // GBK
  size_t row_count = 0;     // used rows, row 1 included
  size_t column_count = 0;  // used columns

  // 0-based; empty outside the data. The cell's text points into this sheet.
  XlsCell Cell(size_t row, size_t column) const;
  std::string CellText(size_t row, size_t column) const;  // XlsCellToText of Cell()
  std::vector<std::string> Titles() const;                // row-1 texts, one per used column
  // 0-based column whose row-1 text equals `title`, ASCII letters compared
  // without case; -1 when none does.
  int FindColumn(std::string_view title) const;
  // The cells kept for `row` (0-based): up to its last non-empty one; Cell()
  // reads every place of the used range all the same.
  size_t RowWidth(size_t row) const;
  // The sheet's texts (GBK) by the numbers their cells give
  // (XlsCell::text_number), 0 to TextCount() - 1.
  size_t TextCount() const { return text_ends_.size(); }
  std::string_view Text(uint32_t number) const;

 private:
  friend class XlsSheetBuilder;
  // Eight bytes a cell: most cells of a sheet are texts, and what a number
  // or a date-time needs beyond that is kept beside. Measured by
  // bench/excel_bench (65,535 x 17 cells).
  struct StoredCell {
    // Text: its number; Number: its place in numbers_; DateTime: its place
    // in date_times_.
    uint32_t index = 0;
    XlsCellType type = XlsCellType::Empty;
    bool boolean = false;  // Boolean
  };
  // Row r's cells are cells_[row_starts_[r] .. row_starts_[r + 1]), by column.
  std::vector<uint32_t> row_starts_;
  std::vector<StoredCell> cells_;
  std::vector<double> numbers_;
  std::vector<DateTime> date_times_;
  // Text n is text_bytes_[n == 0 ? 0 : text_ends_[n - 1] .. text_ends_[n]).
  std::string text_bytes_;
  std::vector<uint32_t> text_ends_;
};

class XlsWorkbook {
 public:
  // Opens the workbook (the file is read once and kept); check ok() before
  // anything else.
  static XlsWorkbook Open(const std::filesystem::path& path);
  // The same from a file's bytes; `label` names it in messages.
  static XlsWorkbook FromBytes(std::string bytes, std::string label);

  XlsWorkbook(XlsWorkbook&&) noexcept;
  XlsWorkbook& operator=(XlsWorkbook&&) noexcept;
  ~XlsWorkbook();

  bool ok() const { return error_ == XlsReadError::kNone; }
  XlsReadError error() const { return error_; }
  const std::string& message() const { return message_; }  // ASCII
  int system_error() const { return system_error_; }         // errno of kUnreadable, else 0

  const std::vector<std::string>& SheetNames() const { return sheet_names_; }  // GBK, in workbook order

  // Reads the sheet at `index` (0 = the first) or the one named `name` (ASCII
  // letters compared without case) whole into `sheet`. A failure leaves
  // `sheet` as it was.
  XlsReadError ReadSheet(size_t index, XlsSheet& sheet);
  XlsReadError ReadSheet(std::string_view name, XlsSheet& sheet);

 private:
  struct Handle;
  XlsWorkbook() = default;
  static XlsWorkbook Read(std::unique_ptr<Handle> handle, std::string label);
  XlsReadError Fail(XlsReadError error, std::string message);

  std::string label_;  // the path, for messages
  std::unique_ptr<Handle> handle_;
  XlsReadError error_ = XlsReadError::kNone;
  std::string message_;
  int system_error_ = 0;
  std::vector<std::string> sheet_names_;
};

// One sheet of a workbook, read in the call.
struct XlsSheetResult {
  XlsReadError error = XlsReadError::kNone;
  std::string message;  // ASCII
  int system_error = 0;  // errno of kUnreadable, else 0
  XlsSheet sheet;
  std::vector<std::string> sheet_names;  // GBK, every sheet of the workbook, when it was read
  bool ok() const { return error == XlsReadError::kNone; }
};
XlsSheetResult ReadXlsFirstSheet(const std::filesystem::path& path);
XlsSheetResult ReadXlsSheet(const std::filesystem::path& path, std::string_view name);
XlsSheetResult ReadXlsSheetAt(const std::filesystem::path& path, size_t index);  // 0 = the first

}  // namespace zentrova
