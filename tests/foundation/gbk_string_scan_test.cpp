// FindGbkStringStop looks at 16 bytes at a time and works out from masks which bytes start
// characters. It, and its own form for the last bytes, must give the place a walk of one character
// at a time gives, above all around the blocks' edges, after runs of two-byte characters and at the
// end of the text.
#include "foundation/gbk_string_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/gbk.h"

namespace zentrova {
namespace {

struct Form {
  const char* name;
  size_t (*find)(std::string_view text, size_t from);
};
const Form kForms[] = {
    {"blocks", [](std::string_view text, size_t from) { return FindGbkStringStop(text, from); }},
    {"bytes", [](std::string_view text, size_t from) { return gbk_scan_detail::ScanPlainly(text.data(), text.size(), from); }},
};
constexpr char kStopBytes[] = {'"', '\\', '\r', '\n'};

// The walk the scan replaces: a character at a time, as GbkCharLength measures it.
size_t WalkedStop(std::string_view text, size_t from) {
  for (size_t pos = from; pos < text.size(); pos += GbkCharLength(text, pos)) {
    const char c = text[pos];
    if (c == '"' || c == '\\' || c == '\r' || c == '\n') return pos;
  }
  return text.size();
}

// Checks both forms from every place in `starts` that is no further than the text's end. The text is
// read from a block of exactly its size (so that the address sanitizer sees a read past its end)
// and again as the first part of a longer one whose bytes after it are quotes (a place found past
// its end shows up as a wrong answer).
void ExpectSameStops(const std::string& text, std::initializer_list<size_t> starts) {
  const std::vector<char> exact(text.begin(), text.end());
  std::string longer = text + std::string(40, '"');
  const std::string_view views[] = {std::string_view(exact.data(), exact.size()),
                                    std::string_view(longer.data(), text.size())};
  for (size_t from : starts) {
    if (from > text.size()) continue;
    const size_t expected = WalkedStop(text, from);
    for (std::string_view view : views) {
      for (const Form& form : kForms) {
        ASSERT_EQ(form.find(view, from), expected)
            << form.name << ", from " << from << ", text of " << text.size()
            << " bytes: " << ::testing::PrintToString(text);
      }
    }
  }
}

// A byte of 0x80 or more, now and then 0x80 or 0xFF, which GbkCharLength takes as lead bytes too.
char HighByte(std::mt19937& random) {
  const unsigned pick = random() % 16;
  if (pick == 0) return static_cast<char>(0x80);
  if (pick == 1) return static_cast<char>(0xFF);
  return static_cast<char>(0x81 + random() % 0x7E);
}

// A byte below 0x80 that stops nothing: letters, digits and the "@" and "|" that GBK also has as second bytes.
char PlainByte(std::mt19937& random) {
  static constexpr std::string_view kPlain = "aZ09 @|:,{}[]-";
  return kPlain[random() % kPlain.size()];
}

// Bytes mostly of two-byte characters, as station texts are, with some of every other kind.
char AnyByte(std::mt19937& random) {
  const unsigned pick = random() % 20;
  if (pick < 12) return HighByte(random);
  if (pick < 18) return PlainByte(random);
  return kStopBytes[random() % 4];
}

// A stop byte at every place up to past the second 32-byte block, right after a run of 0 to 5
// high bytes that follows a byte below 0x80 or starts the text: after an odd run it is a second
// byte and ends nothing. What stands before the run is of any kind; after the stop come nothing,
// a lone lead byte (the text ends inside a character), or more bytes.
TEST(GbkStringScan, StopAfterEveryRunAtEveryPlace) {
  std::mt19937 random(20260101);
  const std::string tails[] = {"", "\xD6", "ab", "\xD6\xD0\"", "\xD6\""};
  for (size_t at = 0; at <= 70; ++at) {
    for (size_t run = 0; run <= std::min<size_t>(at, 5); ++run) {
      for (char stop : kStopBytes) {
        for (const std::string& tail : tails) {
          for (int prefixKind = 0; prefixKind < 3; ++prefixKind) {
            std::string text;
            for (size_t k = 0; k + run < at; ++k) {
              // A prefix of plain bytes, of high bytes (then the run is all that comes before the
              // stop), or of any bytes but stops.
              text.push_back(prefixKind == 0 ? PlainByte(random)
                             : prefixKind == 1 ? HighByte(random)
                             : random() % 2 ? HighByte(random) : PlainByte(random));
            }
            if (prefixKind != 1 && run < at) text.back() = PlainByte(random);
            for (size_t k = 0; k < run; ++k) text.push_back(HighByte(random));
            text.push_back(stop);
            text += tail;
            ASSERT_NO_FATAL_FAILURE(ExpectSameStops(text, {0, 1, 2, at - run, at, at + 1}));
          }
        }
      }
    }
  }
}

// High bytes alone, after nothing or after one plain byte, end a block on a lead byte or on a
// second byte, and the text on either.
TEST(GbkStringScan, RunsOfHighBytesWithoutStops) {
  std::mt19937 random(7);
  for (size_t length = 0; length <= 100; ++length) {
    for (const std::string start : {"", "a"}) {
      std::string text = start;
      for (size_t k = 0; k < length; ++k) text.push_back(HighByte(random));
      ASSERT_NO_FATAL_FAILURE(ExpectSameStops(text, {0, 1, 2, 15, 16, 17, 31, 32, 33}));
      // A quote as the last byte: the closing quote after an even run, a second byte after an odd one.
      ASSERT_NO_FATAL_FAILURE(ExpectSameStops(text + "\"", {0, 1, 2, 15, 16, 17, 31, 32, 33}));
    }
  }
}

// Texts of every kind and many lengths, from every place.
TEST(GbkStringScan, GeneratedTexts) {
  std::mt19937 random(424242);
  for (int round = 0; round < 20000; ++round) {
    const size_t length = random() % 100;
    std::string text;
    // Some texts with few stops, so that long stretches pass through whole blocks.
    const bool sparse = round % 2 == 0;
    for (size_t k = 0; k < length; ++k) {
      const char byte = AnyByte(random);
      const bool isStop = byte == '"' || byte == '\\' || byte == '\r' || byte == '\n';
      text.push_back(sparse && isStop && random() % 8 != 0 ? HighByte(random) : byte);
    }
    const size_t from = length == 0 ? 0 : random() % (length + 1);
    ASSERT_NO_FATAL_FAILURE(ExpectSameStops(text, {0, 1, from}));
  }
}

}  // namespace
}  // namespace zentrova
