#include "foundation/text.h"
#include "foundation/gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <vector>

namespace zentrova {
namespace {

// GBK bytes of the characters the cases use.
const std::string kZhong = "\xD6\xD0";  // 中
const std::string kGuo = "\xB9\xFA";    // 国
const std::string kWideBlank = "\xA1\xA1";

struct FindCase {
  const char* name;
  std::string text;
  std::string needle;
  int start;
  bool ignoreCase;
  int expected;
};

TEST(FindText, MatchesOnlyAtCharacterStarts) {
  const FindCase cases[] = {
      {"plain", "abcabc", "bc", 1, false, 2},
      {"from a later start", "abcabc", "bc", 3, false, 5},
      {"start below one is the first byte", "abc", "a", -5, false, 1},
      {"start past the end", "abc", "a", 4, false, -1},
      {"missing", "abc", "x", 1, false, -1},
      {"needle longer than text", "ab", "abc", 1, false, -1},
      {"case matters by default", "ABC", "b", 1, false, -1},
      {"ASCII case folded", "ABC", "b", 1, true, 2},
      {"after a two-byte character", kZhong + "a", "a", 1, false, 3},
      // D6 D0 B9 FA: the pair D0 B9 straddles two characters.
      {"needle straddling two characters", kZhong + kGuo, "\xD0\xB9", 1, false, -1},
      {"two-byte needle", "a" + kZhong + kGuo, kGuo, 1, false, 4},
      // 0x5C is a backslash as a byte, but here it is the second byte of a character.
      {"trail byte is no backslash", "\x95\x5C" "a\\", "\\", 1, false, 4},
      // Trail byte 0x41 ("A") of a character is not folded or matched as a letter.
      {"trail byte is no letter", "\x81\x41", "a", 1, true, -1},
      {"two-byte needle compared exactly", "\x81\x61", "\x81\x41", 1, true, -1},
      {"empty needle in text", "abc", "", 1, false, 1},
      {"empty needle in empty text", "", "", 1, false, -1},
      {"empty needle past the end", "abc", "", 4, false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindText(c.text, c.needle, c.start, c.ignoreCase), c.expected) << c.name;
  }
}

TEST(EqualsText, FoldsOnlySingleByteLettersWhenAsked) {
  const struct {
    std::string a, b;
    bool ignoreCase, expected;
  } cases[] = {
      {"Sheet1", "Sheet1", false, true},
      {"Sheet1", "sHEET1", false, false},
      {"Sheet1", "sHEET1", true, true},
      {"Sheet1", "Sheet", true, false},
      {"", "", true, true},
      {kZhong + "A", kZhong + "a", true, true},
      {kZhong + "A", kZhong + "a", false, false},
      // 0xD6 0x41 and 0xD6 0x61 are two different characters, never letters.
      {"\xD6\x41", "\xD6\x61", true, false},
      {"[", "{", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsText(c.a, c.b, c.ignoreCase), c.expected) << c.a << " / " << c.b << " " << c.ignoreCase;
  }
}

TEST(TextBetweenMarkers, TakesMarkersExactly) {
  EXPECT_EQ(TextBetweenMarkers("time=12:00&&context=X&&", "time=", "&&context="), "12:00");
  EXPECT_EQ(TextBetweenMarkers("a]b[c]", "[", "]"), "c");
  EXPECT_EQ(TextBetweenMarkers("[]", "[", "]"), "");
  EXPECT_EQ(TextBetweenMarkers("[a][b]", "[", "]", 4), "b");
  EXPECT_EQ(TextBetweenMarkers("x#\xD2\xFD\xBA\xC5y#\xD2\xFD\xBA\xC5z", "#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5"), "y");
  EXPECT_EQ(TextBetweenMarkers("x\"y\"z", "#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5"), "");
}

TEST(ReplaceText, ReplacesAtCharacterStartsOnly) {
  EXPECT_EQ(ReplaceText("a\r\nb\r\n", "\r\n", "{$}"), "a{$}b{$}");
  EXPECT_EQ(ReplaceText("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceText("set-cookie: a\r\nSET-COOKIE: b", "Set-Cookie", "Set-Cookie", true),
            "Set-Cookie: a\r\nSet-Cookie: b");
  EXPECT_EQ(ReplaceText("set-cookie", "Set-Cookie", "x"), "set-cookie");
  EXPECT_EQ(ReplaceText("abc", "", "x", true), "abc");
  EXPECT_EQ(ReplaceText("\x95\x5Cu\\u", "\\u", "%u"), "\x95\x5Cu%u");
  EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceText("", "a", "x"), "");
}

TEST(SplitText, KeepsLeadingAndInnerEmptyPiecesButNoFinalOne) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
    std::vector<size_t> starts;  // where each piece begins
  } cases[] = {
      {"", {}, {}},
      {"a", {"a"}, {0}},
      {"a\r\nb", {"a", "b"}, {0, 3}},
      {"a\r\nb\r\n", {"a", "b"}, {0, 3}},
      {"\r\na", {"", "a"}, {0, 2}},
      {"a\r\n\r\nb", {"a", "", "b"}, {0, 3, 5}},
      {"a\r\n\r\n", {"a", ""}, {0, 3}},
      {"\r\n", {""}, {0}},
      {"a\nb", {"a\nb"}, {0}},
      // A lead byte takes the CR after it as its second byte: no line ends there.
      {"a\x81\r\nb\r\n", {"a\x81\r\nb"}, {0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitText(c.text, "\r\n"), c.pieces) << c.text;
    EXPECT_EQ(SplitTextStarts(c.text, "\r\n"), c.starts) << c.text;
  }
  EXPECT_EQ(SplitText("x----y----z", "----"), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(SplitTextStarts("x----y----z", "----"), (std::vector<size_t>{0, 5, 10}));
  // A separator byte pair inside a character does not split.
  EXPECT_EQ(SplitText(kZhong + kGuo, "\xD0\xB9"), std::vector<std::string>{kZhong + kGuo});
  EXPECT_EQ(SplitText("abc", ""), std::vector<std::string>{"abc"});
  EXPECT_EQ(SplitTextStarts("abc", ""), std::vector<size_t>{0});
}

TEST(SplitUserFileLines, EndsALineAtCrLfLoneLfOrLoneCr) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},            // written on Linux
      {"a\rb\r", {"a", "b"}},            // lone CR
      {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"\na", {"", "a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},     // CR, then CR LF
      {"a\n\r\nb", {"a", "", "b"}},     // LF, then CR LF
      {"a\n\rb", {"a", "", "b"}},        // LF CR is two line ends
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"\r", {""}},
      {"\r\n", {""}},
      {"\xD6\xD0\n\xB9\xFA", {"\xD6\xD0", "\xB9\xFA"}},
      {"\xB0\nb\nc", {"\xB0\nb", "c"}},  // a lead byte takes the byte after it, as in every text rule
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitUserFileLines(c.text), c.lines) << c.text;
    // The CR LF form reads back the same lines as the program's own split.
    EXPECT_EQ(SplitText(UserFileTextWithCrLf(c.text), "\r\n"), c.lines) << c.text;
  }
  // Only the line ends change; a last line without one keeps none.
  EXPECT_EQ(UserFileTextWithCrLf("a\nb"), "a\r\nb");
  EXPECT_EQ(UserFileTextWithCrLf("a\r\rb\n\r\n"), "a\r\n\r\nb\r\n\r\n");
  EXPECT_EQ(UserFileTextWithCrLf("a\r\nb\r\n"), "a\r\nb\r\n");
  EXPECT_EQ(UserFileTextWithCrLf(""), "");
}

