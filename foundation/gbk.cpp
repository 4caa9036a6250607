#include "foundation/gbk.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <atomic>
#include <memory>
#include <mutex>

namespace zentrova {
namespace {

// Length of the valid UTF-8 character at `p`, or 1 when the bytes there are
// not one.
size_t Utf8CharLength(const char* p, size_t left) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  size_t length = u[0] < 0x80 ? 1 : u[0] >= 0xC2 && u[0] <= 0xDF ? 2 : u[0] >= 0xE0 && u[0] <= 0xEF ? 3
                  : u[0] >= 0xF0 && u[0] <= 0xF4 ? 4 : 0;
  if (length == 0 || length > left) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((u[i] & 0xC0) != 0x80) return 1;
  }
  if (length == 3 && ((u[0] == 0xE0 && u[1] < 0xA0) || (u[0] == 0xED && u[1] >= 0xA0))) return 1;
  if (length == 4 && ((u[0] == 0xF0 && u[1] < 0x90) || (u[0] == 0xF4 && u[1] >= 0x90))) return 1;
  return length;
}

// One converter per direction and thread: iconv_t is not thread-safe, and
// opening one per call costs more than the conversion of a short cell.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; on a sequence it cannot read or write, emits `replacement`
  // (already in the target encoding) and skips `badStep` input bytes, or, with
  // `utf8Input`, the whole character when the bytes there are valid UTF-8 that
  // the target lacks.
  std::string Run(const char* data, size_t size, std::string_view replacement, size_t badStep,
                  bool utf8Input = false) {
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.reserve(size * 2 + 8);
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    char buffer[4096];
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, outPtr - buffer);
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ (unreadable or unwritable character) or EINVAL (cut-off sequence).
      out.append(replacement);
      size_t step = utf8Input ? Utf8CharLength(in, inLeft) : badStep;
      if (step > inLeft) step = inLeft;
      in += step;
      inLeft -= step;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    return out;
  }

 private:
  iconv_t cd_;
};

Converter& GbkToUtf8Converter() { thread_local Converter c("UTF-8", "GBK"); return c; }
Converter& Utf8ToGbkConverter() { thread_local Converter c("GBK", "UTF-8"); return c; }
Converter& GbkToUtf16Converter() { thread_local Converter c("UTF-16LE", "GBK"); return c; }
Converter& Utf16ToGbkConverter() { thread_local Converter c("GBK", "UTF-16LE"); return c; }

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The UTF-16 unit of every two-byte GBK character, asked of iconv once per
// process: index (lead - 0x81) * 192 + (trail - 0x40), 0 where the two bytes
// are no character.
constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kFirstTrail = 0x40;
constexpr size_t kTrails = 192;
using GbkPairTable = std::array<char16_t, (0xFF - kFirstLead) * kTrails>;

const GbkPairTable& GbkPairs() {
  static const GbkPairTable* const table = [] {
    auto* pairs = new GbkPairTable{};
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return pairs;
    for (unsigned lead = kFirstLead; lead < 0xFF; ++lead) {
      for (unsigned trail = kFirstTrail; trail < kFirstTrail + kTrails; ++trail) {
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        unsigned char out[4] = {};
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 2, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<size_t>(-1) || inLeft != 0 || outLeft != 2) continue;
        (*pairs)[(lead - kFirstLead) * kTrails + (trail - kFirstTrail)] =
            static_cast<char16_t>(out[0] | (out[1] << 8));
      }
    }
    iconv_close(cd);
    return pairs;
  }();
  return *table;
}

// `gbk` as UTF-16 through the table, ASCII bytes as they are; false (and
// `out` unspecified) at the first byte that is neither ASCII nor the start of
// a known two-byte character, which iconv then handles for the whole text.
bool DecodeGbkByTable(std::string_view gbk, std::u16string& out) {
  out.resize(gbk.size());
  char16_t* to = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  const unsigned char* const end = p + gbk.size();
  const GbkPairTable* pairs = nullptr;
  while (p < end) {
    // Eight ASCII bytes at a time while they last.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      for (int i = 0; i < 8; ++i) to[i] = p[i];
      to += 8;
      p += 8;
    }
    if (p == end) break;
    if (*p < 0x80) {
      *to++ = *p++;
      continue;
    }
    if (*p < kFirstLead || *p == 0xFF || end - p < 2 || p[1] < kFirstTrail) return false;
    if (!pairs) pairs = &GbkPairs();
    const char16_t unit = (*pairs)[(p[0] - kFirstLead) * kTrails + (p[1] - kFirstTrail)];
    if (unit == 0) return false;
    *to++ = unit;
    p += 2;
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return true;
}

