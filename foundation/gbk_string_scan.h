// The walk through a JSON string held as GBK bytes: where the next byte stands that ends or
// interrupts the string's plain run. Reading a relay's reply without building its document spends
// most of its time here, since station texts are mostly two-byte characters.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zentrova {

namespace gbk_scan_detail {

inline constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops{};
  for (char c : {'"', '\\', '\r', '\n'}) stops[static_cast<unsigned char>(c)] = true;
  return stops;
}();

// One byte a time: what the block forms must give, and the end of the text after them.
inline size_t ScanPlainly(const char* bytes, size_t size, size_t at) {
  while (at < size) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c >= 0x80) {
      at += 2;  // past the end when the lead byte is the last one: the text ends all the same
    } else if (kStops[c]) {
      return at;
    } else {
      ++at;
    }
  }
  return size;
}

// For a block of `kWidth` bytes that starts at a character start, from its masks of stop bytes and
// of bytes of 0x80 or more (bit i for byte i): the place of the first stop that starts a character,
// else how far the next character starts (kWidth, or one more when the block's last byte is a lead
// byte). A run of high bytes starts at a character start (the block's start or the byte after one
// below 0x80, which is a character's last byte either way) and pairs up from there, so a byte right
// after an odd run is the second byte of the run's last character.
template <unsigned kWidth>
inline unsigned StepInBlock(uint32_t stops, uint32_t high) {
  static_assert(kWidth == 16 || kWidth == 32);
  for (; stops != 0; stops &= stops - 1) {
    const auto at = static_cast<unsigned>(std::countr_zero(stops));
    // The bytes under 0x80 below `at`: the last of them ends the run before `at`, whose length is
    // `at` - 32 + the count of leading zeros (32 when there is none: the run starts the block).
    const uint32_t low = ~high & ((uint32_t{1} << at) - 1);
    if (((at + static_cast<unsigned>(std::countl_zero(low))) & 1) == 0) return at;
  }
  const uint32_t low = kWidth == 32 ? ~high : ~high & ((uint32_t{1} << kWidth) - 1);
  return kWidth + ((kWidth + static_cast<unsigned>(std::countl_zero(low))) & 1);
}

#if defined(__SSE2__)
// Whole blocks of 16 from `at`: true with `at` at a stop found in one, false with `at` at the
// character start where fewer than 16 bytes remain (one past the end after a lead byte that ends
// the text).
inline bool ScanSse2(const char* bytes, size_t size, size_t& at) {
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), cr = _mm_set1_epi8('\r'),
                lf = _mm_set1_epi8('\n');
  while (at + 16 <= size) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    const unsigned step = StepInBlock<16>(static_cast<uint32_t>(_mm_movemask_epi8(stops)),
                                          static_cast<uint32_t>(_mm_movemask_epi8(v)));
    at += step;
    if (step < 16) return true;
  }
  return false;
}
#endif

}  // namespace gbk_scan_detail

// The first place at or after `from` (a character start) that starts a character and holds '"',
// '\\', CR or LF, or text.size() when there is none. A byte of 0x80 or more takes the byte after it
// as its second byte, whatever that is (see GbkCharLength), so a quote or backslash in that place
// ends nothing; a lead byte as the text's last byte is a character of its own.
// Inline, 16 bytes a step: the plain reading of a reply calls it for every string, most of them
// a few dozen bytes long, so that a call costs more than wider steps save. Figure (callgrind,
// bench/query_run_bench --rows 1280 --threads 32 --latency-ms 50, the reading's instructions):
// 17.9 million walking a character at a time, 11.9 million with this scan called out of line in
// steps of 32 (AVX2), 11.7 million in steps of 16, 9.5 million inline in steps of 16.
inline size_t FindGbkStringStop(std::string_view text, size_t from) {
#if defined(__SSE2__)
  if (gbk_scan_detail::ScanSse2(text.data(), text.size(), from)) return from;
#endif
  return gbk_scan_detail::ScanPlainly(text.data(), text.size(), from);
}

}  // namespace zentrova
