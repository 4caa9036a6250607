// The range expansion of the "添加单号" windows: counts, the two refusals, the
// limit, and the lines written for whole numbers of any length and fractions.
#include "engine/number_range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/gbk.h"

namespace zentrova {
namespace {

using Outcome = RangeExpansion::Outcome;

// Expected messages and full-width inputs are compared as GBK bytes.
std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

// Every line, the last one included, ends in CR LF, which is how a Filled result writes its box
// text.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// count is end minus start after reduction to 32 bits, and it is set even for refusals. For
// example, "105" to "100" gives -5.
struct RangeCase {
  const char* name;
  std::string start;
  std::string end;
  Outcome outcome;
  std::string boxText;  // Filled only
  std::int32_t count;
};

// Worked cases: "0000000000" to "4294967297" differs by 2^32 + 1, which reduces to 1, so only "0"
// and "1" are written. Equal texts give count 0 and the start unchanged with no CR LF. "SF123" has
// no leading digits, so the count is 0 and the box is just the start. The length check compares
// bytes: "12" against "123" is refused even though both are numbers.
TEST(NumberRange, Table) {
  const RangeCase cases[] = {
      {"six short numbers", "100", "105", Outcome::Filled, Lines({"100", "101", "102", "103", "104", "105"}), 5},
      {"fifteen digits keep every digit", "123456789012345", "123456789012349", Outcome::Filled,
       Lines({"123456789012345", "123456789012346", "123456789012347", "123456789012348", "123456789012349"}), 4},
      {"thirteen digits", "9876543210123", "9876543210125", Outcome::Filled,
       Lines({"9876543210123", "9876543210124", "9876543210125"}), 2},
      {"leading zeros are dropped", "0012", "0015", Outcome::Filled, Lines({"12", "13", "14", "15"}), 3},
      {"equal texts keep the start as typed", "0012", "0012", Outcome::Filled, "0012", 0},
      {"different byte lengths", "12", "123", Outcome::LengthMismatch, "", 0},
      {"end below start", "105", "100", Outcome::StartAfterEnd, "", -5},
      {"count reduced to 32 bits", "0000000000", "4294967297", Outcome::Filled, Lines({"0", "1"}), 1},
      {"no leading digits counts 0", "SF123", "SF125", Outcome::Filled, "SF123", 0},
      {"full-width digits", G("１００"), G("１０２"), Outcome::Filled, Lines({"100", "101", "102"}), 2},
      {"empty start and end", "", "", Outcome::Filled, "", 0},
      {"twenty digits across a carry", "19999999999999999999", "20000000000000000000", Outcome::Filled,
       Lines({"19999999999999999999", "20000000000000000000"}), 1},
      {"negative start crosses zero", "-2", "+1", Outcome::Filled, Lines({"-2", "-1", "0", "1"}), 3},
      {"an exponent gives a whole number", "1e3", "3e3", Outcome::Filled, Lines({"1000", "1001", "1002"}), 2},
      {"a zero fraction is whole", "7.00", "9.00", Outcome::Filled, Lines({"7", "8", "9"}), 2},
      {"fractions as 13 significant digits", "0.10", "2.10", Outcome::Filled, Lines({"0.1", "1.1", "2.1"}), 2},
      {"a long fraction is cut to 13 digits", "1.23456789012345", "2.23456789012345", Outcome::Filled,
       Lines({"1.234567890123", "2.234567890123"}), 1},
      {"leading blanks are skipped", " 7", " 8", Outcome::Filled, Lines({"7", "8"}), 1},
  };
  // SCOPED_TRACE attaches the case name to every failed expectation in this iteration.
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RangeExpansion result = ExpandNumberRange(c.start, c.end);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.count, c.count);
    EXPECT_EQ(result.boxText, c.boxText);
    // TooManyNumbers has no case here; its message is checked in the next test.
    switch (c.outcome) {
      case Outcome::Filled: EXPECT_EQ(result.message, ""); break;
      case Outcome::LengthMismatch: EXPECT_EQ(result.message, G("单号长度不一致，请重新输入！")); break;
      case Outcome::StartAfterEnd: EXPECT_EQ(result.message, G("开始单号必须小于结束单号，请重新输入！")); break;
      case Outcome::TooManyNumbers: break;
    }
  }
}

// The limit counts the difference, not the lines. 100000 to 199999 has count 99999 and writes
// 100000 lines, while 100000 to 200000 reaches count 100000 and is refused.
TEST(NumberRange, AtMostOneHundredThousandNumbers) {
  const RangeExpansion most = ExpandNumberRange("100000", "199999");
  ASSERT_EQ(most.outcome, Outcome::Filled);
  EXPECT_EQ(most.count, 99999);
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Each pass takes the text up to the next CR LF. When the loop ends, at equals the size only if
  // the final line was also terminated.
  for (std::size_t end; (end = most.boxText.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(most.boxText.substr(at, end - at));
  }
  EXPECT_EQ(at, most.boxText.size());  // every line ends in CR LF
  ASSERT_EQ(lines.size(), 100000u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // ASSERT stops at the first wrong line instead of reporting up to 100000 failures.
    ASSERT_EQ(lines[i], std::to_string(100000 + i)) << i;
  }

  const RangeExpansion tooMany = ExpandNumberRange("100000", "200000");
  EXPECT_EQ(tooMany.outcome, Outcome::TooManyNumbers);
  EXPECT_EQ(tooMany.boxText, "");
  EXPECT_EQ(tooMany.message, G("一次最多添加100000个单号，请重新输入！"));

  // The largest count the 32-bit reduction can give is refused the same way.
  EXPECT_EQ(ExpandNumberRange("0000000000", "2147483647").outcome, Outcome::TooManyNumbers);
}

// From "-2147483648" to "+2147483647" the difference is 4294967295, which reduces to -1. The
// reverse difference reduces to 1. "A1" and "B9" both read as 0. A full-width 1 reads as 1, so its
// range to "3" counts 2.
TEST(NumberRange, CountIsTheReducedDifferenceOfTheIntegerValues) {
  EXPECT_EQ(RangeCount("0", "9"), 9);
  EXPECT_EQ(RangeCount("-2147483648", "+2147483647"), -1);  // 2^32 - 1 reduced
  EXPECT_EQ(RangeCount("2147483647", "-2147483648"), 1);
  EXPECT_EQ(RangeCount("A1", "B9"), 0);
  EXPECT_EQ(RangeCount(G("１"), "3"), 2);
}

}  // namespace
}  // namespace zentrova