// The GBK form of every character of the Basic Multilingual Plane, asked of
// iconv a page of 256 characters at a time, the first time a character of the
// page is converted, and shared by every thread: converting character by
// character through iconv costs more than the characters themselves. iconv
// stays the one judge of every character.
// 1 none (a "?"), 0x100 | byte for one byte, lead << 8 | trail for two bytes,
// 0 where iconv gives anything else (then converted each time; none does).
// Surrogates have no entry.
// One table shared by the process, built a page at a time: a table per thread
// cost every worker of a query run its own copy, and one built whole at once
// cost every process the conversion of pages its replies never need (a query
// run's replies need a few dozen of its 256; the figures: README, Benchmarks).
using gbk_detail::BuildFormPage;
using GbkFormPage = gbk_detail::FormPage;

// The page's forms from one conversion of all its characters, each followed by
// a line feed: a form is the bytes before its line feed (one byte, or two
// starting at 0x80 or above; a GBK trail byte is never a line feed). False,
// leaving the page to be read character by character, when iconv refuses any
// of them or gives anything but such forms. iconv reads each character alone
// either way: neither side of this conversion keeps a state between them.
// Figure (callgrind on bench/query_run_bench's engine run, 640 rows): the
// pages cost 12 million instructions read character by character, about
// 47,000 a page in two iconv calls a character.
bool ReadWholePage(iconv_t cd, unsigned high, GbkFormPage& page) {
  char in[256 * 4];
  for (uint32_t low = 0; low < 256; ++low) {
    in[low * 4] = static_cast<char>(low);
    in[low * 4 + 1] = static_cast<char>(high);
    in[low * 4 + 2] = '\n';
    in[low * 4 + 3] = '\0';
  }
  unsigned char out[256 * 8];
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t inLeft = sizeof in, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return false;
  const size_t length = sizeof out - outLeft;
  size_t at = 0;
  for (uint32_t low = 0; low < 256; ++low) {
    if (at + 1 < length && out[at + 1] == '\n') {
      page.form[low] = static_cast<uint16_t>(0x100 | out[at]);
      at += 2;
    } else if (at + 2 < length && out[at + 2] == '\n' && out[at] >= 0x80) {
      page.form[low] = static_cast<uint16_t>(out[at] << 8 | out[at + 1]);
      at += 3;
    } else {
      return false;
    }
  }
  return at == length;
}

}  // namespace

alignas(64) uint16_t gbk_detail::formStore[0x10000];
std::atomic<bool> gbk_detail::formMade[256];

void gbk_detail::BuildFormPage(unsigned high) {
  static std::mutex building;
  std::lock_guard lock(building);
  if (formMade[high].load(std::memory_order_relaxed)) return;
  static const iconv_t cd = iconv_open("GBK", "UTF-16LE");
  GbkFormPage page;
  if (cd != reinterpret_cast<iconv_t>(-1) && !(high >= 0xD8 && high < 0xE0) && !ReadWholePage(cd, high, page)) {
    page = GbkFormPage{};
    for (uint32_t low = 0; low < 256; ++low) {
      char in[2] = {static_cast<char>(low), static_cast<char>(high)};
      unsigned char out[8];
      char* inPtr = in;
      char* outPtr = reinterpret_cast<char*>(out);
      size_t inLeft = sizeof in, outLeft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
      const size_t length = sizeof out - outLeft;
      uint16_t form = 0;
      if (rc == static_cast<size_t>(-1)) form = 1;
      else if (inLeft == 0 && length == 1) form = static_cast<uint16_t>(0x100 | out[0]);
      else if (inLeft == 0 && length == 2 && out[0] >= 0x80) form = static_cast<uint16_t>(out[0] << 8 | out[1]);
      page.form[low] = form;
    }
  }
  // Read by no one until it is marked made.
  std::memcpy(&formStore[high << 8], page.form, sizeof page.form);
  formMade[high].store(true, std::memory_order_release);
}

