// The program's text rules on GBK byte strings: search at character starts,
// replace, split, trim, and the conversions between texts and numbers,
// booleans and date-times. A byte of 0x80 or more begins a two-byte character;
// no search ever matches from the second byte of such a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_time.h"

namespace zentrova {

// 1-based byte position of the first match of `needle` in `text`, or -1.
// The search begins at byte `start` (below 1 means the first byte; past the
// last byte finds nothing) and tries a match only at character starts counted
// from there. `ignoreCase` folds ASCII letters only. An empty needle gives 1
// when any text remains from `start`, else -1.
int FindText(std::string_view text, std::string_view needle, int start = 1, bool ignoreCase = false);

// Every place where one of a few needles stands, found in one pass over the
// text, for a long text searched for several words at once (a relay's reply):
// the places are those FindText gives (character starts counted from the
// text's start, exact bytes), each reported once. `visit(k, at)` gets the
// needle's index and the 0-based place; the places of one needle come in
// order, those of different needles in no set order; the search ends when
// `visit` returns false. Up to kMaxNeedles needles, none empty; the needles'
// bytes must outlive the scan.
class NeedleScan {
 public:
  static constexpr size_t kMaxNeedles = 8;
  explicit NeedleScan(std::initializer_list<std::string_view> needles)
      : NeedleScan(std::span<const std::string_view>(needles.begin(), needles.size())) {}
  explicit NeedleScan(std::span<const std::string_view> needles);

  // How many places the search tries at a time: the fastest way the
  // processor has (the default), 16 places, or one place. Every choice finds
  // the same places; the choice is there so that each can be tested.
  enum class Steps { kFastest, kSixteen, kOne };
  static void ChooseSteps(Steps steps);

  template <class Visit>
  void Run(std::string_view text, Visit&& visit) const {
    RunWith(text, [](void* context, size_t k, size_t at) { return (*static_cast<Visit*>(context))(k, at); },
            &visit);
  }

 private:
  friend class NeedleScanRun;
  // Each needle is looked for by two of its bytes at most two apart: the
  // distinctive byte of two neighbouring characters (see the .cpp).
  struct Needle {
    std::string_view text;
    size_t at = 0;   // where the first of the two bytes stands in the needle
    size_t gap = 0;  // how far the second stands from the first (0 to 2)
    unsigned char first = 0, second = 0;
  };
  using VisitFunction = bool (*)(void* context, size_t k, size_t at);
  void RunWith(std::string_view text, VisitFunction visit, void* context) const;

  Needle needles_[kMaxNeedles];
  size_t count_ = 0;
};

// Whether the two texts are the same, with ASCII letters compared without
// case when `ignoreCase`; the bytes of two-byte characters always compare exactly.
bool EqualsText(std::string_view a, std::string_view b, bool ignoreCase);

// The text between the first `start` at or after `startPos` (from 1; below 1
// means the beginning) and the next `end` after it, markers taken exactly as
// given; empty when either is missing or nothing lies between them.
std::string TextBetweenMarkers(std::string_view text, std::string_view start, std::string_view end,
                               int startPos = 0, bool ignoreCase = false);

// Every match of `from` (at character starts, left to right, never
// overlapping; ASCII letters folded when `ignoreCase`) replaced by `to`. An
// empty `from` leaves the text as it is.
std::string ReplaceText(std::string_view text, std::string_view from, std::string_view to,
                        bool ignoreCase = false);

// Pieces between separators (CR LF for lines). An empty text gives no piece;
// empty leading and inner pieces stay; a final separator adds no empty piece.
// An empty separator gives the whole text as its one piece.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);
// Where each of those pieces begins in `text` (a byte offset), cut as
// SplitText cuts them.
std::vector<size_t> SplitTextStarts(std::string_view text, std::string_view separator);

// A text file the user chose (numbers to import), with its line ends made the
// program's own: CR LF, a lone LF and a lone CR each become CR LF, since files
// written on other systems end their lines in LF or CR alone; nothing else
// changes. The boxes and the program's own files keep CR LF as they are.
std::string UserFileTextWithCrLf(std::string_view text);
// The lines of such a file: SplitText of the text above at CR LF (an empty
// text gives no line, empty leading and inner lines stay, a final line end
// adds no empty line).
std::vector<std::string> SplitUserFileLines(std::string_view text);

// Removes blanks (0x20) and double-byte blanks (0xA1 0xA1) at both ends.
std::string TrimText(std::string_view text);
// Removes both kinds of blank everywhere in the text.
std::string RemoveBlanks(std::string_view text);

// Full-width ASCII forms (0xA3 0xA1..0xFE) and the full-width blank as their
// single-byte forms; other characters unchanged.
std::string ToHalfWidth(std::string_view text);
// Full-width forms made half-width first; leading white space skipped; an
// optional sign and the decimal digits up to the first other character,
// wrapping to a signed 32-bit number. No leading digits gives 0 ("12h" is 12).
int32_t TextToInteger(std::string_view text);

// "%.13g" with a three-digit exponent: 12.5, 1234567890123, 1.234567890123e+014.
std::string NumberToText(double value);
// "真" or "假" (GBK bytes).
std::string BoolToText(bool value);
// 2016年8月6日9时5分3秒, numbers without leading zeros, shortened where the
// trailing parts are 0 (2016年8月6日9时5分, 2016年8月6日9时, 2016年8月6日).
std::string DateTimeToText(const DateTime& value);

// Year of up to four digits, month and day, then optionally hour, minute and
// second, each part ended by "-", ".", "/" or ":" or by 年, 月, 日, 时, 分; a
// blank only after the day; a final 秒 allowed. nullopt when the text is
// malformed or out of range.
std::optional<DateTime> ParseDateTime(std::string_view text);
// As ParseDateTime, with 100-01-01 00:00:00 for a text that does not read.
DateTime TextToDateTime(std::string_view text);

}  // namespace zentrova
