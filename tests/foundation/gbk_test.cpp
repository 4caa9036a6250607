#include "foundation/gbk.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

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

std::string Utf8Of(uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// UTF-8 (characters of up to three bytes, all GBK holds) as UTF-16.
std::u16string Utf8Units(std::string_view utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
    if (byte(0) < 0x80) {
      out += byte(0);
      i += 1;
    } else if (byte(0) < 0xE0) {
      out += static_cast<char16_t>((byte(0) & 0x1F) << 6 | (byte(1) & 0x3F));
      i += 2;
    } else {
      out += static_cast<char16_t>((byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
      i += 3;
    }
  }
  return out;
}

// The conversions keep what iconv gives each character they meet and convert
// it themselves from then on: they must give what iconv gives, for every
// character and every byte that is none, the first time and every time after.
// ConvertEncoding, iconv throughout, is the measure.
TEST(Gbk, EveryCharacterConvertsAsIconvConvertsIt) {
  std::string every_character;
  for (uint32_t code = 0x80; code < 0x10000; ++code) {
    if (code >= 0xD800 && code < 0xE000) continue;
    every_character += Utf8Of(code) + "a";
  }
  std::string broken;  // lead bytes with the right and the wrong bytes after them
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (const char* after : {"\x80", "\x9F", "\xA0", "\xBF", "A", "\x80\x80", "\xBF\xBF", "\x90\x80\x80", ""}) {
      broken += static_cast<char>(lead) + std::string(after) + "a";
    }
  }
  std::string every_pair;  // every lead byte with every byte after it
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int next = 0; next <= 0xFF; ++next) {
      every_pair += static_cast<char>(lead);
      every_pair += static_cast<char>(next);
      every_pair += 'a';
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(Utf8ToGbk(every_character), ConvertEncoding(every_character, "UTF-8", "GBK")) << pass;
    EXPECT_EQ(Utf8ToGbk(broken), ConvertEncoding(broken, "UTF-8", "GBK")) << pass;
    EXPECT_EQ(GbkToUtf8(every_pair), ConvertEncoding(every_pair, "GBK", "UTF-8")) << pass;
    EXPECT_EQ(GbkToUtf8(every_pair + "\x81"), ConvertEncoding(every_pair + "\x81", "GBK", "UTF-8")) << pass;
  }
  // Round trips through the kept forms.
  const std::string gbk = Utf8ToGbk(every_character);
  EXPECT_EQ(GbkToUtf8(gbk), *ConvertEncoding(gbk, "GBK", "UTF-8"));
}

// One unit at a time, as the unescaping writes them: what Utf16ToGbk gives the unit alone, or
// nothing for a unit it must read with its neighbours; a run written so up to its first such unit,
// and the rest through Utf16ToGbk, gives what Utf16ToGbk gives the whole run.
TEST(Gbk, UnitsOneAtATimeGiveWhatTheRunGives) {
  for (uint32_t code = 1; code < 0x10000; ++code) {
    const auto unit = static_cast<char16_t>(code);
    char bytes[2] = {};
    const size_t length = UnitToGbkBytes(unit, bytes);
    if (code >= 0xD800 && code < 0xE000) {
      EXPECT_EQ(length, 0u) << code;
      continue;
    }
    if (length == 0) continue;
    EXPECT_LE(length, 2u) << code;
    EXPECT_EQ(std::string(bytes, length), Utf16ToGbk(std::u16string(1, unit))) << code;
  }
  const std::u16string runs[] = {
      u"a\u5FEB\u9012",
      std::u16string(u"\u5FEB") + char16_t(0xD83D) + char16_t(0xDE00) + u"\u9012b",  // a pair
      std::u16string(u"x") + char16_t(0xDC00) + u"\u9012" + char16_t(0xD800),        // lone ones
      u"\u2019\u00B7\u20AC\uFFFF\uE000{$}",
  };
  for (const std::u16string& run : runs) {
    std::string written;
    size_t at = 0;
    for (char bytes[2]; at < run.size(); ++at) {
      const size_t length = UnitToGbkBytes(run[at], bytes);
      if (length == 0) break;
      written.append(bytes, length);
    }
    written += Utf16ToGbk(std::u16string_view(run).substr(at));
    EXPECT_EQ(written, Utf16ToGbk(run));
  }
}

// The forms are asked of iconv as threads first meet their characters: many threads meeting
// them at once all get what iconv gives.
TEST(Gbk, ThreadsMeetingCharactersAtOnceAllConvertThem) {
  std::string every_character;
  for (uint32_t code = 0x80; code < 0x10000; ++code) {
    if (code < 0xD800 || code >= 0xE000) every_character += Utf8Of(code);
  }
  const std::optional<std::string> expected = ConvertEncoding(every_character, "UTF-8", "GBK");
  ASSERT_TRUE(expected);
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (std::string& result : results) {
    threads.emplace_back([&result, &every_character] { result = Utf8ToGbk(every_character); });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& result : results) EXPECT_EQ(result, *expected);
}

TEST(Gbk, EveryTwoByteSequenceGivesWhatTheUtf8ConverterGives) {
  // GbkToUtf16 and GbkToUtf8 read known characters from one table, and
  // GbkToUtf8 is held to iconv itself above. Every lead byte with every second
  // byte, between ASCII neighbours, must come out the same both ways: a
  // character, or "?" per unreadable byte.
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      const std::string text = std::string("a") + static_cast<char>(lead) + static_cast<char>(trail) + "b";
      ASSERT_EQ(GbkToUtf16(text), Utf8Units(GbkToUtf8(text))) << std::hex << lead << " " << trail;
    }
  }
}

TEST(Gbk, ConvertsMixedTextsToUtf16) {
  const struct {
    const char* label;
    std::string gbk;
    std::u16string expected;
  } cases[] = {
      {"empty", "", u""},
      {"ASCII longer than a word", "0123456789abcdefXYZ", u"0123456789abcdefXYZ"},
      {"ASCII runs around characters", "2016-08-06 " + kGbk + " 09:05:07" + kGbk, u"2016-08-06 快递 09:05:07快递"},
      {"character with an ASCII second byte", "\x81\x40" "abc", u"\u4E02abc"},
      {"middle dot below 0x100", "\xA1\xA4", u"\u00B7"},
      {"euro sign, a single byte", "ab\x80" "c", u"ab\u20ACc"},
      {"bad lead byte inside", "abcdefgh" + kGbk + "\xFF" + kGbk, u"abcdefgh快递?快递"},
      {"lead byte before a digit", "\x81" "0b", u"?0b"},
      {"lead byte cut off", "abcdefghij\xBF", u"abcdefghij?"},
      {"zero byte", std::string(1, '\0') + kGbk, std::u16string(1, u'\0') + u"快递"},
  };
  for (const auto& c : cases) EXPECT_EQ(GbkToUtf16(c.gbk), c.expected) << c.label;
}

}  // namespace
}  // namespace zentrova
