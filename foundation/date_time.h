// A calendar date and time of day (local time, no zone), the conversions to and
// from a count of seconds for arithmetic, and the date and clock texts shown in
// cells, captions and file names.
#pragma once

#include <cstdint>
#include <string>

namespace zentrova {

struct DateTime {
  int year = 100;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// What a text that does not read as a date-time stands for: 100-01-01 00:00:00.
inline constexpr DateTime kEmptyDateTime{};

// Year 100 to 9999, a real calendar day (Gregorian, leap years included),
// 00:00:00 to 23:59:59.
bool IsValidDateTime(const DateTime& value);

int DaysInMonth(int year, int month);

// Seconds since 1970-01-01 00:00:00 of the same reckoning (negative before it),
// so that differences of two date-times are plain subtractions.
int64_t DateTimeToSeconds(const DateTime& value);
DateTime DateTimeFromSeconds(int64_t seconds);

// 2016-08-06: four-digit year as it stands, month and day two digits.
std::string FormatDateIso(const DateTime& date);
// 2016年08月06日 (GBK bytes).
std::string FormatDateChinese(const DateTime& date);
// 13:01:02: the time of day, each part two digits.
std::string FormatClock(const DateTime& at);
// 2016-08-06 13:01:02: FormatDateIso, a blank, FormatClock.
std::string FormatDateAndClock(const DateTime& at);
// Whole seconds as hours:minutes:seconds, each at least two digits; hours grow
// past 99 as needed (360000 gives 100:00:00). A negative count gives 00:00:00.
std::string FormatSecondsAsClock(int32_t seconds);

}  // namespace zentrova