TEST(TrimText, RemovesBothKindsOfBlankAtTheEndsOnly) {
  EXPECT_EQ(TrimText("  a b  "), "a b");
  EXPECT_EQ(TrimText(kWideBlank + " a" + kWideBlank + "b " + kWideBlank), "a" + kWideBlank + "b");
  EXPECT_EQ(TrimText(" \t a"), "\t a");
  EXPECT_EQ(TrimText("   "), "");
  // "\xB0\xA1\xA1\xA1": the character B0A1 then a wide blank; the A1 trail
  // byte of the first character is not half a blank.
  EXPECT_EQ(TrimText("\xB0\xA1\xA1\xA1"), "\xB0\xA1");
  EXPECT_EQ(RemoveBlanks(" a b" + kWideBlank + "c "), "abc");
}

TEST(TextToInteger, ReadsSignedDecimalPrefixWithWrap) {
  struct Case {
    std::string text;
    int32_t expected;
  } cases[] = {
      {"24", 24},
      {"12h", 12},
      {"  -7", -7},
      {"+5", 5},
      {"\t 3", 3},
      {"h12", 0},
      {"", 0},
      {"-", 0},
      {"\xA3\xB1\xA3\xB2", 12},                 // full-width 12
      {kWideBlank + "\xA3\xAD\xA3\xB3", -3},    // full-width blank, minus, 3
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},
      {"4294967297", 1},
      {"-2147483649", INT32_MAX},
      {"99999999999999999999", 1661992959},  // 10^20 - 1 mod 2^32, as signed
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInteger(c.text), c.expected) << c.text;
}

