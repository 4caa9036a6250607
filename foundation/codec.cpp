#include "foundation/codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/gbk.h"
#include "foundation/gbk_literal.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

constexpr std::string_view kLineMarker = "{$}";
constexpr GbkText kQuoteMarker = GbkTextOf<"’">;  // ’ stands for ' inside the script string
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that end a run of ASCII the unescape copies as it stands.
constexpr std::array<bool, 256> kEndsPlainRun = [] {
  std::array<bool, 256> ends{};
  for (int c = 0x80; c < 256; ++c) ends[c] = true;
  for (char c : {'\\', '%', '\r', '\n', '\''}) ends[static_cast<unsigned char>(c)] = true;
  return ends;
}();

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The iconv name for a charset as callers spell it.
std::string CharsetName(std::string_view name) {
  std::string upper = UpperAscii(name);
  if (upper == "UNICODE") return "UTF-16LE";
  if (upper == "UTF8") return "UTF-8";
  if (upper == "GB2312" || upper == "CP936" || upper == "936" || upper == "X-GBK") return "GBK";
  return upper;
}

std::string CodePageName(int codePage) {
  switch (codePage) {
    case 0:  // the ANSI, OEM and thread code pages of a Chinese system are all 936
    case 1:
    case 3:
    case kCodePageGbk:
      return "GBK";
    case kCodePageUtf8:
      return "UTF-8";
    default:
      return "CP" + std::to_string(codePage);
  }
}

std::u16string UnitsUpToZero(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return units;
}

std::string UnitToGbk(char16_t unit) {
  if (unit == 0) return std::string();
  return Utf16ToGbk(std::u16string_view(&unit, 1));
}

// The reply is read as the body of a single-quoted script string whose
// escapes are then decoded, after three replacements: CR LF becomes the line
// marker "{$}", a leading lone CR goes, "\u" becomes "%u" and "'" becomes the
// quote marker; at the end the markers turn back into CR LF and "'". Every
// replacement falls on a character start (GBK), and each only puts whole
// characters in the place of whole characters, so the characters of the
// replaced text are those of the reply with a few of them replaced: the
// reading below works on the reply itself and applies the replacements as
// it meets them, in one pass.

// One character of the script string: bytes that came in as they are (one
// ASCII byte, one two-byte GBK character, or a marker), or a UTF-16 unit that
// an escape produced.
struct ScriptChar {
  char16_t unit = 0;
  uint8_t rawLength = 0;  // 0 for a decoded unit
  char raw[3] = {0, 0, 0};

