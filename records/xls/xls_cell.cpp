#include "records/xls/xls_cell.h"

#include "foundation/text.h"

namespace zentrova {

std::string XlsCellToText(const XlsCell& cell) {
  switch (cell.type) {
    case XlsCellType::Empty: return std::string();
    case XlsCellType::Text: return std::string(cell.text);
    case XlsCellType::Number: return NumberToText(cell.number);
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
