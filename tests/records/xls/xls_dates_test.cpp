/*
 * Checks that XlsSerialToDateTime turns day serials into date-times in both the 1900 and the 1904
 * systems and refuses serials outside its range, and which format codes and built-in format ids
 * count as dates. Each date-time is turned into text by DateTimeToText and then into UTF-8 by
 * GbkToUtf8, so the expected texts can be written as UTF-8.
 */
#include "records/xls/xls_dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/gbk.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

// The cases show trailing fields that are zero being left out of the text: 12:08:00 shows as 12时8分
// and midnight as the date alone.
TEST(XlsDates, SerialsBecomeTheDateTimesTheyStandFor) {
  const struct {
    double serial;
    bool date1904;
    const char* text;  // UTF-8, as the import shows the cell
  } cases[] = {
      {42588.50599537, false, "2016年8月6日12时8分38秒"},  // seconds
      {42588.50555556, false, "2016年8月6日12时8分"},      // minutes only
      {42588.5, false, "2016年8月6日12时"},                // the hour only
      {42588.0, false, "2016年8月6日"},                    // midnight
      {42588.99999999, false, "2016年8月7日"},             // rounds up into the next day
      {42588.99998843, false, "2016年8月6日23时59分59秒"},
      {0.5, false, "1899年12月30日12时"},                  // a time of day alone
      {1.0, false, "1900年1月1日"},
      {59.0, false, "1900年2月28日"},
      {60.0, false, "1900年2月29日"},                      // the day the 1900 system counts
      {61.0, false, "1900年3月1日"},
      {2958465.0, false, "9999年12月31日"},
      {41126.5, true, "2016年8月6日12时"},                 // 1904 system: 1,462 days less
      {0.0, true, "1904年1月1日"},
      {0.25, true, "1904年1月1日6时"},
  };
  for (const auto& c : cases) {
    // Every case must give a value; the ASSERT stops the loop at the first serial that gives none.
    const std::optional<DateTime> when = XlsSerialToDateTime(c.serial, c.date1904);
    ASSERT_TRUE(when.has_value()) << c.serial;
    EXPECT_EQ(GbkToUtf8(DateTimeToText(*when)), c.text) << c.serial << (c.date1904 ? " (1904)" : "");
  }
  // Negative serials, 2958466 (one past the 9999-12-31 serial in the cases), NaN and infinity all
  // give no value in the 1900 system.
  for (double bad : {-1.0, -0.5, 2958466.0, 1e300, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(XlsSerialToDateTime(bad, false).has_value()) << bad;
  }
  // 2958465 − 1462 + 1 = 2957004 in the 1904 system; adding the 1,462-day offset gives 2958466,
  // which is one day past 9999-12-31.
  EXPECT_FALSE(XlsSerialToDateTime(2958465.0 - 1462 + 1, true).has_value());
  // The fraction rounds up to 2958466, which is past the last day, so the serial is refused rather
  // than read as 9999-12-31.
  EXPECT_FALSE(XlsSerialToDateTime(2958465.99999999, false).has_value());  // rounds past 9999-12-31
}

TEST(XlsDates, FormatsThatShowDatesAndTimes) {
  const struct {
    const char* code;
    bool date;
  } cases[] = {
      {"yyyy-mm-dd", true},         {"h:mm:ss", true},           {"[h]:mm:ss", true},
      {"[mm]:ss", true},            {"d-mmm-yy", true},          {"YYYY/M/D", true},
      {"[$-804]yyyy\"年\"m\"月\"", true}, {"h:mm AM/PM", true},      {"mm:ss.0", true},
      {"General", false},           {"0.00", false},             {"#,##0", false},
      {"0.0 \"days\"", false},      {"[Red]0.00", false},        {"0.0 \\h", false},
      {"_(* #,##0_);_(* (#,##0)", false}, {"0.00E+00", false},   {"@", false},
      {"\"unclosed", false},        {"[unclosed", false},        {"", false},
  };
  // Letters inside quotes, after a backslash or in a colour bracket do not make a date, but the
  // [h] and [mm] elapsed-time brackets do. Unclosed quotes or brackets and the empty code are not
  // dates.
  for (const auto& c : cases) EXPECT_EQ(IsDateFormatCode(c.code), c.date) << c.code;
  // The second list holds neighbours of the date ids, such as 13, 23, 44 and 59, as well as ids
  // far from them.
  for (uint16_t id : {14, 15, 17, 20, 22, 27, 36, 45, 46, 47, 50, 58}) EXPECT_TRUE(IsBuiltInDateFormat(id)) << id;
  for (uint16_t id : {0, 1, 9, 13, 23, 26, 37, 44, 48, 49, 59, 164}) EXPECT_FALSE(IsBuiltInDateFormat(id)) << id;
}

}  // namespace
}  // namespace zentrova
