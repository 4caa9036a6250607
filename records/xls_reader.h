// Reads Excel 97-2003 workbooks (.xls, BIFF5 and BIFF8): sheet names, a
// sheet's used range and every cell as a typed value. Texts come back as GBK.
// A file that is missing, is not a workbook or is damaged gives a failure,
// never a crash: FreeXL reads the file in a child process (freexl_child.h).
// Each Open and ReadSheet reads the file afresh. ReadXlsFirstSheet and
// ReadXlsSheet read the file once and pick and read their sheet in a single
// run of that child.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/xls_cell.h"

namespace zentrova {

enum class XlsReadError {
  kNone,
  kMissing,      // no such file, or it cannot be read
  kNotWorkbook,  // not an Excel 97-2003 workbook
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
  // or a date-time needs beyond that is kept beside.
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
  // Opens the workbook; check ok() before anything else.
  static XlsWorkbook Open(const std::filesystem::path& path);

  XlsWorkbook(XlsWorkbook&&) noexcept;
  XlsWorkbook& operator=(XlsWorkbook&&) noexcept;
  ~XlsWorkbook();

  bool ok() const { return error_ == XlsReadError::kNone; }
  XlsReadError error() const { return error_; }
  const std::string& message() const { return message_; }  // ASCII

  const std::vector<std::string>& SheetNames() const { return sheet_names_; }  // GBK, in workbook order

  // Reads the sheet at `index` (0 = the first) or the one named `name` (ASCII
  // letters compared without case) whole into `sheet`.
  XlsReadError ReadSheet(size_t index, XlsSheet& sheet);
  XlsReadError ReadSheet(std::string_view name, XlsSheet& sheet);

 private:
  struct Handle;
  XlsWorkbook() = default;
  XlsReadError Fail(XlsReadError error, std::string message);

  std::filesystem::path path_;
  std::unique_ptr<Handle> handle_;
  XlsReadError error_ = XlsReadError::kNone;
  std::string message_;
  std::vector<std::string> sheet_names_;
};

// One sheet of a workbook, opened and closed in the call.
struct XlsSheetResult {
  XlsReadError error = XlsReadError::kNone;
  std::string message;  // ASCII
  XlsSheet sheet;
  std::vector<std::string> sheet_names;  // GBK, every sheet of the workbook, when it was read
  bool ok() const { return error == XlsReadError::kNone; }
};
XlsSheetResult ReadXlsFirstSheet(const std::filesystem::path& path);
XlsSheetResult ReadXlsSheet(const std::filesystem::path& path, std::string_view name);
XlsSheetResult ReadXlsSheetAt(const std::filesystem::path& path, size_t index);  // 0 = the first

}  // namespace zentrova
