// A typed cell value read from an Excel 97-2003 sheet, and the one rule that
// turns any cell value into the program's text (GBK), as every importer shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace zentrova {

// The most rows (the title row included) and columns an Excel 97-2003 sheet holds.
constexpr size_t kXlsMaxRows = 65536;
constexpr size_t kXlsMaxColumns = 256;

enum class XlsCellType : uint8_t { Empty, Text, Number, Boolean, DateTime };

// A cell as a sheet hands it out: a small value whose text points into the
// sheet (see XlsSheet::Cell), valid while that sheet lives unchanged.
struct XlsCell {
  XlsCellType type = XlsCellType::Empty;
  bool boolean = false;         // Boolean
  DateTime date_time;           // DateTime
  double number = 0;            // Number
  std::string_view text;        // Text, GBK
  // Text: the number of the text in the sheet (XlsSheet::Text); cells
  // showing one shared text have the same number.
  uint32_t text_number = 0;
};

// A number cell's text: a whole number below 10^15 in magnitude with all its
// digits (123456789012345), any other number by "%.13g" with a three-digit
// exponent (12.5, 0.0001, 1e+020, 1.234567890123e+015).
std::string NumberCellToText(double value);

// The cell as text (GBK): text unchanged, an empty cell "", a number by
// NumberCellToText, a boolean "真"/"假", a date-time as 2016年8月6日9时5分7秒
// shortened where the trailing parts are 0.
std::string XlsCellToText(const XlsCell& cell);

// Column letters in lower case: 1 → "a", 26 → "z", 27 → "aa", 256 → "iv";
// outside 1..256 the empty text.
std::string GetColumnLetters(int column);

}  // namespace zentrova
