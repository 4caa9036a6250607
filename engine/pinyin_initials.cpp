#include "engine/pinyin_initials.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace zentrova {
namespace {

// First level: the hanzi are sorted by reading, so each letter covers one run
// of codes, starting at the code given here and ending before the next one.
struct LetterRun {
  std::uint16_t first;
  char letter;
};
constexpr std::array<LetterRun, 23> kLevel1Runs{{
    {0xB0A1, 'a'}, {0xB0C5, 'b'}, {0xB2C1, 'c'}, {0xB4EE, 'd'}, {0xB6EA, 'e'}, {0xB7A2, 'f'},
    {0xB8C1, 'g'}, {0xB9FE, 'h'}, {0xBBF7, 'j'}, {0xBFA6, 'k'}, {0xC0AC, 'l'}, {0xC2E8, 'm'},
    {0xC4C3, 'n'}, {0xC5B6, 'o'}, {0xC5BE, 'p'}, {0xC6DA, 'q'}, {0xC8BB, 'r'}, {0xC8F6, 's'},
    {0xCBFA, 't'}, {0xCDDA, 'w'}, {0xCEF4, 'x'}, {0xD1B9, 'y'}, {0xD4D1, 'z'},
}};
constexpr std::uint16_t kLevel1Last = 0xD7F9;

// First-level characters that the sort put under the letter of a reading other
// than their first one.
constexpr std::array<LetterRun, 32> kLevel1Exceptions{{
    {0xB0D2, 'p'},  // 耙
    {0xB1D9, 'p'},  // 辟
    {0xB2B4, 'p'},  // 泊
    {0xB2FC, 'z'},  // 颤
    {0xB3D7, 's'},  // 匙
    {0xB4B1, 'z'},  // 幢
    {0xB5AF, 't'},  // 弹
    {0xB5D4, 'z'},  // 翟
    {0xB5F7, 't'},  // 调
    {0xB6DA, 't'},  // 囤
    {0xB8AC, 'p'},  // 脯
    {0xB8F2, 'h'},  // 蛤
    {0xBABB, 'b'},  // 夯
    {0xBCF7, 'k'},  // 槛
    {0xBDB6, 'q'},  // 蕉
    {0xBDE6, 'g'},  // 芥
    {0xBEB1, 'g'},  // 颈
    {0xBFA9, 'g'},  // 咯
    {0xC0A8, 'g'},  // 括
    {0xC5AA, 'l'},  // 弄
    {0xC5B1, 'y'},  // 疟
    {0xC6D8, 'b'},  // 曝
    {0xC6DC, 'x'},  // 栖
    {0xC7B6, 'k'},  // 嵌
    {0xC7D1, 'j'},  // 茄
    {0xCFC3, 's'},  // 厦
    {0xCFCB, 'q'},  // 纤
    {0xD0F3, 'c'},  // 畜
    {0xD3F5, 'x'},  // 吁
    {0xD4F8, 'c'},  // 曾
    {0xD6C5, 's'},  // 峙
    {0xD7A7, 'y'},  // 拽
}};

// Second level: sorted by radical, so every character needs its own letter.
constexpr char kLevel2Initials[32][95] = {
#include "resources/pinyin_level2_initials.inc"
};

// Radicals and component forms of the second level; a name never spells them
// out, and they keep their bytes whatever a dictionary says.
// 丶 匚 刂 冂 亻 勹 亠 冫 冖 讠 卩 阝 廴 凵 艹 廾 扌 呒 彡 犭 夂 饣 忄 丬 氵 宀 辶 彐 屮 纟 攵 灬 礻 肀 钅 疒 衤 虍
constexpr std::array<std::uint16_t, 38> kLevel2Blanks{
    0xD8BC, 0xD8CE, 0xD8D6, 0xD8E7, 0xD8E9, 0xD9E8, 0xD9EF, 0xD9FB, 0xDAA2, 0xDAA5,
    0xDAE0, 0xDAE2, 0xDBC8, 0xDBC9, 0xDCB3, 0xDEC3, 0xDED0, 0xDFBC, 0xE1EA, 0xE1EB,
    0xE2BA, 0xE2BB, 0xE2E0, 0xE3DC, 0xE3DF, 0xE5B2, 0xE5C1, 0xE5E6, 0xE5F8, 0xE6F9,
    0xEBB6, 0xECE1, 0xECEA, 0xEDB1, 0xEEC4, 0xF0DA, 0xF1C2, 0xF2AE};

char Level1Letter(std::uint16_t code) {
  for (const LetterRun& e : kLevel1Exceptions) {
    if (e.first == code) return e.letter;
  }
  auto after = std::upper_bound(kLevel1Runs.begin(), kLevel1Runs.end(), code,
                                [](std::uint16_t c, const LetterRun& run) { return c < run.first; });
  return std::prev(after)->letter;
}

char Level2Letter(unsigned char lead, unsigned char trail) {
  const std::uint16_t code = static_cast<std::uint16_t>(lead << 8 | trail);
  if (std::binary_search(kLevel2Blanks.begin(), kLevel2Blanks.end(), code)) return 0;
  const char letter = kLevel2Initials[lead - 0xD8][trail - 0xA1];
  return letter >= 'a' && letter <= 'z' ? letter : 0;
}

}  // namespace

char PinyinInitialOf(unsigned char lead, unsigned char trail) {
  if (lead < 0xB0 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return 0;
  const std::uint16_t code = static_cast<std::uint16_t>(lead << 8 | trail);
  if (lead < 0xD8) return code <= kLevel1Last ? Level1Letter(code) : 0;
  return Level2Letter(lead, trail);
}

std::string GetPinyinInitials(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      result.push_back(static_cast<char>(lead));
      ++pos;
      continue;
    }
    if (pos + 1 == text.size()) {  // a lead byte without its trail byte
      result.push_back(static_cast<char>(lead));
      break;
    }
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    if (const char letter = PinyinInitialOf(lead, trail)) {
      result.push_back(letter);
    } else {
      result.append(text.substr(pos, 2));
    }
    pos += 2;
  }
  return result;
}

}  // namespace zentrova