  // The character as the unescape step sees it; a raw two-byte character is
  // never "%", "u" or a hex digit, and a marker is seen as its "{".
  char16_t Value() const {
    if (rawLength == 0) return unit;
    if (static_cast<unsigned char>(raw[0]) < 0x80) return static_cast<char16_t>(raw[0]);
    return 0xFFFF;
  }
};

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The script string's character at `pos` of the reply (a character start):
// the character and where the next one starts; false where the string could
// not be written so (a line break inside it, a final backslash that would
// escape the closing quote).
bool ScriptCharAt(std::string_view t, size_t pos, ScriptChar& c, size_t& next) {
  const size_t n = t.size();
  c = ScriptChar{};
  auto raw = [&c](std::string_view bytes) {
    c.rawLength = static_cast<uint8_t>(bytes.size());
    for (size_t k = 0; k < bytes.size() && k < sizeof c.raw; ++k) c.raw[k] = bytes[k];
  };
  auto rawCharAt = [&](size_t i) {
    const char b = t[i];
    if (b == '\'') {
      raw(kQuoteMarker);
      next = i + 1;
    } else {
      const size_t length = GbkCharLength(t, i);
      raw(t.substr(i, length));
      next = i + length;
    }
  };
  auto decoded = [&c, &next](char16_t unit, size_t after) {
    c.unit = unit;
    next = after;
  };
  auto isLineEnd = [&t, n](size_t i) { return t[i] == '\r' && i + 1 < n && t[i + 1] == '\n'; };

  const char b = t[pos];
  if (isLineEnd(pos)) {
    raw(kLineMarker);
    next = pos + 2;
    return true;
  }
  if (b == '\r' || b == '\n') return false;
  if (b != '\\') {
    rawCharAt(pos);
    return true;
  }
  // "\u" was "%u" before the string was read.
  if (pos + 1 < n && t[pos + 1] == 'u') {
    raw("%");
    next = pos + 1;
    return true;
  }
  if (pos + 1 >= n) return false;
  const size_t at = pos + 1;
  const char e = t[at];
  if (isLineEnd(at)) {
    // The line marker's "{" escaped is itself.
    raw(kLineMarker);
    next = at + 2;
    return true;
  }
  switch (e) {
    case '\r':
    case '\n': return false;
    case 'b': decoded(0x08, at + 1); return true;
    case 't': decoded(0x09, at + 1); return true;
    case 'n': decoded(0x0A, at + 1); return true;
    case 'f': decoded(0x0C, at + 1); return true;
    case 'r': decoded(0x0D, at + 1); return true;
    default: break;
  }
  if (e == '\\' && at + 1 < n && t[at + 1] == 'u') {
    raw("%");  // an escaped "%" of a "%u"
    next = at + 1;
    return true;
  }
  if (e == 'x' && at + 2 < n && HexValue(t[at + 1]) >= 0 && HexValue(t[at + 2]) >= 0) {
    decoded(static_cast<char16_t>(HexValue(t[at + 1]) * 16 + HexValue(t[at + 2])), at + 3);
    return true;
  }
  if (IsOctal(e)) {
    // Up to three digits while the value stays within 255.
    int value = e - '0';
    size_t j = at + 1;
    for (int more = 0; more < 2 && j < n && IsOctal(t[j]) && value * 8 + (t[j] - '0') <= 255; ++more) {
      value = value * 8 + (t[j] - '0');
      ++j;
    }
    decoded(static_cast<char16_t>(value), j);
    return true;
  }
  // Any other escaped character (v, /, ", \, ', a two-byte character) is itself.
  rawCharAt(at);
  return true;
}

// Bytes a plain run copies as they are: those that end no run, "{" left out
// (it may begin a "{$}").
constexpr std::array<bool, 256> kCopiedAsIs = [] {
  std::array<bool, 256> copied{};
  for (int c = 0; c < 256; ++c) copied[c] = !kEndsPlainRun[c] && c != '{';
  return copied;
}();

// How far a block copy may write past the bytes it keeps.
constexpr size_t kBlock = 16;

// Whether the byte at `p` is copied as it is: one kCopiedAsIs holds, or a "{"
// that begins no "{$}", the byte after it being one kCopiedAsIs holds other
// than "$" (a byte that is itself, where an escape might give "$"). JSON
// replies hold "{" at every trace: taken so, it ends no run.
// Figure (callgrind, bench/query_run_bench --rows 1280 --threads 32
// --latency-ms 50, the unescape): 14.3 million instructions with every "{"
// ending the run, 12.6 million so.
inline bool CopiedAsIsAt(const char* p, const char* end) {
  const auto c = static_cast<unsigned char>(*p);
  if (kCopiedAsIs[c]) return true;
  if (c != '{' || end - p < 2) return false;
  const auto after = static_cast<unsigned char>(p[1]);
  return kCopiedAsIs[after] && after != '$';
}

