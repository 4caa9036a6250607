// Runs FreeXL on a workbook in a child process, the program
// zentrova-xls-reader (records/reader_child). FreeXL 1.0.6 writes outside its
// buffers on some damaged files (found by fuzzing); in a child such a file
// costs that child, never the program: the parent gets a failure instead.
// The child is a freshly started program, never a fork of the caller, so a
// lock another thread of the caller holds cannot stop it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrova::freexl_child {

struct Cell {
  uint32_t row = 0;
  uint16_t column = 0;
  int type = 0;          // FREEXL_CELL_*
  int int_value = 0;     // FREEXL_CELL_INT
  double double_value = 0;  // FREEXL_CELL_DOUBLE
  // Text, date and time types, UTF-8 as FreeXL gives them; valid during the
  // callback only.
  std::string_view text;
  // Shared-string cells: the same number for every cell of the same string
  // (0, 1, 2 ... in order of first use); -1 for other cells.
  int32_t text_id = -1;
};

struct Report {
  bool completed = false;  // the child ran to its end and its report arrived whole
  std::string failure;     // when not completed: why (ASCII)
  int open_rc = 0;         // freexl_open's result; nothing below is set unless 0
  bool obfuscated = false;  // password-protected
  int names_rc = 0;        // first failure while counting or naming the sheets, else 0
  std::vector<std::string> sheet_names;  // UTF-8
  std::optional<unsigned> sheet;  // the sheet the chooser picked; nothing below is set without one
  int sheet_rc = 0;        // first failure while reading that sheet, else 0
  uint32_t rows = 0;
  uint16_t columns = 0;
};

// Picks the sheet to read (0 = the first) from the sheet names (UTF-8, in
// workbook order), or none; an empty chooser picks none. It runs in the
// caller, between the child's naming of the sheets and its reading of one.
using SheetChooser = std::function<std::optional<unsigned>(const std::vector<std::string>& names)>;

// Opens `path` with FreeXL in a child and lists the sheets. When the sheet
// names were read and the workbook is not password-protected, `choose` picks
// a sheet; the child reads that sheet's used range and `on_cell` gets each
// non-empty cell (in the parent, row by row, while the child still reads).
// A run that fails may have handed over some cells first: keep what
// `on_cell` built only from a completed report. One run, one child, however
// the sheet is picked. A child that stops making progress for
// `stall_seconds` is ended.
Report Run(const std::filesystem::path& path, const SheetChooser& choose,
           const std::function<void(const Cell&)>& on_cell, int stall_seconds = 60);

}  // namespace zentrova::freexl_child
