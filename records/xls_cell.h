// A typed cell value read from an Excel 97-2003 sheet, and the one rule that
// turns any cell value into the program's text (GBK), as every importer shows it.
#pragma once

#include <cstdint>
#include <string>

namespace zentrova {

struct XlsDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const XlsDateTime&, const XlsDateTime&) = default;
};

enum class XlsCellType : uint8_t { Empty, Text, Number, Boolean, DateTime };

struct XlsCell {
  XlsCellType type = XlsCellType::Empty;
  bool boolean = false;         // Boolean
  XlsDateTime date_time;        // DateTime
  double number = 0;            // Number
  std::string text;             // Text, GBK
};

// "%.13g" as the Windows C library writes it: at most 13 significant digits,
// exponent with at least three digits (1.234567890123e+014).
std::string XlsNumberToText(double value);

// Year 年 month 月 day 日 (no leading zeros), then 时/分/秒 parts, leaving off
// the trailing parts that are 0: "2016年8月6日9时5分7秒", "2016年8月6日9时5分",
// "2016年8月6日9时", "2016年8月6日" at midnight. GBK.
std::string XlsDateTimeToText(const XlsDateTime& value);

// The cell as text: text unchanged, empty cell "", number as XlsNumberToText,
// boolean "真"/"假", date-time as XlsDateTimeToText. GBK.
std::string XlsCellToText(const XlsCell& cell);

// Column letters in lower case: 1 → "a", 26 → "z", 27 → "aa", 256 → "iv";
// outside 1..256 the empty text.
std::string GetColumnLetters(int column);

}  // namespace zentrova