TEST(NumberToText, ThirteenSignificantDigitsAndThreeDigitExponent) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {12.5, "12.5"},
      {-3, "-3"},
      {1234567890123.0, "1234567890123"},
      {123456789012345.0, "1.234567890123e+014"},
      {12345678901234.0, "1.234567890123e+013"},
      {0.0001, "0.0001"},
      {0.00001, "1e-005"},
      {1e100, "1e+100"},
      {1.0 / 3, "0.3333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberToText(c.value), c.expected) << c.value;
}

TEST(BoolToText, GivesTrueAndFalseCharacters) {
  EXPECT_EQ(BoolToText(true), "\xD5\xE6");
  EXPECT_EQ(BoolToText(false), "\xBC\xD9");
}

TEST(DateTimeToText, ShortensWhereTrailingPartsAreZero) {
  // 年 C4EA, 月 D4C2, 日 C8D5, 时 CAB1, 分 B7D6, 秒 C3EB
  const std::string date = "2016\xC4\xEA" "8\xD4\xC2" "6\xC8\xD5";
  EXPECT_EQ(DateTimeToText({2016, 8, 6, 9, 5, 3}), date + "9\xCA\xB1" "5\xB7\xD6" "3\xC3\xEB");
  EXPECT_EQ(DateTimeToText({2016, 8, 6, 9, 5, 0}), date + "9\xCA\xB1" "5\xB7\xD6");
  EXPECT_EQ(DateTimeToText({2016, 8, 6, 9, 0, 0}), date + "9\xCA\xB1");
  EXPECT_EQ(DateTimeToText({2016, 8, 6, 0, 0, 0}), date);
  EXPECT_EQ(DateTimeToText({2016, 8, 6, 0, 0, 7}), date + "0\xCA\xB1" "0\xB7\xD6" "7\xC3\xEB");
}

