#include "records/xls/xls_cell.h"

#include <cmath>
#include <cstdio>

#include "foundation/text.h"

namespace zentrova {

std::string NumberCellToText(double value) {
  // Tracking numbers typed into a sheet are number cells of up to 15 digits;
  // "%.13g" alone would put the longer ones in exponent form, which no relay
  // finds. Every whole number below 10^15 is held exactly by a double.
  if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::trunc(value)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
  }
  return NumberToText(value);
}

std::string XlsCellToText(const XlsCell& cell) {
  switch (cell.type) {
    case XlsCellType::Empty: return std::string();
    case XlsCellType::Text: return std::string(cell.text);
    case XlsCellType::Number: return NumberCellToText(cell.number);
    case XlsCellType::Boolean: return BoolToText(cell.boolean);
    case XlsCellType::DateTime: return DateTimeToText(cell.date_time);
  }
  return std::string();
}

std::string GetColumnLetters(int column) {
  if (column < 1 || column > 256) return std::string();
  if (column <= 26) return std::string(1, static_cast<char>(96 + column));
  std::string letters;
  letters += static_cast<char>(96 + (column - 1) / 26);
  letters += static_cast<char>(97 + (column - 1) % 26);
  return letters;
}

}  // namespace zentrova
