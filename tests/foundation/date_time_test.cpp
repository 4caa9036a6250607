/*
 * Checks the date and time helpers: conversion between DateTime and a second count that is zero at
 * 1970-01-01 00:00:00, calendar and clock validity, and the fixed-width date and clock texts.
 * Round trips run from year 100 to 9999. Differences of second counts are checked across a day
 * boundary and a leap day.
 */
#include "foundation/date_time.h"

#include <gtest/gtest.h>

namespace zentrova {
namespace {

TEST(DateTimeSeconds, RoundTripsAndSubtracts) {
  EXPECT_EQ(DateTimeToSeconds({1970, 1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(DateTimeToSeconds({2016, 8, 6, 0, 0, 0}), 1470441600);
  const DateTime samples[] = {{100, 1, 1, 0, 0, 0},   {1899, 12, 30, 12, 0, 0}, {1969, 12, 31, 23, 59, 59},
                              {2000, 2, 29, 1, 2, 3}, {2016, 12, 31, 23, 59, 59}, {9999, 12, 31, 23, 59, 59}};
  // Every field must come back, including for dates before 1970 whose counts are negative; the
  // streamed year labels a failure.
  for (const auto& d : samples) EXPECT_EQ(DateTimeFromSeconds(DateTimeToSeconds(d)), d) << d.year;
  // 2016-08-01 10:00:00 to 2016-08-02 10:30:00 is 1470 minutes.
  EXPECT_EQ(DateTimeToSeconds({2016, 8, 2, 10, 30, 0}) - DateTimeToSeconds({2016, 8, 1, 10, 0, 0}), 1470 * 60);
  // Across a leap day.
  EXPECT_EQ(DateTimeToSeconds({2016, 3, 1, 0, 0, 0}) - DateTimeToSeconds({2016, 2, 28, 0, 0, 0}), 2 * 86400);
}

TEST(DateTimeValidity, ChecksCalendarAndClock) {
  EXPECT_TRUE(IsValidDateTime({2016, 2, 29, 23, 59, 59}));
  EXPECT_TRUE(IsValidDateTime({2000, 2, 29, 0, 0, 0}));
  // 2000 passes above but 1900 fails, so a century year is a leap year only when divisible by 400.
  EXPECT_FALSE(IsValidDateTime({1900, 2, 29, 0, 0, 0}));
  EXPECT_FALSE(IsValidDateTime({99, 1, 1, 0, 0, 0}));
  EXPECT_FALSE(IsValidDateTime({10000, 1, 1, 0, 0, 0}));
  EXPECT_FALSE(IsValidDateTime({2016, 6, 31, 0, 0, 0}));
  EXPECT_FALSE(IsValidDateTime({2016, 6, 1, 0, 0, -1}));
}

TEST(DateTexts, IsoAndChineseDates) {
  EXPECT_EQ(FormatDateIso({2016, 8, 6, 13, 1, 2}), "2016-08-06");
  EXPECT_EQ(FormatDateIso({2016, 12, 31, 0, 0, 0}), "2016-12-31");
  EXPECT_EQ(FormatClock({2016, 8, 6, 13, 1, 2}), "13:01:02");
  EXPECT_EQ(FormatClock({2016, 12, 31, 0, 0, 0}), "00:00:00");
  // 2017年01月01日
  EXPECT_EQ(FormatDateChinese({2017, 1, 1, 0, 0, 0}), "2017\xC4\xEA" "01\xD4\xC2" "01\xC8\xD5");
}

// The date and the clock written together, straight for the usual digits and by the two
// formatters for parts out of their usual range.
TEST(DateTexts, DateAndClockAsTheDateAndTheClockJoined) {
  const DateTime cases[] = {{2016, 8, 6, 13, 1, 2},  {2016, 12, 31, 0, 0, 0}, {1000, 1, 1, 9, 9, 9},
                            {9999, 99, 99, 99, 99, 99}, {999, 1, 2, 3, 4, 5},  {10000, 1, 2, 3, 4, 5},
                            {2016, -1, 6, 13, 1, 2},   {2016, 8, 6, 100, 1, 2}, {2016, 8, 6, 13, 1, -2}};
  for (const DateTime& at : cases) {
    EXPECT_EQ(FormatDateAndClock(at), FormatDateIso(at) + " " + FormatClock(at)) << at.year << " " << at.hour;
  }
  EXPECT_EQ(FormatDateAndClock({2016, 8, 6, 13, 1, 2}), "2016-08-06 13:01:02");
}

TEST(DateTexts, SecondsAsClock) {
  struct Case {
    int32_t seconds;
    const char* expected;
  } cases[] = {{0, "00:00:00"},     {59, "00:00:59"},     {61, "00:01:01"},       {3600, "01:00:00"},
               {86399, "23:59:59"}, {90000, "25:00:00"}, {360000, "100:00:00"}, {-5, "00:00:00"},
               {INT32_MAX, "596523:14:07"}};
  // Hours never wrap at 24 and widen past two digits, and a negative count clamps to zero. For
  // INT32_MAX = 2147483647: 596523 hours are 2147482800 seconds, and the remaining 847 are 14
  // minutes 7 seconds.
  for (const auto& c : cases) EXPECT_EQ(FormatSecondsAsClock(c.seconds), c.expected) << c.seconds;
}

}  // namespace
}  // namespace zentrova
