#include "foundation/text.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "foundation/gbk.h"
#include "foundation/gbk_literal.h"

namespace zentrova {
namespace {

constexpr GbkText kWideBlank = GbkTextOf<"　">;
constexpr GbkText kYear = GbkTextOf<"年">;
constexpr GbkText kMonth = GbkTextOf<"月">;
constexpr GbkText kDay = GbkTextOf<"日">;
constexpr GbkText kHour = GbkTextOf<"时">;
constexpr GbkText kMinute = GbkTextOf<"分">;
constexpr GbkText kSecond = GbkTextOf<"秒">;

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Compares the needle with the text at `at`; the needle's own two-byte
// characters are compared exactly, so only single-byte letters fold.
bool MatchesAt(std::string_view text, size_t at, std::string_view needle, bool ignoreCase) {
  if (!ignoreCase) return text.compare(at, needle.size(), needle) == 0;
  for (size_t k = 0; k < needle.size(); ++k) {
    unsigned char a = static_cast<unsigned char>(text[at + k]);
    unsigned char b = static_cast<unsigned char>(needle[k]);
    if (b >= 0x80) {
      if (a != b) return false;
      if (k + 1 < needle.size()) {
        ++k;
        if (text[at + k] != needle[k]) return false;
      }
      continue;
    }
    if (FoldAscii(a) != FoldAscii(b)) return false;
  }
  return true;
}

bool StartsWith(std::string_view text, size_t at, std::string_view what) {
  return text.size() >= at + what.size() && text.compare(at, what.size(), what) == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A byte strchr finds in "-./:", its terminating zero byte included.
bool IsSeparator(char c) { return c == '-' || c == '.' || c == '/' || c == ':' || c == '\0'; }

}  // namespace

std::string ToHalfWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t len = GbkCharLength(text, i);
    unsigned char lead = static_cast<unsigned char>(text[i]);
    if (len == 2) {
      unsigned char trail = static_cast<unsigned char>(text[i + 1]);
      if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
        out.push_back(static_cast<char>(trail - 0x80));
      } else if (lead == 0xA1 && trail == 0xA1) {
        out.push_back(' ');
      } else {
        out.append(text.substr(i, 2));
      }
    } else {
      out.push_back(static_cast<char>(lead));
    }
    i += len;
  }
  return out;
}

namespace {

// The number of bytes of 0x80 or more that stand right before `pos`, going
// back no further than `limit`: whether a place starts a character depends
// on it being even, and a match inside Chinese text would otherwise walk back
// through the whole text before it a byte at a time.
size_t HighRunBefore(std::string_view text, size_t limit, size_t pos) {
  // Most places follow a byte below 0x80 (a quote, a letter, a digit).
  if (pos == limit || static_cast<unsigned char>(text[pos - 1]) < 0x80) return 0;
  size_t run = pos;
#if defined(__x86_64__)
  while (run - limit >= 16) {
    const auto high = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + run - 16))));
    // Bit 15 stands for the byte right before `run`: the ones from there down are the run's bytes.
    if (high != 0xFFFF) return pos - run + static_cast<size_t>(__builtin_clz(~(high << 16)));
    run -= 16;
  }
#endif
  while (run > limit && static_cast<unsigned char>(text[run - 1]) >= 0x80) --run;
  return pos - run;
}

