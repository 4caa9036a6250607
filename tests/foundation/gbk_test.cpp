#include "foundation/gbk.h"

#include <gtest/gtest.h>

namespace zentrova {
namespace {

// "快递" in GBK and UTF-8.
const std::string kGbk = "\xBF\xEC\xB5\xDD";
const std::string kUtf8 = "\xE5\xBF\xAB\xE9\x80\x92";

TEST(Gbk, RoundTripsBetweenEncodings) {
  EXPECT_EQ(GbkToUtf8(kGbk), kUtf8);
  EXPECT_EQ(Utf8ToGbk(kUtf8), kGbk);
  EXPECT_EQ(GbkToUtf16(kGbk), u"快递");
  EXPECT_EQ(Utf16ToGbk(u"快递"), kGbk);
  EXPECT_EQ(Utf16ToGbk(u"a快b"), "a" + kGbk.substr(0, 2) + "b");
}

TEST(Gbk, UnrepresentableAndInvalidBecomeQuestionMarks) {
  // U+1F600 has no GBK form; a lone surrogate is not a character at all.
  EXPECT_EQ(Utf16ToGbk(u"a\U0001F600b"), "a??b");
  EXPECT_EQ(Utf16ToGbk(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y");
  EXPECT_EQ(Utf8ToGbk("a\xFF" "b"), "a?b");
  // A whole UTF-8 character GBK lacks is one "?", not one per byte.
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");
  EXPECT_EQ(Utf8ToGbk("a\xE4\xB8" "b"), "a??b");
  // A lead byte cut off at the end of the text.
  EXPECT_EQ(GbkToUtf8("a\xBF"), "a?");
}

TEST(Gbk, KeepsZeroBytesAndAscii) {
  const std::string withZero("a\0b", 3);
  EXPECT_EQ(GbkToUtf8(withZero), withZero);
  EXPECT_EQ(GbkToUtf16(withZero).size(), 3u);
  EXPECT_EQ(GbkCharLength(kGbk, 0), 2u);
  EXPECT_EQ(GbkCharLength("a", 0), 1u);
  EXPECT_EQ(GbkCharLength("\xBF", 0), 1u);
}

}  // namespace
}  // namespace zentrova
