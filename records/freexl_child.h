// Runs FreeXL on a workbook in a child process. FreeXL 1.0.6 writes outside
// its buffers on some damaged files (found by fuzzing); in a child such a file
// costs that child, never the program: the parent gets a failure instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zentrova::freexl_child {

struct Cell {
  uint32_t row = 0;
  uint16_t column = 0;
  int type = 0;          // FREEXL_CELL_*
  int int_value = 0;     // FREEXL_CELL_INT
  double double_value = 0;  // FREEXL_CELL_DOUBLE
  std::string text;      // text, date and time types, UTF-8 as FreeXL gives them
};

struct Report {
  bool completed = false;  // the child ran to its end and its report arrived whole
  std::string failure;     // when not completed: why (ASCII)
  int open_rc = 0;         // freexl_open's result; nothing below is set unless 0
  bool obfuscated = false;  // password-protected
  int names_rc = 0;        // first failure while counting or naming the sheets, else 0
  std::vector<std::string> sheet_names;  // UTF-8
  int sheet_rc = 0;        // first failure while reading the asked sheet, else 0
  uint32_t rows = 0;
  uint16_t columns = 0;
};

// Opens `path` with FreeXL in a child, lists the sheets and, with `sheet`,
// reads that sheet's used range and hands each non-empty cell to `on_cell`
// (in the parent, row by row). A child that stops making progress for
// `stall_seconds` is ended.
Report Run(const std::filesystem::path& path, std::optional<unsigned> sheet,
           const std::function<void(const Cell&)>& on_cell, int stall_seconds = 60);

}  // namespace zentrova::freexl_child