// Exact search: memmem finds candidates, and a candidate counts only where a
// character starts. Every byte below 0x80 ends a character (alone or as the
// second byte of a pair), so between the last such byte and a candidate all
// bytes pair up, and the distance's parity tells whether the candidate starts
// a character. `boundary` only moves forward, so the text is walked once.
// The next place at or after `pos` where the needle's bytes stand. One byte
// of the needle is looked for with memchr (vectorised), which is far quicker
// than memmem on the short needles and long replies this program searches;
// the byte is the one least likely to be common in a reply: the second byte
// of a two-byte character (the first bytes of the punctuation a reply is full
// of are all 0xA1 or 0xA3, while the second bytes vary), else an upper-case
// letter, else a letter or digit, else the first (a reply is full of quotes,
// colons and commas).
// Figure (callgrind on bench/query_run_bench's engine run, 640 rows, T = 32):
// the searches took 32 million instructions looking for the needle's first
// byte (for the judging's "\"Traces\":null" and the like, a quote), 16 million
// looking for its rarest.
size_t RareByteIndex(std::string_view needle) {
  auto rank = [](unsigned char c) {
    return c >= 0x80 ? 3 : (c >= 'A' && c <= 'Z') ? 2 : ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) ? 1 : 0;
  };
  size_t best = 0;
  int bestRank = -1;
  for (size_t k = 0; k < needle.size(); ++k) {
    const auto c = static_cast<unsigned char>(needle[k]);
    // A two-byte character: the first one's second byte, which nothing later outranks.
    if (c >= 0x80 && k + 1 < needle.size()) return k + 1;
    if (rank(c) > bestRank) {
      best = k;
      bestRank = rank(c);
    }
  }
  return best;
}

// RareByteIndex of a needle met before on this thread, by where it stands and
// its size: the judging looks for the same few dozen constant words in every
// reply, and working the index out again cost more than the rest of a short
// search. Any index finds what the needle's bytes give (the whole needle is
// compared at each place its byte stands), so a place reused for another
// needle of the same size costs at most speed, never a wrong answer.
size_t CachedRareByteIndex(std::string_view needle) {
  struct Entry {
    const char* data = nullptr;
    size_t size = 0;
    size_t rare = 0;
  };
  // Constant words lie close together, a few bytes apart: a multiplicative hash spreads them
  // over the slots, where their address's low bits alone had a row's words share slots and push
  // each other out. Figure (callgrind, bench/query_run_bench, 1,280 rows, T = 32): working the
  // index out again took 1.8 million instructions with 64 slots by the low bits, 0.2 to 0.4
  // million with these 256 (6 KB a thread).
  thread_local std::array<Entry, 256> cache;
  const uint64_t key = (reinterpret_cast<uintptr_t>(needle.data()) ^ (needle.size() << 48)) * 0x9E3779B97F4A7C15ull;
  Entry& entry = cache[key >> 56];
  if (entry.data != needle.data() || entry.size != needle.size()) {
    entry = {needle.data(), needle.size(), RareByteIndex(needle)};
  }
  return entry.rare;
}

// The first and the last sizeof(Word) bytes of `n` at `p` and at `q` compared, a load each
// (they overlap when n is under twice the word).
template <class Word>
bool SameEnds(const char* p, const char* q, size_t n) {
  Word a, b, c, d;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, q, sizeof b);
  std::memcpy(&c, p + n - sizeof c, sizeof c);
  std::memcpy(&d, q + n - sizeof d, sizeof d);
  return a == b && c == d;
}

// Whether the needle's bytes stand at `p`. The words searched for are short: up to 16 bytes
// they are compared by two overlapping loads of 8 or 4 bytes each, not by a call.
bool SameBytes(const char* p, std::string_view needle) {
  const size_t n = needle.size();
  const char* q = needle.data();
  if (n >= 8 && n <= 16) return SameEnds<uint64_t>(p, q, n);
  if (n >= 4 && n < 8) return SameEnds<uint32_t>(p, q, n);
  if (n < 4) {
    for (size_t i = 0; i < n; ++i) {
      if (p[i] != q[i]) return false;
    }
    return true;
  }
  return std::memcmp(p, q, n) == 0;
}

