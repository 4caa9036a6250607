/*
 * Tests GetPinyinInitials, which turns a GBK text into the first pinyin letter of each hanzi and
 * keeps every other byte, and PinyinInitialOf, which gives the letter of one two-byte code or 0
 * when it has none. The table covers ASCII, both hanzi levels, exceptions, radicals, extension and
 * user areas, truncated input and the empty text. Further tests check each first-level exception,
 * that the only unlettered second-level codes are the 38 radicals, and the letter range over every
 * lead and trail byte pair.
 */
#include "engine/pinyin_initials.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/gbk.h"

namespace zentrova {
namespace {

// Converts a UTF-8 literal to GBK, so the expectations can be written as readable hanzi.
std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

struct InitialsCase {
  const char* name;
  std::string text;      // GBK
  std::string expected;  // GBK
};

TEST(PinyinInitials, Table) {
  const InitialsCase cases[] = {
      {"courier name", G("圆通速递"), "ytsd"},
      {"zh ch sh give z c s", G("中国邮政"), "zgyz"},
      {"ASCII letters keep their case", G("中国邮政EMS"), "zgyzEMS"},
      {"ASCII name is itself", "DHL Express-1", "DHL Express-1"},
      {"vowel syllables", G("安二欧"), "aeo"},
      {"first and last of the first level", G("啊座"), "az"},
      {"letter runs at their borders", "\xB0\xC4\xB0\xC5\xD4\xD0\xD4\xD1", "abyz"},
      {"second level from the dictionary", G("亳嵊鄞婺濮漯衢鄱邗"), "bsywplqph"},
      {"mixed levels and ASCII", G("顺丰速运(SF)"), "sfsy(SF)"},
      {"exceptions of the first level", G("曾厦吁茄拽疟曝夯弄"), "csxjyybbl"},
      {"full-width letter and digit keep their bytes", G("Ａ１快递"), G("Ａ１") + "kd"},
      {"radicals keep their bytes", G("亻氵呒"), G("亻氵呒")},
      {"extension character keeps its bytes", "\x81\x40\xB0\xA1", "\x81\x40" "a"},
      {"unassigned end of the first level", "\xD7\xFA\xD7\xFE", "\xD7\xFA\xD7\xFE"},
      {"user area past the table", "\xF8\xA1\xFE\xFE", "\xF8\xA1\xFE\xFE"},
      {"hanzi lead with a low trail byte", "\xB0\x41", "\xB0\x41"},
      {"lone lead byte at the end", std::string("a\xB0", 2), std::string("a\xB0", 2)},
      {"empty", "", ""},
  };
  // The case name is streamed on failure, so a failing row of the table can be found.
  for (const auto& c : cases) {
    EXPECT_EQ(GetPinyinInitials(c.text), c.expected) << c.name;
  }
}

TEST(PinyinInitials, EveryExceptionOfTheFirstLevel) {
  const struct {
    const char* hanzi;
    char letter;
  } exceptions[] = {
      {"耙", 'p'}, {"辟", 'p'}, {"泊", 'p'}, {"颤", 'z'}, {"匙", 's'}, {"幢", 'z'}, {"弹", 't'},
      {"翟", 'z'}, {"调", 't'}, {"囤", 't'}, {"脯", 'p'}, {"蛤", 'h'}, {"夯", 'b'}, {"槛", 'k'},
      {"蕉", 'q'}, {"芥", 'g'}, {"颈", 'g'}, {"咯", 'g'}, {"括", 'g'}, {"弄", 'l'}, {"疟", 'y'},
      {"曝", 'b'}, {"栖", 'x'}, {"嵌", 'k'}, {"茄", 'j'}, {"厦", 's'}, {"纤", 'q'}, {"畜", 'c'},
      {"吁", 'x'}, {"曾", 'c'}, {"峙", 's'}, {"拽", 'y'},
  };
  for (const auto& e : exceptions) {
    EXPECT_EQ(GetPinyinInitials(G(e.hanzi)), std::string(1, e.letter)) << e.hanzi;
  }
}

TEST(PinyinInitials, SecondLevelBlanksAreExactlyTheRadicals) {
  const std::string radicals = G(
      "丶匚刂冂亻勹亠冫冖讠卩阝廴凵艹廾扌呒彡犭夂饣忄丬氵宀辶彐屮纟攵灬礻肀钅疒衤虍");
  // Each radical must take two GBK bytes; otherwise the two-byte slicing below would build the
  // wrong set, so the test stops here.
  ASSERT_EQ(radicals.size(), 38u * 2);
  std::set<std::string> blanks;
  for (size_t i = 0; i < radicals.size(); i += 2) blanks.insert(radicals.substr(i, 2));

  size_t withLetter = 0;
  // The second level spans 32 lead bytes by 94 trail bytes, 3008 codes; less the 38 radicals, that
  // leaves the 2970 checked at the end.
  for (int lead = 0xD8; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const char ch[] = {static_cast<char>(lead), static_cast<char>(trail)};
      const std::string bytes(ch, 2);
      const char letter = PinyinInitialOf(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      if (blanks.count(bytes)) {
        EXPECT_EQ(letter, 0) << std::hex << lead << trail;
        // A code with no letter passes to the output as its own two bytes.
        EXPECT_EQ(GetPinyinInitials(bytes), bytes);
      } else {
        ASSERT_NE(letter, 0) << std::hex << lead << trail;
        ++withLetter;
      }
    }
  }
  EXPECT_EQ(withLetter, 2970u);
}

TEST(PinyinInitials, LettersAreLowerCaseAndNeverIUV) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0x40; trail <= 0xFF; ++trail) {
      const char letter = PinyinInitialOf(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      // Hanzi are leads 0xB0 to 0xF7 with trails 0xA1 to 0xFE, except trails 0xFA and up under
      // lead 0xD7; every other pair must give 0.
      const bool hanzi = lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE &&
                         !(lead == 0xD7 && trail >= 0xFA);
      if (!hanzi) {
        ASSERT_EQ(letter, 0) << std::hex << lead << trail;
        continue;
      }
      if (letter == 0) continue;  // a second-level radical
      ASSERT_TRUE(letter >= 'a' && letter <= 'z') << std::hex << lead << trail;
      // No pinyin syllable begins with i, u or v.
      ASSERT_TRUE(letter != 'i' && letter != 'u' && letter != 'v') << std::hex << lead << trail;
    }
  }
}

}  // namespace
}  // namespace zentrova
