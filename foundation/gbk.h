// Conversions between the program's GBK texts and UTF-8 / UTF-16.
// Every text inside the program is GBK bytes; these are the only bridges to
// the outside encodings. A character GBK cannot hold becomes "?"; a byte
// sequence that is not valid in the source encoding becomes "?" (one per bad byte).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentrova {

namespace gbk_detail {

// The GBK forms of the 256 characters of one page of the Basic Multilingual Plane, made the first
// time one of them is converted and kept for the process's life (see gbk.cpp).
struct FormPage {
  uint16_t form[256] = {};
};
// Every page in its place, side by side (a page is written once, when it is made): the pages of a
// reply's Chinese characters are one stretch of memory, not a few dozen pieces scattered over the
// heap, and a form is found without a pointer to load first. Zero pages cost no memory until made.
// The form of unit u is formStore[u].
extern uint16_t formStore[0x10000];
// Whether the page of the units whose high byte is h is made in formStore.
extern std::atomic<bool> formMade[256];
// Makes the page of the characters whose high byte is `high`, once.
void BuildFormPage(unsigned high);

// The kept form of `unit` (see gbk.cpp): 1 none, 0x100 | byte for one byte, lead << 8 | trail for
// two bytes, 0 for one not kept (every surrogate among them).
inline uint16_t FormAt(char16_t unit) {
  if (!formMade[unit >> 8].load(std::memory_order_acquire)) BuildFormPage(unit >> 8);
  return formStore[unit];
}

}  // namespace gbk_detail

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);

// The GBK bytes Utf16ToGbk gives for `unit` alone ("?" for a character GBK lacks), written at
// `to` (room for 2): their count, or 0 for a unit Utf16ToGbk reads together with its
// neighbours (a surrogate) or whose bytes could join the next character's (a single byte of 0x80
// or above). For a run of units, each written so until the first that gives 0, then Utf16ToGbk
// of the rest, gives the bytes Utf16ToGbk gives for the whole run.
// Inline: the unescaping of a reply calls it for every escaped character.
inline size_t UnitToGbkBytes(char16_t unit, char* to) {
  if (unit >= 0xD800 && unit < 0xE000) return 0;
  const uint16_t form = gbk_detail::FormAt(unit);
  // 0: not kept; a single byte of 0x80 or above would pair with what follows it: left to the
  // converter's caller.
  if (form == 0 || (form >= 0x180 && form < 0x200)) return 0;
  if (form == 1) {
    to[0] = '?';
    return 1;
  }
  if (form < 0x200) {
    to[0] = static_cast<char>(form & 0xFF);
    return 1;
  }
  to[0] = static_cast<char>(form >> 8);
  to[1] = static_cast<char>(form & 0xFF);
  return 2;
}

// Bytes from one iconv charset to another, for the rarer pairs the functions
// above do not cover. nullopt when iconv knows neither name. A byte the source
// cannot read becomes one "?", and so does a character the target lacks.
std::optional<std::string> ConvertEncoding(std::string_view bytes, const std::string& from,
                                           const std::string& to);

// Byte length of the GBK character that starts at text[pos] (1 or 2; 1 for a
// lead byte at the very end of the text).
inline size_t GbkCharLength(std::string_view text, size_t pos) {
  return (static_cast<unsigned char>(text[pos]) >= 0x80 && pos + 1 < text.size()) ? 2 : 1;
}

}  // namespace zentrova