// `k` is RareByteIndex(needle).
const char* NextOccurrence(std::string_view text, size_t pos, std::string_view needle, size_t k) {
  const char* const end = text.data() + text.size();
  const char* const lastStart = end - needle.size();
  const char* p = text.data() + pos;
  while (p <= lastStart) {
    const char* hit = static_cast<const char*>(memchr(p + k, needle[k], static_cast<size_t>(lastStart - p) + 1));
    if (hit == nullptr) return nullptr;
    p = hit - k;
    // The first and last bytes tell most places apart without a call.
    if (p[0] == needle[0] && p[needle.size() - 1] == needle[needle.size() - 1] && SameBytes(p, needle)) return p;
    ++p;
  }
  return nullptr;
}

int FindExact(std::string_view text, std::string_view needle, size_t from) {
  size_t boundary = from;
  size_t pos = from;
  const size_t rare = CachedRareByteIndex(needle);
  while (pos + needle.size() <= text.size()) {
    const char* hit = NextOccurrence(text, pos, needle, rare);
    if (hit == nullptr) return -1;
    size_t candidate = static_cast<size_t>(hit - text.data());
    if (HighRunBefore(text, boundary, candidate) % 2 == 0) return static_cast<int>(candidate + 1);
    boundary = candidate + 1;
    pos = candidate + 1;
  }
  return -1;
}

}  // namespace

int FindText(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
  size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
  if (from >= text.size()) return -1;
  if (needle.empty()) return 1;
  if (!ignoreCase) return FindExact(text, needle, from);
  for (size_t i = from; i + needle.size() <= text.size(); i += GbkCharLength(text, i)) {
    if (MatchesAt(text, i, needle, ignoreCase)) return static_cast<int>(i + 1);
  }
  return -1;
}

// ---- NeedleScan -----------------------------------------------------------

// One run of a scan: checks the places where a needle's two bytes stand and
// hands the matches at character starts on.
class NeedleScanRun {
 public:
  NeedleScanRun(const NeedleScan& scan, std::string_view text, NeedleScan::VisitFunction visit, void* context)
      : scan_(scan), text_(text), visit_(visit), context_(context) {}

  size_t Count() const { return scan_.count_; }
  const NeedleScan::Needle& NeedleAt(size_t k) const { return scan_.needles_[k]; }

  // Needle k's two bytes stand at `pair` (and `pair + gap`): false once the visit asked to stop.
  bool Candidate(size_t k, size_t pair) {
    const NeedleScan::Needle& needle = scan_.needles_[k];
    if (pair < needle.at) return true;
    const size_t at = pair - needle.at;
    if (at + needle.text.size() > text_.size() || !SameBytes(text_.data() + at, needle.text)) {
      return true;
    }
    // A character start, as FindExact tells it: an even run of bytes of 0x80 or more before
    // the place, back to a byte below 0x80 or to a place known to start a character. Each
    // needle's places come in order, so its known start only moves forward.
    if (HighRunBefore(text_, boundary_[k], at) % 2 != 0) {
      boundary_[k] = at + 1;
      return true;
    }
    boundary_[k] = at;
    return visit_(context_, k, at);
  }

 private:
  const NeedleScan& scan_;
  std::string_view text_;
  NeedleScan::VisitFunction visit_;
  void* context_;
  size_t boundary_[NeedleScan::kMaxNeedles] = {};
};

