/*
 * Turns typed cell values into the GBK text the writer stores. XlsCellToText picks a helper by
 * cell type: numbers keep 13 significant digits, booleans and date-times become fixed GBK words,
 * and GetColumnLetters names a column in lowercase letters.
 */
#include "records/xls_cell.h"

#include <cstdio>
#include <cstring>

namespace zentrova {
namespace {

// GBK bytes of the texts this unit writes.
constexpr char kTrue[] = "\xD5\xE6";   // 真
constexpr char kFalse[] = "\xBC\xD9";  // 假
constexpr char kYear[] = "\xC4\xEA";   // 年
constexpr char kMonth[] = "\xD4\xC2";  // 月
constexpr char kDay[] = "\xC8\xD5";    // 日
constexpr char kHour[] = "\xCA\xB1";   // 时
constexpr char kMinute[] = "\xB7\xD6"; // 分
constexpr char kSecond[] = "\xC3\xEB"; // 秒

}  // namespace

std::string XlsNumberToText(double value) {
  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, "%.13g", value);
  if (length <= 0) return std::string();
  std::string text(buffer, static_cast<size_t>(length));
  // glibc writes at least two exponent digits, the Windows library three.
  size_t e = text.find('e');
  // The exponent is padded to three digits so output matches on every platform: "1e+20" has e at
  // 1, digits start at 3, count 2, so one zero gives "1e+020".
  if (e != std::string::npos && e + 1 < text.size()) {
    size_t digits = e + 2;  // after the sign
    size_t count = text.size() - digits;
    if (count < 3) text.insert(digits, 3 - count, '0');
  }
  return text;
}

std::string XlsDateTimeToText(const XlsDateTime& v) {
  std::string text = std::to_string(v.year) + kYear + std::to_string(v.month) + kMonth +
                     std::to_string(v.day) + kDay;
  // Time parts are shown only down to the last nonzero one: hour 9 with zero minute and second
  // adds just the hour, and all three zero leaves the date alone.
  if (v.second != 0) {
    text += std::to_string(v.hour) + kHour + std::to_string(v.minute) + kMinute +
            std::to_string(v.second) + kSecond;
  } else if (v.minute != 0) {
    text += std::to_string(v.hour) + kHour + std::to_string(v.minute) + kMinute;
  } else if (v.hour != 0) {
    text += std::to_string(v.hour) + kHour;
  }
  return text;
}

std::string XlsCellToText(const XlsCell& cell) {
  switch (cell.type) {
    case XlsCellType::Empty: return std::string();
    case XlsCellType::Text: return cell.text;
    case XlsCellType::Number: return XlsNumberToText(cell.number);
    case XlsCellType::Boolean: return cell.boolean ? kTrue : kFalse;
    case XlsCellType::DateTime: return XlsDateTimeToText(cell.date_time);
  }
  // Reached only when type holds a value outside the enumeration.
  return std::string();
}

std::string GetColumnLetters(int column) {
  if (column < 1 || column > 256) return std::string();
  if (column <= 26) return std::string(1, static_cast<char>(96 + column));
  std::string letters;
  // Past 26, the first letter comes from (column - 1) / 26 and the second from the remainder: 27
  // gives "aa", 256 gives "iv".
  letters += static_cast<char>(96 + (column - 1) / 26);
  letters += static_cast<char>(97 + (column - 1) % 26);
  return letters;
}

}  // namespace zentrova
