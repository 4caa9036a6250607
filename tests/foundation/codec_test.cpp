/*
 * Checks the text codec helpers with table-driven cases: script-string unescaping and its
 * fallback, URL percent decoding into UTF-8 or GBK, percent-u decoding on its own, hex parsing,
 * and charset conversion by charset name or code page. Each table row pairs an input with the
 * exact bytes expected. A seeded random test checks that the backslash-handling road and the plain
 * road agree on the same text.
 */
#include "foundation/codec.h"

#include <gtest/gtest.h>

namespace zentrova {
namespace {

const std::string kYiQianShou = "\xD2\xD1\xC7\xA9\xCA\xD5";  // 已签收 in GBK
const std::string kZhongGbk = "\xD6\xD0";                   // 中
const std::string kZhongUtf8 = "\xE4\xB8\xAD";
const std::string kKuaiDiGbk = "\xBF\xEC\xB5\xDD";           // 快递
const std::string kKuaiDiUtf8 = "\xE5\xBF\xAB\xE9\x80\x92";

// One table row. The name only labels a failure. Input and expected are std::string so rows can
// hold embedded zero bytes and joins of the constants above.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(UnescapeUnicodeText, DecodesScriptStringEscapes) {
  const Case cases[] = {
      {"unicode escapes", "\\u5df2\\u7b7e\\u6536", kYiQianShou},
      {"upper-case hex", "\\u4E2D", kZhongGbk},
      {"escaped slash", "a\\/b", "a/b"},
      {"escaped double quote", "say \\\"hi\\\"", "say \"hi\""},
      {"escaped backslash", "a\\\\b", "a\\b"},
      {"single quote survives", "it's", "it's"},
      {"escaped single quote", "it\\'s", "it's"},
      {"CRLF survives", "a\r\nb", "a\r\nb"},
      {"line marker becomes CRLF", "a{$}b", "a\r\nb"},
      {"quote marker becomes quote", "a\xA1\xAF" "b", "a'b"},
      {"leading lone CR dropped", "\rab", "ab"},
      {"control escapes", "\\b\\t\\n\\f\\r", "\x08\t\n\x0C\r"},
      {"v is plain", "\\v", "v"},
      {"hex escape", "\\x41\\x6a", "Aj"},
      {"short hex escape is the letter", "\\x4g", "x4g"},
      {"octal escapes", "\\101\\60\\7", "A0\x07"},
      {"octal stops at 255", "\\400", " 0"},
      {"octal zero ends the text", "ab\\0cd", "ab"},
      {"unknown escape is the character", "\\q\\8", "q8"},
      {"percent escapes", "%41%u4e2d", "A" + kZhongGbk},
      {"stray percent stays", "100% sure %u12 %zz", "100% sure %u12 %zz"},
      {"raw UTF-8 bytes untouched", kKuaiDiUtf8 + " ok", kKuaiDiUtf8 + " ok"},
      {"raw GBK untouched", kKuaiDiGbk, kKuaiDiGbk},
      // 0x95 0x5C is one character: its second byte does not escape the "u".
      {"trail byte is no backslash", "\x95\x5Cu4e2d", "\x95\x5Cu4e2d"},
      {"escaped two-byte character", "\\" + kZhongGbk, kZhongGbk},
      {"empty", "", ""},
      {"stops at a zero byte", std::string("ab\0\\u4e2d", 9), "ab"},
      {"unit without a GBK form", "\\ud83d\\ude00", "??"},
  };
  // EXPECT rather than ASSERT, so every failing row is reported in one run, each tagged with its
  // name.
  for (const auto& c : cases) EXPECT_EQ(UnescapeUnicodeText(c.input), c.expected) << c.name;
}

TEST(UnescapeUnicodeText, FallsBackToPercentUWhenTheStringCannotBeRead) {
  const Case cases[] = {
      // A lone LF: only %uXXXX and %XX are decoded, backslash escapes stay.
      {"lone LF", "\\u4e2d\nx\\/y", kZhongGbk + "\nx\\/y"},
      {"lone CR inside", "a\r\\u4e2d", "a\r" + kZhongGbk},
      {"final lone backslash", "\\u4e2d\\", kZhongGbk + "\\"},
      {"escaped line break", "a\\\nb", "a\\\nb"},
      {"evaluates to empty", "\\0abc", "\\0abc"},
      {"quote marker and line marker restored", "'\n{$}", "'\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeUnicodeText(c.input), c.expected) << c.name;
}

// Texts without backslashes take a quicker road than texts with them. An
// escaped "/" at the end sends a text down the general road without changing
// what comes before it, so both roads must give the same text plus "/".
TEST(UnescapeUnicodeText, PlainTextsReadAsTheyWouldWithAnEscapeAfterThem) {
  // Characters picked to reach the decoder's special cases: percent forms with hex digits of both
  // cases, the parts of the quote and line markers, bytes of the GBK constants and of the
  // trail-byte case, and plain letters.
  const unsigned char alphabet[] = {'%', 'u', 'U', '4', 'E', 'e', '2', 'D', 'F', 'a', '1', 'x', ' ', '\'',
                                    '{', '$', '}', 0xD6, 0xD0, 0x81, 0xA1, 0xAF, 0x95, 'z'};
  // A fixed seed means every run sees the same 20000 texts, so a reported round can be reproduced.
  // The upper bits are returned because the low bits of a linear congruential generator repeat
  // quickly.
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // The length is 0 to 19 drawn characters, so with the 'a' below each text has 1 to 20
    // characters.
    const size_t length = next() % 20;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(alphabet[next() % sizeof alphabet]));
    // An ASCII end, so that the backslash added below starts a character of its own.
    text.push_back('a');
    // ASSERT stops at the first mismatch, and the streamed round number identifies the text.
    ASSERT_EQ(UnescapeUnicodeText(text + "\\/"), UnescapeUnicodeText(text) + "/") << "round " << round;
  }
}

// The second argument picks GBK output instead of the default UTF-8. '+' stays a plus rather than
// becoming a space, and a decoded zero byte is dropped rather than kept.
TEST(DecodeUrlText, DecodesPercentPairsOnly) {
  EXPECT_EQ(DecodeUrlText("%E4%B8%AD", true), kZhongGbk);
  EXPECT_EQ(DecodeUrlText("%E4%B8%AD"), kZhongUtf8);
  EXPECT_EQ(DecodeUrlText("%e4%b8%ad"), kZhongUtf8);
  EXPECT_EQ(DecodeUrlText("a+b%20c"), "a+b c");
  EXPECT_EQ(DecodeUrlText("%41%6a"), "Aj");
  EXPECT_EQ(DecodeUrlText("a%00b"), "ab");
  // A raw zero byte ends the input, whereas %00 is only skipped, so the %42 after it is never
  // read.
  EXPECT_EQ(DecodeUrlText(std::string("a%41\0%42", 8)), "aA");
  EXPECT_EQ(DecodeUrlText(""), "");
  EXPECT_EQ(DecodeUrlText("", true), "");
  // A "%" without two hex digits after it stays as it is.
  EXPECT_EQ(DecodeUrlText("100%"), "100%");
  EXPECT_EQ(DecodeUrlText("%4"), "%4");
  EXPECT_EQ(DecodeUrlText("%zz%41"), "%zzA");
  EXPECT_EQ(DecodeUrlText("%%41"), "%A");
  // Not UTF-8 after decoding: still a text, the bad byte as "?".
  EXPECT_EQ(DecodeUrlText("a%FFb", true), "a?b");
}

// Both %uXXXX and %XX are taken as code points and written in GBK, so %u00e9 and %E9 give the same
// bytes. A zero code point adds nothing.
TEST(DecodePercentU, DecodesBothForms) {
  const Case cases[] = {
      {"four digits", "%u4e2d", kZhongGbk},
      {"digits read as decimal zero are still decoded", "%u00e9", "\xA8\xA6"},
      {"full-width comma", "%uff0c", "\xA3\xAC"},
      {"two digits", "%41", "A"},
      {"latin-1 range", "%E9", "\xA8\xA6"},
      {"zero adds nothing", "a%u0000b%00c", "abc"},
      {"cut-off forms stay", "%u4e2 %4", "%u4e2 %4"},
      {"not hex", "%ug000 %g0", "%ug000 %g0"},
      {"no GBK form", "%u20ac%u00ff", "\x80?"},
      {"other bytes unchanged", kKuaiDiGbk + "\\x", kKuaiDiGbk + "\\x"},
      {"stops at a zero byte", std::string("a\0%41", 5), "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodePercentU(c.input), c.expected) << c.name;
}

// The value is built as value * 16 + digit, and any non-hex character counts as -1 instead of
// stopping the read. So "g" gives 0 * 16 - 1 = -1, and an empty string stays 0.
TEST(ParseHexInteger, ReadsEitherCaseAndCountsOthersAsMinusOne) {
  EXPECT_EQ(ParseHexInteger("4e2d"), 20013);
  EXPECT_EQ(ParseHexInteger("FFFF"), 65535);
  EXPECT_EQ(ParseHexInteger(""), 0);
  EXPECT_EQ(ParseHexInteger("g"), -1);
  EXPECT_EQ(ParseHexInteger("1g"), 15);  // 16 * 1 - 1
  EXPECT_EQ(ParseHexInteger("7fffffffffffffff"), INT64_MAX);
  EXPECT_EQ(ParseHexInteger("10000000000000000"), 0);  // wraps at 64 bits
}

// Empty name strings get the defaults UTF-8 and GBK, and those names are written back into them.
// Passing no pointers uses the same defaults.
TEST(ConvertCharset, DefaultsToUtf8ToGbkAndWritesThemBack) {
  std::string source;
  std::string target;
  EXPECT_EQ(ConvertCharset(kKuaiDiUtf8, &source, &target), kKuaiDiGbk);
  EXPECT_EQ(source, "UTF-8");
  EXPECT_EQ(target, "GBK");
  EXPECT_EQ(ConvertCharset(kKuaiDiUtf8), kKuaiDiGbk);
  // The same text behind a three-byte prefix converts to the same GBK bytes, so the prefix is
  // dropped.
  EXPECT_EQ(ConvertCharset("\xEF\xBB\xBF" + kKuaiDiUtf8), kKuaiDiGbk);
}

TEST(ConvertCharset, OtherCharsetsAndStart) {
  std::string source = "gbk";
  std::string target = "utf-8";
  EXPECT_EQ(ConvertCharset(kKuaiDiGbk, &source, &target), kKuaiDiUtf8);
  EXPECT_EQ(source, "gbk");
  source = "UTF-8";
  target = "unicode";
  // 'A' comes out as 'A' and then a zero byte, and no terminating zero pair is added, unlike
  // ConvertToUtf16 below.
  EXPECT_EQ(ConvertCharset("A" + kZhongUtf8, &source, &target), std::string("A\0\x2D\x4E", 4));
  // The fourth argument skips bytes of the output: the result is the GBK output minus its first
  // two bytes, and skipping past its end leaves nothing.
  EXPECT_EQ(ConvertCharset(kKuaiDiUtf8, nullptr, nullptr, 2), kKuaiDiGbk.substr(2));
  EXPECT_EQ(ConvertCharset(kKuaiDiUtf8, nullptr, nullptr, 99), "");
  source = "no-such-charset";
  // An unknown source name gives an empty string.
  EXPECT_EQ(ConvertCharset("abc", &source, &target), "");
  // A character GBK lacks is one "?"; an unreadable byte is one "?".
  EXPECT_EQ(ConvertCharset("a\xF0\x9F\x98\x80" "b\xFF"), "a?b?");
}

// ConvertToUtf16 reads UTF-8 by default, stops at a zero byte, and always ends with a zero pair;
// an unknown code page gives only that pair. ConvertFromUtf16 writes GBK by default and stops at
// the first zero unit, as ConvertUtf16BytesToGbk does.
TEST(Utf16Conversions, CodePagesAndTerminatingZero) {
  EXPECT_EQ(ConvertToUtf16("A" + kZhongUtf8), std::string("A\0\x2D\x4E\0\0", 6));
  EXPECT_EQ(ConvertToUtf16("A" + kZhongGbk, kCodePageGbk), std::string("A\0\x2D\x4E\0\0", 6));
  EXPECT_EQ(ConvertToUtf16(std::string("a\0b", 3)), std::string("a\0\0\0", 4));
  EXPECT_EQ(ConvertToUtf16("abc", 123456), std::string("\0\0", 2));
  EXPECT_EQ(ConvertFromUtf16(std::string("A\0\x2D\x4E\0\0x\0", 8)), "A" + kZhongGbk);
  EXPECT_EQ(ConvertFromUtf16(std::string("A\0\x2D\x4E", 4), kCodePageUtf8), "A" + kZhongUtf8);
  EXPECT_EQ(ConvertUtf8ToGbk(kKuaiDiUtf8), kKuaiDiGbk);
  EXPECT_EQ(ConvertUtf8ToGbk(kKuaiDiUtf8 + std::string("\0x", 2)), kKuaiDiGbk);
  EXPECT_EQ(ConvertUtf16BytesToGbk(std::string("\x2D\x4E\0\0\x2D\x4E", 6)), kZhongGbk);
  EXPECT_EQ(ConvertUtf16BytesToGbk(std::string("\0\0", 2)), "");
  EXPECT_EQ(ConvertUtf16BytesToGbk(std::string("\x00\xD8", 2)), "?");  // lone surrogate
}

}  // namespace
}  // namespace zentrova