namespace {

// The bytes a needle is looked for by. Each character (a byte of 0x80 or more
// and the next byte, or one byte) gets its most telling byte: the second byte
// of a two-byte character (in a reply the first bytes are few: all of its
// punctuation starts with 0xA1 or 0xA3), else the byte itself. Two neighbouring
// characters together tell far more than one: "【\"" by 0xBE and the quote
// finds no other place in a reply, where either byte alone stands at every
// 【 or every quote. The pair chosen is the one whose characters rank highest
// (two-byte, upper-case letter, other letter or digit, anything else), the
// first of equals; their bytes are at most two apart.
struct PairChoice {
  size_t at, gap;
};

PairChoice ChoosePair(std::string_view needle) {
  struct Character {
    size_t key;
    int rank;
  };
  Character previous{0, -1};
  PairChoice best{0, 0};
  int bestScore = -1;
  for (size_t k = 0; k < needle.size();) {
    const auto c = static_cast<unsigned char>(needle[k]);
    Character character{k, 1};
    size_t length = 1;
    if (c >= 0x80 && k + 1 < needle.size()) {
      character = {k + 1, 4};
      length = 2;
    } else if (c >= 'A' && c <= 'Z') {
      character.rank = 3;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      character.rank = 2;
    }
    if (previous.rank >= 0 && previous.rank + character.rank > bestScore) {
      bestScore = previous.rank + character.rank;
      best = {previous.key, character.key - previous.key};
    }
    previous = character;
    k += length;
  }
  if (bestScore >= 0) return best;
  // One character: both its bytes, or its one byte.
  return needle.size() == 2 ? PairChoice{0, 1} : PairChoice{0, 0};
}

// The pairs at the places of `blocks` steps from `pair`, whose bytes (and the two after them)
// `bytes` holds; false once the visit asked to stop. A plain form, one place a step, and two
// vector forms of the same test.
bool ScanPairsPlainly(NeedleScanRun& run, const char* bytes, size_t pair, size_t blocks) {
  for (size_t i = 0; i < blocks; ++i) {
    for (size_t k = 0; k < run.Count(); ++k) {
      const auto& needle = run.NeedleAt(k);
      if (static_cast<unsigned char>(bytes[i]) == needle.first &&
          static_cast<unsigned char>(bytes[i + needle.gap]) == needle.second && !run.Candidate(k, pair + i)) {
        return false;
      }
    }
  }
  return true;
}

#if defined(__x86_64__)

// For N needles, so that the loops over them unroll and their bytes stay in registers.
// 16 places a step: every x86-64 processor has these instructions.
template <size_t N>
bool ScanPairsSse2(NeedleScanRun& run, const char* bytes, size_t pair, size_t blocks) {
  __m128i first[N], second[N];
  size_t gap[N];
  for (size_t k = 0; k < N; ++k) {
    first[k] = _mm_set1_epi8(static_cast<char>(run.NeedleAt(k).first));
    second[k] = _mm_set1_epi8(static_cast<char>(run.NeedleAt(k).second));
    gap[k] = run.NeedleAt(k).gap;
  }
  const auto pairs = [&](const char* at, const __m128i& here, size_t k) {
    return _mm_and_si128(_mm_cmpeq_epi8(here, first[k]),
                         _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + gap[k])), second[k]));
  };
  for (size_t b = 0; b < blocks; ++b, bytes += 16, pair += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i any = pairs(bytes, here, 0);
    for (size_t k = 1; k < N; ++k) any = _mm_or_si128(any, pairs(bytes, here, k));
    if (_mm_movemask_epi8(any) == 0) continue;
    for (size_t k = 0; k < N; ++k) {
      for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(pairs(bytes, here, k))); mask != 0; mask &= mask - 1) {
        if (!run.Candidate(k, pair + static_cast<size_t>(__builtin_ctz(mask)))) return false;
      }
    }
  }
  return true;
}

// 32 places a step, where the processor has them.
template <size_t N>
__attribute__((target("avx2"))) bool ScanPairsAvx2(NeedleScanRun& run, const char* bytes, size_t pair,
                                                   size_t blocks) {
  __m256i first[N], second[N];
  size_t gap[N];
  for (size_t k = 0; k < N; ++k) {
    first[k] = _mm256_set1_epi8(static_cast<char>(run.NeedleAt(k).first));
    second[k] = _mm256_set1_epi8(static_cast<char>(run.NeedleAt(k).second));
    gap[k] = run.NeedleAt(k).gap;
  }
  const auto pairs = [&](const char* at, const __m256i& here, size_t k) __attribute__((target("avx2"))) {
    return _mm256_and_si256(
        _mm256_cmpeq_epi8(here, first[k]),
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + gap[k])), second[k]));
  };
  for (size_t b = 0; b < blocks; ++b, bytes += 32, pair += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    __m256i any = pairs(bytes, here, 0);
    for (size_t k = 1; k < N; ++k) any = _mm256_or_si256(any, pairs(bytes, here, k));
    if (_mm256_testz_si256(any, any)) continue;
    for (size_t k = 0; k < N; ++k) {
      for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(pairs(bytes, here, k))); mask != 0;
           mask &= mask - 1) {
        if (!run.Candidate(k, pair + static_cast<size_t>(__builtin_ctz(mask)))) return false;
      }
    }
  }
  return true;
}