TEST(TextToDateTime, ReadsTheAcceptedForms) {
  struct Case {
    std::string text;
    DateTime expected;
  } cases[] = {
      {"2016-08-01 10:00:00", {2016, 8, 1, 10, 0, 0}},
      {"2016/8/1 9:5:3", {2016, 8, 1, 9, 5, 3}},
      {"2016.08.01", {2016, 8, 1, 0, 0, 0}},
      {"2016-08-01 ", {2016, 8, 1, 0, 0, 0}},
      {"2016-08-01 10", {2016, 8, 1, 10, 0, 0}},
      {"2016-08-01 10:30", {2016, 8, 1, 10, 30, 0}},
      {"2016:08:01:10:30:15", {2016, 8, 1, 10, 30, 15}},
      {"2016-08-01 10:30:15\xC3\xEB", {2016, 8, 1, 10, 30, 15}},
      {"2016\xC4\xEA" "8\xD4\xC2" "6\xC8\xD5", {2016, 8, 6, 0, 0, 0}},
      {"2016\xC4\xEA" "8\xD4\xC2" "6\xC8\xD5" "9\xCA\xB1" "5\xB7\xD6" "3\xC3\xEB", {2016, 8, 6, 9, 5, 3}},
      {"2016\xC4\xEA" "8\xD4\xC2" "6\xC8\xD5 9\xCA\xB1" "5\xB7\xD6", {2016, 8, 6, 9, 5, 0}},
      {"2016\xC4\xEA" "8-6 9\xCA\xB1", {2016, 8, 6, 9, 0, 0}},
      {"2016-02-29", {2016, 2, 29, 0, 0, 0}},
      {"100-1-1", {100, 1, 1, 0, 0, 0}},
      {"9999-12-31 23:59:59", {9999, 12, 31, 23, 59, 59}},
      // A zero byte separates the parts as the other separators do.
      {std::string("2016\0" "08\0" "01", 10), {2016, 8, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto parsed = ParseDateTime(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
    EXPECT_EQ(TextToDateTime(c.text), c.expected) << c.text;
  }
}

TEST(TextToDateTime, MalformedOrOutOfRangeGivesTheEmptyDate) {
  const std::string rejected[] = {
      "",
      "2016",
      "2016-08",
      "2016-08-",
      "2016-08-01-",
      "2016-08-01 10:",
      "2016-08-01  10:00",   // two blanks
      "2016 08 01",          // a blank only after the day
      "2016-08-01 10 00",
      "20161-08-01",         // five-digit year
      "2016-008-01",
      "2016-13-01",
      "2016-00-10",
      "2015-02-29",
      "2016-04-31",
      "2016-08-01 24:00:00",
      "2016-08-01 10:60:00",
      "2016-08-01 10:00:60",
      "99-08-01",            // before year 100
      "2016-08-01 10:00:00:00",
      "2016-08-01 10:00:00x",
      " 2016-08-01",
      "2016\xD4\xC2" "8",     // 月 after the year
      "2016-08-01\xC3\xEB",  // 秒 only after the seconds
      "a2016-08-01",
      "2016\xC8\xD5" "8",     // 日 after the year
      std::string("2016-08-01 10:00:00\0", 20),  // nothing after a zero byte that separates
  };
  for (const auto& text : rejected) {
    EXPECT_FALSE(ParseDateTime(text).has_value()) << text;
    EXPECT_EQ(TextToDateTime(text), (DateTime{100, 1, 1, 0, 0, 0})) << text;
  }
}

// A text of the full numeric form's 19 bytes is read by where its digits stand; with 秒 after it the
// same text is read part by part, and the two readings must agree whatever its bytes are.
TEST(TextToDateTime, FullNumericFormReadsAsPartByPart) {
  const std::string second = Utf8ToGbk("秒");
  const std::string bytes = std::string("0123456789-./: x", 16) + std::string(1, '\0');
  uint32_t seed = 99;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 20000; ++round) {
    // A valid time with up to three of its bytes changed.
    const std::string times[] = {"2016-08-01 10:00:00", "2016-02-29 23:59:59", "9999-12-31 00:00:00"};
    std::string text = times[next(3)];
    for (uint32_t n = next(4); n > 0; --n) text[next(19)] = bytes[next(static_cast<uint32_t>(bytes.size()))];
    ASSERT_EQ(ParseDateTime(text), ParseDateTime(text + second)) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace zentrova

namespace zentrova {
namespace {

// The exact search jumps between candidates; it must agree with a plain walk
// over character starts on texts mixing ASCII, pairs and trail bytes that look
// like ASCII or like lead bytes.
int FindByWalking(std::string_view text, std::string_view needle, int start) {
  size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
  if (from >= text.size()) return -1;
  if (needle.empty()) return 1;
  for (size_t i = from; i + needle.size() <= text.size(); i += GbkCharLength(text, i)) {
    if (text.compare(i, needle.size(), needle) == 0) return static_cast<int>(i + 1);
  }
  return -1;
}

std::string ReplaceByWalking(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, from.size(), from) == 0) {
      out.append(to);
      i += from.size();
      continue;
    }
    size_t length = GbkCharLength(text, i);
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

TEST(FindTextAgreement, JumpingSearchMatchesTheCharacterWalk) {
  const unsigned char alphabet[] = {'1', '2', 'A', '[', ']', 0x81, 0xB0, 0xA1, 0x5B, 0x40, 0xFE};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text, needle;
    size_t textLength = next() % 24;
    size_t needleLength = 1 + next() % 3;
    for (size_t i = 0; i < textLength; ++i) text.push_back(static_cast<char>(alphabet[next() % sizeof alphabet]));
    for (size_t i = 0; i < needleLength; ++i) needle.push_back(static_cast<char>(alphabet[next() % sizeof alphabet]));
    int start = 1 + static_cast<int>(next() % 4);
    ASSERT_EQ(FindText(text, needle, start), FindByWalking(text, needle, start))
        << "round " << round << " start " << start;
    // The replacement resumes right after each match, where the walk resumes too.
    ASSERT_EQ(ReplaceText(text, needle, "<>"), ReplaceByWalking(text, needle, "<>")) << "round " << round;
  }
}

}  // namespace
}  // namespace zentrova

namespace zentrova {
namespace {

// Every place (needle, position) a scan reports, in the order reported.
std::vector<std::pair<size_t, size_t>> ScanPlaces(const NeedleScan& scan, std::string_view text) {
  std::vector<std::pair<size_t, size_t>> places;
  scan.Run(text, [&places](size_t k, size_t at) {
    places.emplace_back(k, at);
    return true;
  });
  return places;
}

// What FindText finds, every place in turn, for each needle: the places a scan must report.
std::vector<std::pair<size_t, size_t>> FoundPlaces(const std::vector<std::string>& needles, std::string_view text) {
  std::vector<std::pair<size_t, size_t>> places;
  for (size_t k = 0; k < needles.size(); ++k) {
    for (int found = FindText(text, needles[k]); found > 0;) {
      places.emplace_back(k, static_cast<size_t>(found - 1));
      // The next character start after the match's first character.
      const size_t next = static_cast<size_t>(found - 1) + GbkCharLength(text, static_cast<size_t>(found - 1));
      found = next < text.size() ? FindText(text, needles[k], static_cast<int>(next) + 1) : -1;
    }
  }
  std::sort(places.begin(), places.end());
  return places;
}

std::vector<std::pair<size_t, size_t>> Sorted(std::vector<std::pair<size_t, size_t>> places) {
  std::sort(places.begin(), places.end());
  return places;
}

// Each way of stepping through the text (the processor's fastest one, 16 places and one place).
constexpr NeedleScan::Steps kEverySteps[] = {NeedleScan::Steps::kFastest, NeedleScan::Steps::kSixteen,
                                             NeedleScan::Steps::kOne};

TEST(NeedleScan, FindsEveryPlaceOfEachNeedleAtCharacterStarts) {
  const std::string zhong = kZhong, guo = kGuo;  // D6D0, B9FA
  // Text of at least 70 bytes puts places in whole vector steps as well as in the last bytes.
  const std::string filler(70, '.');
  const std::string chinese = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\xD6\xD0";
    return s;
  }();
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> needles;
    std::vector<std::pair<size_t, size_t>> expected;
  };
  const Case cases[] = {
      {"none", filler + chinese, {"ab", guo}, {}},
      {"empty text", "", {"a", guo}, {}},
      {"one byte text", "a", {"a", "ab"}, {{0, 0}}},
      {"at the first byte", "ab" + filler, {"ab"}, {{0, 0}}},
      {"at the last bytes", filler + "ab", {"ab"}, {{0, 70}}},
      {"after Chinese text", chinese + "ab", {"ab"}, {{0, 80}}},
      {"a two-byte needle at a character start", filler + zhong + guo, {guo}, {{0, 72}}},
      // D6 D0 B9 FA: the pair D0 B9 straddles the two characters.
      {"a needle straddling two characters", filler + zhong + guo, {"\xD0\xB9"}, {}},
      {"a needle from the second byte of a character", "a" + chinese + "x", {"\xD0\xD6"}, {}},
      // 0x5C is a backslash as a byte, but here it is the second byte of a character.
      {"a trail byte that looks like ASCII", chinese + "\x95\x5C" "a\\" + filler, {"\\"}, {{0, 83}}},
      {"every place of a needle", "ab.ab" + filler + "ab" + chinese + "ab", {"ab"},
       {{0, 0}, {0, 3}, {0, 75}, {0, 157}}},
      {"several needles in one text", zhong + "Error-Key" + filler + "\"Traces\":null" + guo,
       {"Traces\":", "Error-Key", guo, "\"Tr"},
       {{0, 82}, {1, 2}, {2, 94}, {3, 81}}},
      {"needles that overlap", filler + "aaaa", {"aa", "aaa"}, {{0, 70}, {0, 71}, {0, 72}, {1, 70}, {1, 71}}},
      {"one-byte needles", filler + zhong + "%", {"%", "."}, [&] {
         std::vector<std::pair<size_t, size_t>> places{{0, 72}};
         for (size_t i = 0; i < 70; ++i) places.emplace_back(1, i);
         return places;
       }()},
      {"a needle longer than the text", "ab", {"abc"}, {}},
  };
  for (const NeedleScan::Steps steps : kEverySteps) {
    NeedleScan::ChooseSteps(steps);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::vector<std::string_view> views(c.needles.begin(), c.needles.end());
      const NeedleScan scan{std::span<const std::string_view>(views)};
      EXPECT_EQ(Sorted(ScanPlaces(scan, c.text)), Sorted(c.expected)) << static_cast<int>(steps);
      EXPECT_EQ(Sorted(ScanPlaces(scan, c.text)), FoundPlaces(c.needles, c.text)) << static_cast<int>(steps);
    }
  }
  NeedleScan::ChooseSteps(NeedleScan::Steps::kFastest);
}

TEST(NeedleScan, StopsWhenTheVisitSaysSo) {
  const NeedleScan scan{"ab"};
  const std::string text = std::string(100, '.') + "ab" + std::string(100, '.') + "ab";
  std::vector<size_t> places;
  scan.Run(text, [&places](size_t, size_t at) {
    places.push_back(at);
    return false;
  });
  EXPECT_EQ(places, std::vector<size_t>{100});
}

TEST(NeedleScan, RefusesEmptyNeedlesAndMoreThanItHolds) {
  EXPECT_THROW(NeedleScan({"a", ""}), std::invalid_argument);
  EXPECT_THROW(NeedleScan({"1", "2", "3", "4", "5", "6", "7", "8", "9"}), std::invalid_argument);
}

// The scan reads vector steps and a padded copy of the last bytes; it must agree with FindText
// on texts of every length around those steps, mixing ASCII, pairs and trail bytes that look like
// ASCII or like lead bytes.
TEST(NeedleScanAgreement, ReportsWhatFindTextFinds) {
  const unsigned char alphabet[] = {'1', '2', 'A', '"', ']', 0x81, 0xB0, 0xA1, 0x5B, 0x40, 0xFE, 0xBE};
  uint32_t seed = 4242;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 6000; ++round) {
    NeedleScan::ChooseSteps(kEverySteps[round % 3]);
    std::string text;
    const size_t textLength = next() % 140;
    for (size_t i = 0; i < textLength; ++i) text.push_back(static_cast<char>(alphabet[next() % sizeof alphabet]));
    std::vector<std::string> needles(1 + next() % NeedleScan::kMaxNeedles);
    for (std::string& needle : needles) {
      const size_t needleLength = 1 + next() % 4;
      for (size_t i = 0; i < needleLength; ++i) needle.push_back(static_cast<char>(alphabet[next() % sizeof alphabet]));
    }
    const std::vector<std::string_view> views(needles.begin(), needles.end());
    const NeedleScan scan{std::span<const std::string_view>(views)};
    const auto places = ScanPlaces(scan, text);
    ASSERT_EQ(Sorted(places), FoundPlaces(needles, text)) << "round " << round;
    // One needle's places come in order.
    for (size_t i = 1; i < places.size(); ++i) {
      if (places[i].first == places[i - 1].first) {
        ASSERT_LT(places[i - 1].second, places[i].second) << "round " << round;
      }
    }
  }
  NeedleScan::ChooseSteps(NeedleScan::Steps::kFastest);
}

}  // namespace
}  // namespace zentrova