// The count of bytes at the start of [p, end) that are copied as they are
// (see CopiedAsIsAt), each copied to `to` (which has room for that count and
// kBlock more); a block of 16 bytes at a time where the machine has one. Only
// while nothing is held of a "{$}".
inline size_t CopyAsIsPrefix(const char* p, const char* end, char* to) {
  const char* const start = p;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), bit1 = _mm_set1_epi8(2), quote = _mm_set1_epi8('\''),
                backslash = _mm_set1_epi8('\\'), brace = _mm_set1_epi8('{');
  while (end - p >= static_cast<ptrdiff_t>(kBlock)) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + (p - start)), v);
    // Candidates: bytes below a blank or of 0x80 and above (below zero as
    // signed), "%" and "'" (the two bytes that give "'" with bit 1 set), "\"
    // and "{". The table tells which of them end the run: a control character
    // other than CR and LF does not.
    const __m128i candidates =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(_mm_or_si128(v, bit1), quote)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, brace)));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(candidates)); mask != 0; mask &= mask - 1) {
      const auto at = static_cast<size_t>(__builtin_ctz(mask));
      if (!CopiedAsIsAt(p + at, end)) return static_cast<size_t>(p - start) + at;
    }
    p += kBlock;
  }
#endif
  while (p < end && CopiedAsIsAt(p, end)) {
    to[p - start] = *p;
    ++p;
  }
  return static_cast<size_t>(p - start);
}

// The two bytes of a two-byte form, lead first.
inline void StoreForm(uint16_t form, char* to) {
  if constexpr (std::endian::native == std::endian::little) {
    const uint16_t bytes = __builtin_bswap16(form);
    std::memcpy(to, &bytes, 2);
  } else {
    std::memcpy(to, &form, 2);
  }
}

// The first two bytes of an escape as one 16-bit load of them reads.
constexpr uint16_t LoadedPair(char first, char second) {
  const auto a = static_cast<uint16_t>(static_cast<unsigned char>(first)),
             b = static_cast<uint16_t>(static_cast<unsigned char>(second));
  return std::endian::native == std::endian::little ? static_cast<uint16_t>(a | b << 8)
                                                     : static_cast<uint16_t>(a << 8 | b);
}
constexpr uint16_t kBackslashU = LoadedPair('\\', 'u'), kPercentU = LoadedPair('%', 'u');

// Bytes a reply's common stretch may start with: a plain one, or the first of
// a "\uXXXX" or "%uXXXX".
constexpr std::array<bool, 256> kStartsCommonStretch = [] {
  std::array<bool, 256> starts = kCopiedAsIs;
  starts['\\'] = starts['%'] = true;
  return starts;
}();

// Most of a reply is runs of plain ASCII between runs of "\uXXXX" (or
// "%uXXXX") that each give a two-byte character of its own. From `p`, such
// runs are stored straight at `to`, up to the first byte that begins neither
// ("{", a line break, a quote, another escape, a unit of any other form...);
// where that is. `to` has room for a byte per byte read and kBlock more, and is
// left after the last written. Only while nothing waits to be written before
// them.
// Figure (callgrind, bench/query_run_bench's engine child, 1,280 rows): the
// unescape cost 34.7 million instructions writing each character through the
// text's checks, 14.6 million so.
const char* PutCommonStretch(const char* p, const char* const end, char*& to, uint16_t quoteForm) {
  char* at = to;
  for (;;) {
    const size_t copied = CopyAsIsPrefix(p, end, at);
    p += copied;
    at += copied;
    if (end - p < 6) break;
    const char* const escapes = p;
    const char* const lastEscape = end - 6;
    do {
      uint16_t head;
      std::memcpy(&head, p, 2);
      if (head != kBackslashU && head != kPercentU) break;
      const int unit = FourHexDigits(p + 2);
      if (unit < 0) break;
      const uint16_t form = gbk_detail::FormAt(static_cast<char16_t>(unit));
      // One byte, none, a surrogate's half or the quote marker: the way of every unit.
      if (form < 0x200 || form == quoteForm) break;
      StoreForm(form, at);
      at += 2;
      p += 6;
    } while (p <= lastEscape);
    if (p == escapes) break;
  }
  to = at;
  return p;
}

