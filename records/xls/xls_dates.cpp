#include "records/xls/xls_dates.h"

#include <cmath>

namespace zentrova {
namespace {

// Day `days` counted from 1970-01-01 as a calendar date (proleptic
// Gregorian), by whole eras of 400 years: no loop over years or days.
void CivilFromDays(int64_t days, DateTime& out) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  out.day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  out.month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  out.year = static_cast<int>(year_of_era + era * 400 + (out.month <= 2 ? 1 : 0));
}

// Days from 1970-01-01 back to the epochs the serials count from.
constexpr int64_t kDays1899_12_30 = -25569;
constexpr int64_t kDays1904_01_01 = -24107;
// The last day Excel shows, 9999-12-31, as a serial of each system.
constexpr int64_t kLastDay1900 = 2958465;
constexpr int64_t kLastDay1904 = kLastDay1900 - 1462;

}  // namespace

bool IsBuiltInDateFormat(uint16_t id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool IsDateFormatCode(std::string_view code) {
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    switch (c) {
      case '"': {
        const size_t end = code.find('"', i + 1);
        if (end == std::string_view::npos) return false;
        i = end;
        break;
      }
      case '[': {
        const size_t end = code.find(']', i + 1);
        if (end == std::string_view::npos) return false;
        // Elapsed time ([h], [mm], [ss]) is a time; colours and locales are not.
        const std::string_view inside = code.substr(i + 1, end - i - 1);
        if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) return true;
        i = end;
        break;
      }
      case '\\':
      case '_':
      case '*':
        ++i;  // the next character is shown as it is, or only its width counts
        break;
      case 'y': case 'Y': case 'm': case 'M': case 'd': case 'D': case 'h': case 'H': case 's': case 'S':
        return true;
      default:
        break;
    }
  }
  return false;
}

std::optional<DateTime> XlsSerialToDateTime(double serial, bool date1904) {
  if (!std::isfinite(serial) || serial < 0) return std::nullopt;
  const int64_t last_day = date1904 ? kLastDay1904 : kLastDay1900;
  if (serial >= static_cast<double>(last_day + 1)) return std::nullopt;
  const int64_t total = std::llround(serial * 86400.0);
  const int64_t days = total / 86400;
  const int64_t seconds = total % 86400;
  if (days > last_day) return std::nullopt;
  DateTime out;
  if (date1904) {
    CivilFromDays(kDays1904_01_01 + days, out);
  } else if (days == 60) {
    out.year = 1900;  // the day the 1900 system counts although the calendar has none
    out.month = 2;
    out.day = 29;
  } else if (days >= 1 && days < 60) {
    CivilFromDays(kDays1899_12_30 + days + 1, out);
  } else {
    CivilFromDays(kDays1899_12_30 + days, out);
  }
  out.hour = static_cast<int>(seconds / 3600);
  out.minute = static_cast<int>(seconds / 60 % 60);
  out.second = static_cast<int>(seconds % 60);
  return out;
}

}  // namespace zentrova
