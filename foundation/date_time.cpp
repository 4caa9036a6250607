/*
 * Converts calendar date-times to and from a signed count of seconds from 1970-01-01, and formats
 * them as text. DateTimeToSeconds builds a day count with DaysFromCivil, which counts years from
 * March so the leap day falls last. DateTimeFromSeconds floor-divides seconds into days and passes
 * them to CivilFromDays, its inverse. The formatters pad each part to two digits through
 * TwoDigits, while FormatDateAndClock writes all 19 characters directly whenever every part fits.
 */
#include "foundation/date_time.h"

#include <cstdio>

#include "foundation/gbk_literal.h"

namespace zentrova {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count in the year before, so 2016-02-29 becomes the last day of year
  // 2015.
  y -= m <= 2;
  // Floor division, so a negative year still falls in the era below it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, e.g. March 1 gives 0 and January 1 gives (1530+2)/5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 traces to era 4, doe 135080, 584388 + 135080 = 719468, so it returns 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days already counted, giving a year of era from 0 to 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

}  // namespace

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero days for a bad month, so IsValidDateTime rejects every day of it.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDateTime(const DateTime& v) {
  return v.year >= 100 && v.year <= 9999 && v.month >= 1 && v.month <= 12 && v.day >= 1 &&
         v.day <= DaysInMonth(v.year, v.month) && v.hour >= 0 && v.hour <= 23 && v.minute >= 0 &&
         v.minute <= 59 && v.second >= 0 && v.second <= 59;
}

int64_t DateTimeToSeconds(const DateTime& v) {
  return DaysFromCivil(v.year, static_cast<unsigned>(v.month), static_cast<unsigned>(v.day)) * 86400 +
         v.hour * 3600 + v.minute * 60 + v.second;
}

DateTime DateTimeFromSeconds(int64_t seconds) {
  // Floor division: -1 second gives day -1 and rest 86399, i.e. 1969-12-31 23:59:59.
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t rest = seconds - days * 86400;
  DateTime v;
  CivilFromDays(days, v.year, v.month, v.day);
  v.hour = static_cast<int>(rest / 3600);
  v.minute = static_cast<int>(rest % 3600 / 60);
  v.second = static_cast<int>(rest % 60);
  return v;
}

std::string FormatDateIso(const DateTime& date) {
  return std::to_string(date.year) + "-" + TwoDigits(date.month) + "-" + TwoDigits(date.day);
}

std::string FormatDateChinese(const DateTime& date) {
  return std::to_string(date.year) + "年"_gbk + TwoDigits(date.month) + "月"_gbk + TwoDigits(date.day) +
         "日"_gbk;
}

std::string FormatClock(const DateTime& at) {
  return TwoDigits(at.hour) + ":" + TwoDigits(at.minute) + ":" + TwoDigits(at.second);
}

namespace {

// Kept apart from the common road, which a row takes with its code out of the caches.
[[gnu::noinline]] std::string FormatDateAndClockByParts(const DateTime& at) {
  return FormatDateIso(at) + " " + FormatClock(at);
}

}  // namespace

std::string FormatDateAndClock(const DateTime& at) {
  // Every finished row shows one: written straight when each part has its usual digits.
  const auto inRange = [](int value, int high) { return value >= 0 && value <= high; };
  // A four-digit year and parts of at most two digits fill exactly 19 characters; kEmptyDateTime's
  // year 100 falls to the joined form.
  if (at.year >= 1000 && at.year <= 9999 && inRange(at.month, 99) && inRange(at.day, 99) && inRange(at.hour, 99) &&
      inRange(at.minute, 99) && inRange(at.second, 99)) {
    char text[19];
    const auto two = [&text](size_t pos, int value) {
      text[pos] = static_cast<char>('0' + value / 10);
      text[pos + 1] = static_cast<char>('0' + value % 10);
    };
    two(0, at.year / 100);
    two(2, at.year % 100);
    text[4] = '-';
    two(5, at.month);
    text[7] = '-';
    two(8, at.day);
    text[10] = ' ';
    two(11, at.hour);
    text[13] = ':';
    two(14, at.minute);
    text[16] = ':';
    two(17, at.second);
    // The buffer has no terminator, so its length is given.
    return std::string(text, sizeof text);
  }
  return FormatDateAndClockByParts(at);
}

std::string FormatSecondsAsClock(int32_t seconds) {
  // Then 3725 seconds gives hours 1, minutes 2, seconds 5: 01:02:05.
  if (seconds < 0) seconds = 0;
  const int32_t hours = seconds / 3600;
  const int32_t minutes = (seconds - hours * 3600) / 60;
  return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds - hours * 3600 - minutes * 60);
}

}  // namespace zentrova