// Where the unescaped text goes: the markers turn back into CR LF and "'" as
// the characters arrive (a "{$}" may be made of pieces from anywhere). The
// markers are found as a walk over the whole written text by GBK characters
// would find them: a lone byte of 0x80 or more (the euro sign's one-byte form,
// or the last byte of a converted run) takes the next byte put, whatever it
// is, as its second byte, and the characters after it are read from there.
class UnescapedText {
 public:
  // Written through a length of its own into a buffer sized ahead, so that a
  // character costs a store, not a string append: one of its own for a text of
  // a reply's usual length (the string made at the end is then the text's
  // size, with nothing to clear before), a string for a longer one.
  // `buffer` (`size` bytes, the caller's) holds the text when it fits there.
  UnescapedText(size_t expected, char* buffer, size_t size) : buffer_(buffer) {
    capacity_ = expected + kBlock;
    if (capacity_ <= size) {
      data_ = buffer_;
    } else {
      heap_.resize(capacity_);
      data_ = heap_.data();
    }
  }
  UnescapedText(const UnescapedText&) = delete;
  UnescapedText& operator=(const UnescapedText&) = delete;

  // The plain bytes from `p` on, up to `end` or the first byte that ends a
  // plain run; where they stop.
  const char* PutPlainRun(const char* p, const char* const end) {
    put_ = true;
    // A plain byte gives at most one byte, a held "{$" at most its own two.
    char* to = Reserve(static_cast<size_t>(end - p) + held_ + kBlock);
    size_t held = held_;
    while (p < end) {
      if (held == 0) {
        const size_t copied = CopyAsIsPrefix(p, end, to);
        p += copied;
        to += copied;
        if (p == end || *p != '{') break;
        held = 1;
        ++p;
        continue;
      }
      const char c = *p;
      if (kEndsPlainRun[static_cast<unsigned char>(c)]) break;
      ++p;
      if (held == kLoneByte) {
        // The lone byte's second byte (a plain one, so not the quote marker's): it starts no marker.
        *to++ = c;
        held = 0;
      } else if (held == 1 && c == '$') {
        held = 2;
      } else if (held == 2 && c == '}') {
        to[0] = '\r';
        to[1] = '\n';
        to += 2;
        held = 0;
      } else {
        // What was held was no marker: it goes as it came.
        to[0] = '{';
        to[1] = '$';
        to += held;
        held = 0;
        if (c == '{') held = 1;
        else *to++ = c;
      }
    }
    held_ = held;
    Commit(to);
    return p;
  }
  // A CR LF of the reply: the marker "{$}" put whole.
  void PutLineEnd() {
    put_ = true;
    if (held_ != 0) {
      if (held_ == kLoneByte) {
        // Its "{" is the lone byte's second byte, so the rest is no marker either.
        held_ = 0;
        Append(kLineMarker.data(), kLineMarker.size());
        return;
      }
      ReleaseHeld();
    }
    Append("\r\n", 2);
  }
  // Bytes below 0x80.
  void PutAscii(std::string_view run) {
    if (!run.empty()) put_ = true;
    size_t i = 0;
    while (i < run.size()) {
      if (held_ == 0) {
        const void* brace = std::memchr(run.data() + i, '{', run.size() - i);
        const size_t end = brace ? static_cast<size_t>(static_cast<const char*>(brace) - run.data()) : run.size();
        Append(run.data() + i, end - i);
        i = end;
        if (i == run.size()) break;
      }
      PutOne(run[i++]);
    }
  }
  // Whole characters (GBK).
  void PutGbk(std::string_view gbk) {
    if (!gbk.empty()) put_ = true;
    for (size_t i = 0; i < gbk.size();) {
      if (GbkCharLength(gbk, i) == 2) {
        PutTwo(gbk[i], gbk[i + 1]);
        i += 2;
      } else {
        PutOne(gbk[i++]);
      }
    }
  }
  // One character's bytes (1 or 2, GBK).
  void PutChar(const char* bytes, size_t length) {
    put_ = true;
    if (length == 2) PutTwo(bytes[0], bytes[1]);
    else PutOne(bytes[0]);
  }