template <size_t... N>
constexpr std::array<bool (*)(NeedleScanRun&, const char*, size_t, size_t), sizeof...(N) + 1> kScanPairsSse2 = {
    nullptr, &ScanPairsSse2<N>...};
template <size_t... N>
constexpr std::array<bool (*)(NeedleScanRun&, const char*, size_t, size_t), sizeof...(N) + 1> kScanPairsAvx2 = {
    nullptr, &ScanPairsAvx2<N>...};
static_assert(NeedleScan::kMaxNeedles == 8);

#endif

std::atomic<NeedleScan::Steps> chosenSteps{NeedleScan::Steps::kFastest};

using ScanPairsFunction = bool (*)(NeedleScanRun& run, const char* bytes, size_t pair, size_t blocks);

// The scan for `count` needles (1 to 8) and the places of its step.
std::pair<ScanPairsFunction, size_t> ScanPairsFor(size_t count) {
  const NeedleScan::Steps steps = chosenSteps.load(std::memory_order_relaxed);
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (steps == NeedleScan::Steps::kFastest && avx2) return {kScanPairsAvx2<1, 2, 3, 4, 5, 6, 7, 8>[count], 32};
  if (steps != NeedleScan::Steps::kOne) return {kScanPairsSse2<1, 2, 3, 4, 5, 6, 7, 8>[count], 16};
#endif
  (void)steps;
  return {&ScanPairsPlainly, 1};
}

}  // namespace

NeedleScan::NeedleScan(std::span<const std::string_view> needles) {
  if (needles.size() > kMaxNeedles) throw std::invalid_argument("NeedleScan: too many needles");
  for (std::string_view text : needles) {
    if (text.empty()) throw std::invalid_argument("NeedleScan: an empty needle");
    const PairChoice pair = ChoosePair(text);
    needles_[count_++] = {text, pair.at, pair.gap, static_cast<unsigned char>(text[pair.at]),
                          static_cast<unsigned char>(text[pair.at + pair.gap])};
  }
}

void NeedleScan::RunWith(std::string_view text, VisitFunction visit, void* context) const {
  NeedleScanRun run(*this, text, visit, context);
  const size_t n = text.size();
  if (count_ == 0) return;
  const auto [scan, width] = ScanPairsFor(count_);
  // A step reads its places and the two bytes after them.
  const size_t blocks = n >= 2 ? (n - 2) / width : 0;
  size_t done = 0;
  if (blocks > 0) {
    if (!scan(run, text.data(), 0, blocks)) return;
    done = blocks * width;
  }
  // The last places (fewer than a step and two) with zero bytes after them, in a copy: a pair
  // found there is checked against the text itself, past whose end no needle is found.
  char tail[2 * 32 + 2] = {};
  if (n > done) std::memcpy(tail, text.data() + done, n - done);  // an empty text may have no bytes at all
  scan(run, tail, done, (n - done + width - 1) / width);
}

void NeedleScan::ChooseSteps(Steps steps) { chosenSteps.store(steps, std::memory_order_relaxed); }

bool EqualsText(std::string_view a, std::string_view b, bool ignoreCase) {
  return a.size() == b.size() && MatchesAt(a, 0, b, ignoreCase);
}

