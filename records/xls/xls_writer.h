// Writes Excel 97-2003 workbooks (BIFF8 in a compound file) whose cells are
// all text: named sheets, each a grid of GBK texts with row 1 first. The bytes
// depend only on the input, so the same sheets always give the same file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/xls/xls_cell.h"

namespace zentrova {

// Limits of the format besides the sheet size (xls_cell.h); a workbook
// beyond any of them is refused, not cut.
constexpr size_t kXlsMaxCellChars = 32767;  // UTF-16 units
constexpr size_t kXlsMaxSheetNameChars = 31;

struct XlsSheetData {
  std::string name;                            // GBK; 1..31 characters, none of : \ / ? * [ ]
  std::vector<std::vector<std::string>> rows;  // GBK cell texts; rows[0] is row 1; "" = empty cell
};

// A sheet whose cell texts (GBK) stay with the caller, who keeps them alive
// until the workbook is built: cells are added row by row, each row closed
// by EndRow. Spares copying every text into an XlsSheetData.
class XlsSheetView {
 public:
  explicit XlsSheetView(std::string name);  // GBK, as XlsSheetData::name
  void Reserve(size_t rows, size_t cells);
  void AddCell(std::string_view text) { cells_.push_back(text); }  // "" = empty cell
  void EndRow() { row_ends_.push_back(cells_.size()); }

  const std::string& name() const { return name_; }
  size_t row_count() const { return row_ends_.size(); }
  std::span<const std::string_view> row(size_t r) const;

 private:
  std::string name_;
  std::vector<std::string_view> cells_;
  std::vector<size_t> row_ends_;  // per row, the end of its cells in cells_
};

enum class XlsWriteError {
  kNone,
  kNoSheets,
  kBadSheetName,   // empty, too long, a forbidden character, or the same name twice
  kTooManyRows,
  kTooManyColumns,
  kCellTooLong,
  kTooLarge,       // the workbook stream would pass the container's 2 GiB
  kWriteFailed,    // the file could not be written; any old file is unchanged
};

struct XlsWriteResult {
  XlsWriteError error = XlsWriteError::kNone;
  std::string message;  // says which sheet, row or cell, for a log or a message box (ASCII)
  bool ok() const { return error == XlsWriteError::kNone; }
};

// Checks the sheets against the format's limits without building anything.
XlsWriteResult CheckXlsWorkbook(const std::vector<XlsSheetData>& sheets);

// The workbook's bytes in `bytes`; on a failure `bytes` is left unchanged.
XlsWriteResult BuildXlsWorkbook(const std::vector<XlsSheetData>& sheets, std::string& bytes);

// Builds the workbook, then writes it beside `path` and renames it into place.
// A refused workbook never touches `path`; a failed write leaves the old file whole.
XlsWriteResult WriteXlsWorkbook(const std::filesystem::path& path, const std::vector<XlsSheetData>& sheets);

// The same two from sheets of views: the same checks, the same bytes.
XlsWriteResult BuildXlsWorkbookFromViews(const std::vector<XlsSheetView>& sheets, std::string& bytes);
XlsWriteResult WriteXlsWorkbookFromViews(const std::filesystem::path& path, const std::vector<XlsSheetView>& sheets);

}  // namespace zentrova