  // For a writer of its own: room for `more` bytes, and where they go. Nothing
  // may be held, and Commit tells where the written bytes end.
  char* Reserve(size_t more) {
    Room(more);
    return data_ + length_;
  }
  void Commit(char* end) {
    const auto length = static_cast<size_t>(end - data_);
    if (length != length_) put_ = true;
    length_ = length;
  }
  bool Holding() const { return held_ != 0; }

  // Whether anything was put, markers counted as they came.
  bool Empty() const { return !put_; }
  std::string Take() {
    EndHeld();
    if (data_ == buffer_) return std::string(buffer_, length_);
    heap_.resize(length_);
    return std::move(heap_);
  }
  // The text where it stands: in the caller's buffer, or moved into `spill`.
  std::string_view TakeView(std::string& spill) {
    EndHeld();
    if (data_ == buffer_) return std::string_view(buffer_, length_);
    heap_.resize(length_);
    spill = std::move(heap_);
    return spill;
  }

 private:
  // Looked up once per decoder, not once per character.
  const char quoteLead_ = kQuoteMarker.str()[0], quoteTrail_ = kQuoteMarker.str()[1];
  void PutOne(char c) {
    if (held_ != 0) {
      if (held_ == 1 && c == '$') {
        held_ = 2;
        return;
      }
      if (held_ == 2 && c == '}') {
        Append("\r\n", 2);
        held_ = 0;
        return;
      }
      if (held_ == kLoneByte) {
        EndLoneByte(c);
        return;
      }
      ReleaseHeld();
    }
    if (c == '{') {
      held_ = 1;
    } else {
      Push(c);
      if (static_cast<unsigned char>(c) >= 0x80) held_ = kLoneByte;
    }
  }
  void PutTwo(char lead, char trail) {
    if (held_ != 0) {
      if (held_ == kLoneByte) {
        // The lead ends the lone byte's character; the trail starts one of its own.
        EndLoneByte(lead);
        PutOne(trail);
        return;
      }
      ReleaseHeld();
    }
    if (lead == quoteLead_ && trail == quoteTrail_) {
      Push('\'');
    } else {
      Room(2);
      data_[length_] = lead;
      data_[length_ + 1] = trail;
      length_ += 2;
    }
  }
  // The byte after a lone byte of 0x80 or more: the two are one character, which may be the quote marker.
  void EndLoneByte(char trail) {
    held_ = 0;
    if (data_[length_ - 1] == quoteLead_ && trail == quoteTrail_) data_[length_ - 1] = '\'';
    else Push(trail);
  }
  // What is held of a "{$}" goes as it came (never a lone byte: see EndHeld).
  void ReleaseHeld() {
    Append(kLineMarker.data(), held_);
    held_ = 0;
  }
  // At the end of the text: a lone byte was put already.
  void EndHeld() {
    if (held_ == kLoneByte) held_ = 0;
    else ReleaseHeld();
  }

  void Room(size_t more) {
    if (length_ + more > capacity_) Grow(length_ + more);
  }
  void Grow(size_t needed) {
    capacity_ = std::max(capacity_ * 2, needed);
    heap_.resize(capacity_);
    if (data_ == buffer_) std::memcpy(heap_.data(), buffer_, length_);
    data_ = heap_.data();
  }
  void Append(const char* bytes, size_t count) {
    Room(count);
    std::memcpy(data_ + length_, bytes, count);
    length_ += count;
  }
  void Push(char c) {
    Room(1);
    data_[length_++] = c;
  }