std::string TextBetweenMarkers(std::string_view text, std::string_view start, std::string_view end,
                               int startPos, bool ignoreCase) {
  int i = FindText(text, start, startPos, ignoreCase);
  if (i < 0) return {};
  i += static_cast<int>(start.size());
  const int j = FindText(text, end, i, ignoreCase);
  if (j < 0 || j - i <= 0) return {};
  return std::string(text.substr(static_cast<size_t>(i - 1), static_cast<size_t>(j - i)));
}

std::string ReplaceText(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;  // always a character start: the text's start, or just past a replaced match
  while (i < text.size()) {
    const int found =
        ignoreCase ? FindText(text, from, static_cast<int>(i) + 1, true) : FindExact(text, from, i);
    if (found < 0) break;
    const size_t at = static_cast<size_t>(found - 1);
    out.append(text.substr(i, at - i)).append(to);
    i = at + from.size();
  }
  if (i < text.size()) out.append(text.substr(i));
  return out;
}

namespace {

// Calls piece(begin, end) for every piece of `text` between separators, in
// order: the one walk that SplitText and SplitTextStarts share.
template <typename Piece>
void ForEachPiece(std::string_view text, std::string_view separator, Piece&& piece) {
  if (text.empty()) return;
  if (separator.empty()) {
    piece(size_t{0}, text.size());
    return;
  }
  size_t pos = 0;
  while (pos < text.size()) {
    int found = FindText(text, separator, static_cast<int>(pos + 1));
    if (found < 0) {
      piece(pos, text.size());
      break;
    }
    size_t at = static_cast<size_t>(found - 1);
    piece(pos, at);
    pos = at + separator.size();
  }
}

}  // namespace

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  ForEachPiece(text, separator,
               [&](size_t begin, size_t end) { pieces.emplace_back(text.substr(begin, end - begin)); });
  return pieces;
}

std::vector<size_t> SplitTextStarts(std::string_view text, std::string_view separator) {
  std::vector<size_t> starts;
  ForEachPiece(text, separator, [&](size_t begin, size_t) { starts.push_back(begin); });
  return starts;
}