namespace zentrova {
namespace {

// Needles of every length up to 18 bytes, cut from the text itself (so that most are found) and
// sometimes with one byte changed (so that many places match all but one byte).
TEST(FindTextAgreement, NeedlesOfEveryLengthCutFromTheText) {
  const unsigned char alphabet[] = {'a', 'b', '"', 0x81, 0xB0, 0xA1, 0x5B, 0xBE};
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    const size_t textLength = 1 + next() % 90;
    for (size_t i = 0; i < textLength; ++i) text.push_back(static_cast<char>(alphabet[next() % sizeof alphabet]));
    const size_t from = next() % textLength;
    std::string needle = text.substr(from, 1 + next() % 18);
    if (next() % 2 == 0) needle[next() % needle.size()] = static_cast<char>(alphabet[next() % sizeof alphabet]);
    const int start = 1 + static_cast<int>(next() % 3);
    ASSERT_EQ(FindText(text, needle, start), FindByWalking(text, needle, start)) << "round " << round;
    NeedleScan::ChooseSteps(kEverySteps[round % 3]);
    const std::string_view views[] = {needle};
    ASSERT_EQ(Sorted(ScanPlaces(NeedleScan(views), text)), FoundPlaces({needle}, text)) << "round " << round;
  }
  NeedleScan::ChooseSteps(NeedleScan::Steps::kFastest);
}

}  // namespace
}  // namespace zentrova