  char* const buffer_;
  std::string heap_;
  char* data_ = nullptr;
  size_t capacity_ = 0;  // bytes data_ holds
  size_t length_ = 0;  // bytes of data_ written
  // Bytes of a "{$}" met so far, or kLoneByte: the last byte put is a lone byte of 0x80 or more at
  // a character start, which takes the next byte as its second. One state among the held ones, so
  // that the common road tests nothing more for it. Figure (callgrind, bench/judge_cold_bench
  // --rounds 1 --evict-mb 1, the unescape of 2,000 replies): 13.78 million instructions before
  // the lone byte was followed, 13.66 million after.
  static constexpr size_t kLoneByte = 3;
  size_t held_ = 0;
  bool put_ = false;
};

bool IsHexAscii(char c) { return HexValue(static_cast<unsigned char>(c)) >= 0; }

// The text with the three replacements made, as the fallback reads it.
std::string ReplacedText(std::string_view text) {
  std::string t = ReplaceText(text, "\r\n", kLineMarker);
  if (!t.empty() && t[0] == '\r') t.erase(0, 1);
  t = ReplaceText(t, "\\u", "%u");
  return ReplaceText(t, "'", kQuoteMarker);
}

// A "%uXXXX" or "%XX" at t[i] (a character start holding "%"): its unit and
// length. Hex digits are ASCII, so bytes and characters line up here.
bool PercentUnitAt(std::string_view t, size_t i, char16_t& unit, size_t& used) {
  auto hex = [&t](size_t k) { return static_cast<unsigned char>(t[k]) < 0x80 ? HexValue(t[k]) : -1; };
  if (i + 5 < t.size() && t[i + 1] == 'u' && hex(i + 2) >= 0 && hex(i + 3) >= 0 && hex(i + 4) >= 0 &&
      hex(i + 5) >= 0) {
    unit = static_cast<char16_t>(hex(i + 2) << 12 | hex(i + 3) << 8 | hex(i + 4) << 4 | hex(i + 5));
    used = 6;
    return true;
  }
  if (i + 2 < t.size() && hex(i + 1) >= 0 && hex(i + 2) >= 0) {
    unit = static_cast<char16_t>(hex(i + 1) << 4 | hex(i + 2));
    used = 3;
    return true;
  }
  return false;
}

