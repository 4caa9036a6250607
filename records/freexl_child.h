// Runs FreeXL on a workbook in a child process, the program
// zentrova-xls-reader (records/reader_child). FreeXL 1.0.6 writes outside its
// buffers on some damaged files (found by fuzzing); in a child such a file
// costs that child, never the program: the parent gets a failure instead.
// The child is a freshly started program, never a fork of the caller, so a
// lock another thread of the caller holds cannot stop it.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/freexl_child_protocol.h"

namespace zentrova::freexl_child {

// One non-empty cell as the child sends it: its place, its FreeXL kind
// (FREEXL_CELL_*) and its value (see protocol::WireCell).
using Cell = protocol::WireCell;
inline int32_t IntValue(const Cell& cell) { return static_cast<int32_t>(static_cast<uint32_t>(cell.value)); }
inline double DoubleValue(const Cell& cell) {
  double value;
  std::memcpy(&value, &cell.value, sizeof value);
  return value;
}
inline uint32_t TextNumber(const Cell& cell) { return static_cast<uint32_t>(cell.value); }

// Takes the sheet as it arrives, in the caller's thread.
class Sink {
 public:
  virtual ~Sink() = default;
  // The child has started: work that must not run while it is being
  // started may begin. Called once, before anything else.
  virtual void Started() {}
  // The chosen sheet's used range, within the format's sheet size; called
  // before its texts and cells, and never for a larger range.
  virtual void UsedRange(uint32_t rows, uint16_t columns) { (void)rows, (void)columns; }
  // The next texts (UTF-8, valid during the call), numbered on from those
  // given before: the first call's first text is number 0.
  virtual void Texts(const std::vector<std::string_view>& texts) = 0;
  // The next cells, in row order and within a row in column order, each in
  // the sheet's used range, each text number one already given.
  virtual void Cells(const Cell* cells, size_t count) = 0;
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
// a sheet; the child reads that sheet's used range and `sink` gets its texts
// and non-empty cells (in the parent, in blocks, while the child still
// reads). A run that fails may have handed over some first: keep what `sink`
// built only from a completed report. One run, one child, however the sheet
// is picked. A child that stops making progress for `stall_seconds` is ended.
Report Run(const std::filesystem::path& path, const SheetChooser& choose, Sink& sink, int stall_seconds = 60);

// The parent's half of a run: reads a report from `fd` (a socket; the choice
// of sheet goes back on it) into `report` and `sink`. False when the report
// is cut, malformed or breaks a bound; `stalled` when nothing came for
// `stall_seconds`. Never allocates for a size or count the report states
// beyond what arrives.
bool ReadReport(int fd, const SheetChooser& choose, Sink& sink, int stall_seconds, Report& report, bool& stalled);

}  // namespace zentrova::freexl_child