namespace {

// Writes the kept form of `form` at `to`; false for a form not kept.
inline bool PutForm(uint16_t form, char*& to) {
  if (form == 0) return false;
  if (form == 1) {
    *to++ = '?';
  } else if (form < 0x200) {
    *to++ = static_cast<char>(form & 0xFF);
  } else {
    *to++ = static_cast<char>(form >> 8);
    *to++ = static_cast<char>(form & 0xFF);
  }
  return true;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  // Through the table of two-byte characters where every byte is known to
  // it; iconv for a text with any other.
  std::u16string units;
  if (!DecodeGbkByTable(gbk, units)) return GbkToUtf8Converter().Run(gbk.data(), gbk.size(), "?", 1);
  std::string out(units.size() * 3, '\0');
  char* to = out.data();
  for (char16_t unit : units) {
    if (unit < 0x80) {
      *to++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
      *to++ = static_cast<char>(0xC0 | unit >> 6);
      *to++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      *to++ = static_cast<char>(0xE0 | unit >> 12);
      *to++ = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      *to++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  // A kept form is never longer than the UTF-8 it stands for.
  std::string out(utf8.size(), '\0');
  char* to = out.data();
  const char* p = utf8.data();
  const size_t size = utf8.size();
  size_t i = 0;
  while (i < size) {
    const auto* u = reinterpret_cast<const unsigned char*>(p + i);
    if (u[0] < 0x80) {
      *to++ = static_cast<char>(u[0]);
      ++i;
      continue;
    }
    // A byte that starts no valid character is one "?" (see Converter::Run).
    const size_t length = Utf8CharLength(p + i, size - i);
    if (length == 1) {
      *to++ = '?';
      ++i;
      continue;
    }
    uint32_t code = length == 2 ? u[0] & 0x1F : length == 3 ? u[0] & 0x0F : u[0] & 0x07;
    for (size_t k = 1; k < length; ++k) code = code << 6 | (u[k] & 0x3F);
    if (code >= 0x10000 || !PutForm(gbk_detail::FormAt(static_cast<char16_t>(code)), to)) {  // not kept: as iconv gives it
      const std::string unkept = Utf8ToGbkConverter().Run(p + i, length, "?", 1, true);
      const size_t at = static_cast<size_t>(to - out.data());
      out.resize(at);
      out += unkept;
      out.resize(out.size() + size - i);
      to = out.data() + at + unkept.size();
    }
    i += length;
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

std::u16string GbkToUtf16(std::string_view gbk) {
  std::u16string result;
  if (DecodeGbkByTable(gbk, result)) return result;
  static const char kQuestion[] = {'?', 0};
  std::string bytes = GbkToUtf16Converter().Run(gbk.data(), gbk.size(), std::string_view(kQuestion, 2), 1);
  result.resize(bytes.size() / 2);
  for (size_t i = 0; i < result.size(); ++i) {
    result[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return result;
}

std::optional<std::string> ConvertEncoding(std::string_view bytes, const std::string& from,
                                           const std::string& to) {
  // Through UTF-32 so that an unreadable byte and an unwritable character are
  // told apart: each becomes exactly one "?".
  Converter decode("UTF-32LE", from.c_str());
  Converter encode(to.c_str(), "UTF-32LE");
  if (!decode.ok() || !encode.ok()) return std::nullopt;
  static const char kQuestion32[] = {'?', 0, 0, 0};
  const std::string_view question32(kQuestion32, 4);
  std::string question = Converter(to.c_str(), "UTF-32LE").Run(question32.data(), 4, "?", 4);
  if (question.empty()) question = "?";
  std::string units = decode.Run(bytes.data(), bytes.size(), question32, 1);
  return encode.Run(units.data(), units.size(), question, 4);
}

std::string Utf16ToGbk(std::u16string_view utf16) {
  bool ascii = true;
  bool surrogates = false;
  for (char16_t u : utf16) {
    ascii = ascii && u < 0x80;
    surrogates = surrogates || (u >= 0xD800 && u < 0xE000);
  }
  if (ascii) return std::string(utf16.begin(), utf16.end());
  std::string bytes;
  if (!surrogates) {
    // Through the table; two bytes at most for each unit.
    std::string out(utf16.size() * 2, '\0');
    char* to = out.data();
    bool kept = true;
    for (char16_t u : utf16) {
      if (!PutForm(gbk_detail::FormAt(u), to)) {
        kept = false;
        break;
      }
    }
    if (kept) {
      out.resize(static_cast<size_t>(to - out.data()));
      return out;
    }
  }
  bytes.reserve(utf16.size() * 2);
  for (char16_t u : utf16) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  // A bad unit (lone surrogate, unmapped character) is two input bytes.
  return Utf16ToGbkConverter().Run(bytes.data(), bytes.size(), "?", 2);
}

}  // namespace zentrova