// Reads the reply as described above into `out`; false when it cannot be
// read as a script string or reads as empty.
bool UnescapeScriptString(std::string_view t, UnescapedText& out) {
  const size_t n = t.size();
  std::u16string pending;  // decoded units waiting to be written as GBK together
  auto flush = [&] {
    if (!pending.empty()) {
      out.PutGbk(Utf16ToGbk(pending));
      pending.clear();
    }
  };
  // A decoded unit: written at once while it converts alone, else kept with those after it.
  auto putUnit = [&](char16_t unit) {
    char bytes[2];
    const size_t length = pending.empty() ? UnitToGbkBytes(unit, bytes) : 0;
    if (length > 0) out.PutChar(bytes, length);
    else pending.push_back(unit);
  };
  auto hex = [](const ScriptChar& c) {
    const char16_t v = c.Value();
    return v < 0x80 ? HexValue(static_cast<unsigned char>(v)) : -1;
  };
  const auto quoteForm = static_cast<uint16_t>(static_cast<unsigned char>(kQuoteMarker.str()[0]) << 8 |
                                               static_cast<unsigned char>(kQuoteMarker.str()[1]));
  size_t pos = (n > 0 && t[0] == '\r' && !(n > 1 && t[1] == '\n')) ? 1 : 0;
  bool ended = false;  // a decoded zero ended the text; the rest must still be readable
  ScriptChar c;
  size_t next = 0;
  while (pos < n) {
    if (ended) {
      if (!ScriptCharAt(t, pos, c, next)) return false;
      pos = next;
      continue;
    }
    const auto b = static_cast<unsigned char>(t[pos]);
    if (kStartsCommonStretch[b] && pending.empty() && !out.Holding()) {
      char* to = out.Reserve(n - pos + kBlock);
      const char* const stop = PutCommonStretch(t.data() + pos, t.data() + n, to, quoteForm);
      out.Commit(to);
      if (stop != t.data() + pos) {
        pos = static_cast<size_t>(stop - t.data());
        continue;
      }
    }
    // A run of ASCII characters that are nothing but themselves.
    if (!kEndsPlainRun[b]) {
      flush();
      pos = static_cast<size_t>(out.PutPlainRun(t.data() + pos, t.data() + n) - t.data());
      continue;
    }
    if (b == '\r' && pos + 1 < n && t[pos + 1] == '\n') {
      flush();
      out.PutLineEnd();
      pos += 2;
      continue;
    }
    // "%uXXXX", "\uXXXX" (read as "%uXXXX") and "%XX" of plain bytes.
    const bool percent = b == '%';
    if (percent || (b == '\\' && pos + 1 < n && t[pos + 1] == 'u')) {
      int four = pos + 5 < n && t[pos + 1] == 'u' ? FourHexDigits(t.data() + pos + 2) : -1;
      if (four >= 0) {
        const auto unit = static_cast<char16_t>(four);
        pos += 6;
        if (unit == 0) ended = true;
        else putUnit(unit);
        continue;
      }
      if (percent && pos + 2 < n && IsHexAscii(t[pos + 1]) && IsHexAscii(t[pos + 2])) {
        const auto unit = static_cast<char16_t>(HexValue(t[pos + 1]) << 4 | HexValue(t[pos + 2]));
        pos += 3;
        if (unit == 0) ended = true;
        else putUnit(unit);
        continue;
      }
    }
    // Anything else character by character, looking ahead after a "%".
    if (!ScriptCharAt(t, pos, c, next)) return false;
    char16_t unit = 0;
    bool isUnit = false;
    size_t after = next;
    if (c.Value() == '%') {
      ScriptChar ahead[5];
      size_t count = 0;
      size_t ends[5];
      size_t at = next;
      // Up to five characters, as far as the forms below could still match.
      while (count < 5 && at < n) {
        if (!ScriptCharAt(t, at, ahead[count], ends[count])) return false;
        at = ends[count];
        const bool useful = count == 0 ? (ahead[0].Value() == 'u' || hex(ahead[0]) >= 0) : hex(ahead[count]) >= 0;
        ++count;
        if (!useful) break;
      }
      if (count == 5 && ahead[0].Value() == 'u' && hex(ahead[1]) >= 0 && hex(ahead[2]) >= 0 &&
          hex(ahead[3]) >= 0 && hex(ahead[4]) >= 0) {
        unit = static_cast<char16_t>(hex(ahead[1]) << 12 | hex(ahead[2]) << 8 | hex(ahead[3]) << 4 | hex(ahead[4]));
        after = ends[4];
        isUnit = true;
      } else if (count >= 2 && hex(ahead[0]) >= 0 && hex(ahead[1]) >= 0) {
        unit = static_cast<char16_t>(hex(ahead[0]) << 4 | hex(ahead[1]));
        after = ends[1];
        isUnit = true;
      }
    }
    if (!isUnit && c.rawLength == 0) {
      unit = c.unit;
      isUnit = true;
    }
    pos = after;
    if (isUnit) {
      if (unit == 0) ended = true;
      else putUnit(unit);
      continue;
    }
    flush();
    if (static_cast<unsigned char>(c.raw[0]) < 0x80) out.PutAscii(std::string_view(c.raw, c.rawLength));
    else out.PutGbk(std::string_view(c.raw, c.rawLength));
  }
  flush();
  return !out.Empty();
}

}  // namespace

