#include "records/xls_cell.h"

#include <gtest/gtest.h>

#include "xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::G;

TEST(XlsNumberToText, WritesThirteenSignificantDigitsAndAThreeDigitExponent) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1234567890123.0, "1234567890123"},          // 13 digits: all of them
      {123456789012345.0, "1.234567890123e+014"},  // 15 digits: exponent form
      {12345678901234.0, "1.234567890123e+013"},
      {12.5, "12.5"},
      {0.0, "0"},
      {-3.0, "-3"},
      {7.0, "7"},
      {0.1 + 0.2, "0.3"},
      {0.0001234, "0.0001234"},
      {0.00001, "1e-005"},
      {1e100, "1e+100"},
      {-2.5e-300, "-2.5e-300"},
  };
  for (const auto& c : cases) EXPECT_EQ(XlsNumberToText(c.value), c.text) << c.value;
}

TEST(XlsDateTimeToText, LeavesOffTrailingZeroParts) {
  const struct {
    XlsDateTime value;
    const char* utf8;
  } cases[] = {
      {{2016, 8, 6, 9, 5, 7}, "2016年8月6日9时5分7秒"},
      {{2016, 8, 6, 9, 5, 0}, "2016年8月6日9时5分"},
      {{2016, 8, 6, 9, 0, 0}, "2016年8月6日9时"},
      {{2016, 8, 6, 0, 0, 0}, "2016年8月6日"},
      {{2016, 12, 31, 0, 0, 9}, "2016年12月31日0时0分9秒"},
      {{2016, 12, 31, 0, 30, 0}, "2016年12月31日0时30分"},
      {{2016, 1, 2, 23, 0, 1}, "2016年1月2日23时0分1秒"},
  };
  for (const auto& c : cases) EXPECT_EQ(XlsDateTimeToText(c.value), G(c.utf8)) << c.utf8;
}

TEST(XlsCellToText, FollowsTheCellType) {
  XlsCell cell;
  EXPECT_EQ(XlsCellToText(cell), "");
  cell.type = XlsCellType::Text;
  cell.text = G("快递 it's");
  EXPECT_EQ(XlsCellToText(cell), G("快递 it's"));
  cell.type = XlsCellType::Boolean;
  cell.boolean = true;
  EXPECT_EQ(XlsCellToText(cell), G("真"));
  cell.boolean = false;
  EXPECT_EQ(XlsCellToText(cell), G("假"));
  cell.type = XlsCellType::Number;
  cell.number = 123456789012345.0;
  EXPECT_EQ(XlsCellToText(cell), "1.234567890123e+014");
  cell.type = XlsCellType::DateTime;
  cell.date_time = {1999, 1, 1, 12, 0, 0};
  EXPECT_EQ(XlsCellToText(cell), G("1999年1月1日12时"));
}

TEST(GetColumnLetters, NamesColumnsOneToTwoHundredFiftySix) {
  const struct {
    int column;
    const char* letters;
  } cases[] = {{1, "a"}, {2, "b"}, {26, "z"}, {27, "aa"}, {52, "az"}, {53, "ba"},
               {78, "bz"}, {255, "iu"}, {256, "iv"}, {257, ""}, {0, ""}, {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(GetColumnLetters(c.column), c.letters) << c.column;
}

}  // namespace
}  // namespace zentrova
