#include "records/xls/xls_cell.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::G;

XlsCell Number(double v) {
  XlsCell c;
  c.type = XlsCellType::Number;
  c.number = v;
  return c;
}

XlsCell Boolean(bool v) {
  XlsCell c;
  c.type = XlsCellType::Boolean;
  c.boolean = v;
  return c;
}

XlsCell When(DateTime v) {
  XlsCell c;
  c.type = XlsCellType::DateTime;
  c.date_time = v;
  return c;
}

// The text lives in the case table, as a sheet's texts live in the sheet.
XlsCell Text(const std::string& v) {
  XlsCell c;
  c.type = XlsCellType::Text;
  c.text = v;
  return c;
}

TEST(XlsCellToText, FollowsTheCellType) {
  const std::string chinese = G("快递 it's"), digits = "123456789012345";
  const struct {
    XlsCell cell;
    std::string text;
  } cases[] = {
      {XlsCell(), ""},
      {Text(chinese), G("快递 it's")},
      {Text(digits), "123456789012345"},  // digits in a text cell stay as they are
      {Number(1234567890123.0), "1234567890123"},
      {Number(123456789012345.0), "123456789012345"},
      {Number(12.5), "12.5"},
      {Number(0.00001), "1e-005"},
      {Boolean(true), G("真")},
      {Boolean(false), G("假")},
      {When({2016, 8, 6, 9, 5, 7}), G("2016年8月6日9时5分7秒")},
      {When({2016, 8, 6, 9, 5, 0}), G("2016年8月6日9时5分")},
      {When({2016, 8, 6, 9, 0, 0}), G("2016年8月6日9时")},
      {When({2016, 8, 6, 0, 0, 0}), G("2016年8月6日")},
  };
  for (const auto& c : cases) EXPECT_EQ(XlsCellToText(c.cell), c.text) << c.text;
}

// Whole numbers below 10^15 keep every digit (tracking numbers typed as
// numbers); every other number reads as "%.13g" with a three-digit exponent.
TEST(NumberCellToText, WholeNumbersBelowTenToTheFifteenKeepEveryDigit) {
  // Whole numbers below 10^15: the number is its digits.
  const char* const whole[] = {"0",  "7", "-3", "1234567890123", "12345678901234", "123456789012345",
                               "-123456789012345", "999999999999999"};
  for (const char* digits : whole) {
    const double value = std::stod(digits);
    EXPECT_EQ(NumberCellToText(value), digits);
    EXPECT_EQ(XlsCellToText(Number(value)), digits);
  }
  // Every other number: "%.13g" with a three-digit exponent.
  const std::pair<double, const char*> others[] = {
      {1e15, "1e+015"},  // 10^15 itself
      {1234567890123456.0, "1.234567890123e+015"},
      {1e20, "1e+020"},
      {12.5, "12.5"},
      {0.0001, "0.0001"},
      {0.00001, "1e-005"},
      {123456789012345.5, "1.234567890123e+014"},  // not whole
      {1.0 / 3, "0.3333333333333"},
  };
  for (const auto& [value, text] : others) {
    EXPECT_EQ(NumberCellToText(value), text) << text;
    EXPECT_EQ(XlsCellToText(Number(value)), text) << text;
  }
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
