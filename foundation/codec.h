// Charset conversions and the decoders for what the relay server and the
// courier table send: %XX escapes, \uXXXX escapes inside a script-style string,
// and %uXXXX. Every function is self-contained and safe to call from several
// threads at once; none of them waits or processes window messages.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zentrova {

// Decodes `bytes` in the source charset and encodes the characters in the
// target charset (names as iconv knows them; "UNICODE" is UTF-16LE and
// "GB2312" is taken as GBK). An empty or absent source is "UTF-8", an empty or
// absent target "GBK"; the defaults are written back into the caller's
// strings. A leading UTF-8 byte-order mark is not part of the text. With
// `start`, the first `start` bytes of the result are dropped. A charset name
// that is not known gives an empty result; a sequence that cannot be read or
// written becomes "?".
std::string ConvertCharset(std::string_view bytes, std::string* sourceCharset = nullptr,
                           std::string* targetCharset = nullptr, std::optional<int> start = std::nullopt);

// Every decoder reads its text up to the first zero byte.

// %XX decoding byte by byte ("+" stays "+"); a "%" not followed by two hex
// digits stays as it is; a decoded zero byte adds nothing. With `toGbk` the
// decoded bytes are then read as UTF-8 and turned into GBK.
std::string DecodeUrlText(std::string_view text, bool toGbk = false);

// The text (up to its first zero byte) read as UTF-8, written as GBK.
std::string ConvertUtf8ToGbk(std::string_view text);

// Windows-style code page numbers: 65001 UTF-8, 936 GBK, 0 the system's ANSI
// code page (GBK here); other numbers are tried as iconv's "CP<n>".
constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageGbk = 936;
constexpr int kCodePageAnsi = 0;

// The text (up to its first zero byte) in the given code page, as UTF-16LE
// bytes with a terminating zero unit. An unknown code page gives only the
// terminating zero unit.
std::string ConvertToUtf16(std::string_view text, int codePage = kCodePageUtf8);
// UTF-16LE bytes (up to the first zero unit) as a text in the given code page.
std::string ConvertFromUtf16(std::string_view utf16Bytes, int codePage = kCodePageAnsi);

// Decodes a relay reply: CR LF and single quotes survive unchanged, the text
// is read as the body of a single-quoted script string (backslash escapes;
// the second byte of a two-byte character is never a backslash), then %uXXXX
// and %XX are decoded. Decoded characters come out as GBK; every byte that
// belongs to no escape comes back as it arrived. The markers standing for CR LF
// and quotes turn back only where a walk over the decoded text by GBK characters
// meets them: after the euro sign's one byte 0x80, which takes the next byte as
// its second, a marker stays as it is. A text that cannot be read as
// such a string (a lone CR or LF, a final lone backslash) or that reads as
// empty gives DecodePercentU of the prepared text instead.
std::string UnescapeUnicodeText(std::string_view text);
// UnescapeUnicodeText's text written into `buffer` when it fits there (the
// view then points into it), else into `spill` (the view points there): for a
// reader that keeps only pieces of the text, so that a reply of the usual size
// is written once, into memory the caller already has, and never copied.
std::string_view UnescapeUnicodeTextInto(std::string_view text, std::span<char> buffer, std::string& spill);

// %uXXXX (four hex digits, either case) and %XX as the GBK form of that UTF-16
// unit; any other byte, a "%" that begins neither form included, unchanged.
std::string DecodePercentU(std::string_view text);

// Hex digits (either case) as a number; a character that is not a hex digit
// counts as -1 in its place ("4e2d" is 20013). Wraps at 64 bits.
int64_t ParseHexInteger(std::string_view text);

namespace codec_detail {

// The value of every byte as the hex digit at each of the four places of a
// unit, most significant first; all bits set for a byte that is no hex digit,
// so that the four or-ed together exceed 0xFFFF.
inline constexpr std::array<std::array<uint32_t, 256>, 4> kHexPlaces = [] {
  std::array<std::array<uint32_t, 256>, 4> places{};
  for (int place = 0; place < 4; ++place) {
    for (int c = 0; c < 256; ++c) {
      const int value = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      places[place][c] = value < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value) << (12 - 4 * place);
    }
  }
  return places;
}();

}  // namespace codec_detail

// The unit of the four hex digits (either case) at `digits`, or -1 when one of them is not a hex
// digit. Every relay reply is mostly "\uXXXX" escapes: one table load per digit, no branch.
inline int FourHexDigits(const char* digits) {
  const auto* d = reinterpret_cast<const unsigned char*>(digits);
  const uint32_t unit = codec_detail::kHexPlaces[0][d[0]] | codec_detail::kHexPlaces[1][d[1]] |
                        codec_detail::kHexPlaces[2][d[2]] | codec_detail::kHexPlaces[3][d[3]];
  return unit > 0xFFFF ? -1 : static_cast<int>(unit);
}

// UTF-16LE bytes (up to the first zero unit) as GBK; a character GBK lacks is "?".
std::string ConvertUtf16BytesToGbk(std::string_view utf16Bytes);

}  // namespace zentrova
