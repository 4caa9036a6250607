#include "records/xls/xls_cell.h"

#include <gtest/gtest.h>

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
      {Number(123456789012345.0), "1.234567890123e+014"},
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
