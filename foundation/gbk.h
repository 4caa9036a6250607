// Conversions between the program's GBK texts and UTF-8 / UTF-16.
// Every text inside the program is GBK bytes; these are the only bridges to
// the outside encodings. A character GBK cannot hold becomes "?"; a byte
// sequence that is not valid in the source encoding becomes "?" (one per bad byte).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentrova {

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);

// The GBK bytes Utf16ToGbk gives for `unit` alone ("?" for a character GBK lacks), written at
// `to` (room for 2): their count, or 0 for a unit Utf16ToGbk reads together with its
// neighbours (a surrogate) or whose bytes could join the next character's (a single byte of 0x80
// or above). For a run of units, each written so until the first that gives 0, then Utf16ToGbk
// of the rest, gives the bytes Utf16ToGbk gives for the whole run.
size_t UnitToGbkBytes(char16_t unit, char* to);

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