std::string ConvertCharset(std::string_view bytes, std::string* sourceCharset, std::string* targetCharset,
                           std::optional<int> start) {
  std::string source = sourceCharset ? *sourceCharset : std::string();
  std::string target = targetCharset ? *targetCharset : std::string();
  if (source.empty()) source = "UTF-8";
  if (target.empty()) target = "GBK";
  if (sourceCharset) *sourceCharset = source;
  if (targetCharset) *targetCharset = target;

  const std::string from = CharsetName(source);
  const std::string to = CharsetName(target);
  if (from == "UTF-8" && bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  std::string result;
  if (from == "UTF-8" && to == "GBK") {
    result = Utf8ToGbk(bytes);
  } else if (from == "GBK" && to == "UTF-8") {
    result = GbkToUtf8(bytes);
  } else {
    result = ConvertEncoding(bytes, from, to).value_or(std::string());
  }
  if (start && *start > 0) result.erase(0, static_cast<size_t>(*start));
  return result;
}

std::string DecodeUrlText(std::string_view text, bool toGbk) {
  text = UpToZero(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      char byte = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      if (byte != '\0') out.push_back(byte);
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return toGbk ? ConvertUtf8ToGbk(out) : out;
}

std::string ConvertUtf8ToGbk(std::string_view text) { return Utf8ToGbk(UpToZero(text)); }

std::string ConvertToUtf16(std::string_view text, int codePage) {
  text = UpToZero(text);
  const std::string name = CodePageName(codePage);
  std::string bytes;
  if (name == "GBK") {
    for (char16_t unit : GbkToUtf16(text)) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
  } else {
    bytes = ConvertEncoding(text, name, "UTF-16LE").value_or(std::string());
  }
  bytes.append(2, '\0');
  return bytes;
}

std::string ConvertFromUtf16(std::string_view utf16Bytes, int codePage) {
  const std::u16string units = UnitsUpToZero(utf16Bytes);
  const std::string name = CodePageName(codePage);
  if (name == "GBK") return Utf16ToGbk(units);
  std::string bytes;
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return std::string(UpToZero(ConvertEncoding(bytes, "UTF-16LE", name).value_or(std::string())));
}

namespace {

// Not a readable string, or empty: only %uXXXX and %XX of the replaced text.
std::string UnescapedAsPercentText(std::string_view text) {
  const std::string decoded = DecodePercentU(ReplacedText(text));
  char local[4096];
  UnescapedText out(decoded.size(), local, sizeof local);
  out.PutGbk(decoded);
  return out.Take();
}

}  // namespace

std::string UnescapeUnicodeText(std::string_view text) {
  text = UpToZero(text);
  char local[4096];
  UnescapedText out(text.size(), local, sizeof local);
  if (UnescapeScriptString(text, out)) return out.Take();
  return UnescapedAsPercentText(text);
}

std::string_view UnescapeUnicodeTextInto(std::string_view text, std::span<char> buffer, std::string& spill) {
  text = UpToZero(text);
  UnescapedText out(text.size(), buffer.data(), buffer.size());
  if (UnescapeScriptString(text, out)) return out.TakeView(spill);
  spill = UnescapedAsPercentText(text);
  return spill;
}

std::string DecodePercentU(std::string_view text) {
  text = UpToZero(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char16_t unit = 0;
    size_t used = 0;
    if (text[i] == '%' && PercentUnitAt(text, i, unit, used)) {
      out += UnitToGbk(unit);
      i += used;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

int64_t ParseHexInteger(std::string_view text) {
  uint64_t r = 0;  // unsigned, so that long texts wrap instead of overflowing
  for (size_t i = 0; i < text.size(); i += GbkCharLength(text, i)) {
    int digit = static_cast<unsigned char>(text[i]) < 0x80 ? HexValue(text[i]) : -1;
    r = r * 16u + static_cast<uint64_t>(static_cast<int64_t>(digit));
  }
  return static_cast<int64_t>(r);
}

std::string ConvertUtf16BytesToGbk(std::string_view utf16Bytes) { return Utf16ToGbk(UnitsUpToZero(utf16Bytes)); }

}  // namespace zentrova