std::string UserFileTextWithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = GbkCharLength(text, pos);
    if (length == 1 && text[pos] == '\r') {
      out += "\r\n";
      pos += (pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    } else if (length == 1 && text[pos] == '\n') {
      out += "\r\n";
      pos += 1;
    } else {
      // Every other character as it stands, also one whose second byte would
      // read as CR or LF on its own (as SplitText never splits inside one).
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::vector<std::string> SplitUserFileLines(std::string_view text) {
  return SplitText(UserFileTextWithCrLf(text), "\r\n");
}

std::string TrimText(std::string_view text) {
  size_t begin = 0;
  for (;;) {
    if (StartsWith(text, begin, " ")) {
      begin += 1;
    } else if (StartsWith(text, begin, kWideBlank)) {
      begin += 2;
    } else {
      break;
    }
  }
  // The end of the last character that is not a blank, found walking forward
  // so that a trail byte 0xA1 is never taken for half of a blank.
  size_t end = begin;
  for (size_t i = begin; i < text.size();) {
    size_t len = GbkCharLength(text, i);
    bool blank = text[i] == ' ' || (len == 2 && text.substr(i, 2) == kWideBlank);
    i += len;
    if (!blank) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t len = GbkCharLength(text, i);
    bool blank = text[i] == ' ' || (len == 2 && text.substr(i, 2) == kWideBlank);
    if (!blank) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

int32_t TextToInteger(std::string_view text) {
  const std::string half = ToHalfWidth(text);
  size_t i = 0;
  while (i < half.size() && (half[i] == ' ' || (half[i] >= '\t' && half[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < half.size() && (half[i] == '+' || half[i] == '-')) {
    negative = half[i] == '-';
    ++i;
  }
  uint32_t value = 0;  // unsigned, so that long digit runs wrap instead of overflowing
  for (; i < half.size() && IsDigit(half[i]); ++i) value = value * 10u + static_cast<uint32_t>(half[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

std::string NumberToText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.13g", value);
  std::string text = buffer;
  // The exponent always carries at least three digits (e+014, e-005).
  size_t e = text.find('e');
  if (e != std::string::npos && e + 2 < text.size()) {
    size_t digits = text.size() - (e + 2);
    if (digits < 3) text.insert(e + 2, 3 - digits, '0');
  }
  return text;
}

std::string BoolToText(bool value) { return value ? "真"_gbk : "假"_gbk; }

std::string DateTimeToText(const DateTime& v) {
  std::string text = std::to_string(v.year) + std::string(kYear) + std::to_string(v.month) +
                     std::string(kMonth) + std::to_string(v.day) + std::string(kDay);
  if (v.second != 0) {
    text += std::to_string(v.hour) + std::string(kHour) + std::to_string(v.minute) + std::string(kMinute) +
            std::to_string(v.second) + std::string(kSecond);
  } else if (v.minute != 0) {
    text += std::to_string(v.hour) + std::string(kHour) + std::to_string(v.minute) + std::string(kMinute);
  } else if (v.hour != 0) {
    text += std::to_string(v.hour) + std::string(kHour);
  }
  return text;
}

namespace {

// The form nearly every trace time has, "2016-08-01 10:00:00" (any separator
// in place of "-" and ":", a blank or a separator after the day), read by
// where its digits stand: what the part-by-part reading gives for it.
std::optional<DateTime> ParseFullNumericDateTime(std::string_view t) {
  const auto two = [t](size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  for (size_t at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (!IsDigit(t[at])) return std::nullopt;
  }
  for (size_t at : {4, 7, 13, 16}) {
    if (!IsSeparator(t[at])) return std::nullopt;
  }
  if (t[10] != ' ' && !IsSeparator(t[10])) return std::nullopt;
  const DateTime value{two(0) * 100 + two(2), two(5), two(8), two(11), two(14), two(17)};
  if (!IsValidDateTime(value)) return std::nullopt;
  return value;
}

// Any form, part by part. Kept apart from the full numeric form's reading, the
// common road, which a row takes with its code out of the caches.
[[gnu::noinline]] std::optional<DateTime> ParseDateTimeByParts(std::string_view text) {
  static const std::string_view kMarkers[] = {kYear, kMonth, kDay, kHour, kMinute, kSecond};
  int parts[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  size_t pos = 0;
  for (int part = 0; part < 6; ++part) {
    const size_t maxDigits = part == 0 ? 4 : 2;
    size_t digits = 0;
    int value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
      if (++digits > maxDigits) return std::nullopt;
      value = value * 10 + (text[pos] - '0');
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    parts[part] = value;
    count = part + 1;
    if (pos == text.size()) break;

    bool needMore = false;  // a separator must be followed by the next part
    // The markers are two-byte characters: most times read have "-" or ":" here, and no marker.
    if (static_cast<unsigned char>(text[pos]) >= 0x80 && StartsWith(text, pos, kMarkers[part])) {
      pos += 2;
      if (part == 2 && StartsWith(text, pos, " ")) pos += 1;
    } else if (part == 2 && text[pos] == ' ') {
      pos += 1;
    } else if (part < 5 && IsSeparator(text[pos])) {
      pos += 1;
      needMore = true;
    } else {
      return std::nullopt;
    }
    if (part == 5 || pos == text.size()) {
      if (pos != text.size() || needMore) return std::nullopt;
      break;
    }
  }
  if (count < 3) return std::nullopt;
  DateTime value{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
  if (!IsValidDateTime(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<DateTime> ParseDateTime(std::string_view text) {
  if (text.size() == 19) {
    if (auto value = ParseFullNumericDateTime(text)) return value;
  }
  return ParseDateTimeByParts(text);
}

DateTime TextToDateTime(std::string_view text) { return ParseDateTime(text).value_or(kEmptyDateTime); }

}  // namespace zentrova
