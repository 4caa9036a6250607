// UnescapeUnicodeText reads a reply in one pass. It must give, byte for byte,
// what the way it was first written gives: the three replacements made on
// whole copies of the text, the script string read into a list of characters,
// the escapes decoded from that list, and the markers turned back in two more
// copies. That way is kept here as the reference, and both are run over the
// fuzz corpus, hand-made cases and generated texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/codec.h"
#include "foundation/gbk.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

namespace reference {

constexpr std::string_view kLineMarker = "{$}";
constexpr std::string_view kQuoteMarker = "\xA1\xAF";

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct ScriptChar {
  char16_t unit = 0;
  uint8_t rawLength = 0;  // 0 for a decoded unit
  char raw[2] = {0, 0};

  char16_t Value() const {
    if (rawLength == 0) return unit;
    if (rawLength == 1 && static_cast<unsigned char>(raw[0]) < 0x80) return static_cast<char16_t>(raw[0]);
    return 0xFFFF;
  }
};

ScriptChar Decoded(char16_t unit) {
  ScriptChar c;
  c.unit = unit;
  return c;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

std::optional<std::vector<ScriptChar>> StringStep(std::string_view t) {
  std::vector<ScriptChar> out;
  auto rawAt = [&t](size_t i) {
    ScriptChar c;
    c.rawLength = static_cast<uint8_t>(GbkCharLength(t, i));
    c.raw[0] = t[i];
    if (c.rawLength == 2) c.raw[1] = t[i + 1];
    return c;
  };
  for (size_t i = 0; i < t.size();) {
    const char c = t[i];
    if (c == '\n' || c == '\r') return std::nullopt;
    if (c != '\\') {
      ScriptChar raw = rawAt(i);
      out.push_back(raw);
      i += raw.rawLength;
      continue;
    }
    if (i + 1 >= t.size()) return std::nullopt;
    const char e = t[i + 1];
    switch (e) {
      case 'b': out.push_back(Decoded(0x08)); i += 2; continue;
      case 't': out.push_back(Decoded(0x09)); i += 2; continue;
      case 'n': out.push_back(Decoded(0x0A)); i += 2; continue;
      case 'f': out.push_back(Decoded(0x0C)); i += 2; continue;
      case 'r': out.push_back(Decoded(0x0D)); i += 2; continue;
      case '\n':
      case '\r': return std::nullopt;
      default: break;
    }
    if (e == 'x' && i + 3 < t.size() && HexValue(t[i + 2]) >= 0 && HexValue(t[i + 3]) >= 0) {
      out.push_back(Decoded(static_cast<char16_t>(HexValue(t[i + 2]) * 16 + HexValue(t[i + 3]))));
      i += 4;
      continue;
    }
    if (IsOctal(e)) {
      int value = e - '0';
      size_t j = i + 2;
      for (int more = 0; more < 2 && j < t.size() && IsOctal(t[j]) && value * 8 + (t[j] - '0') <= 255; ++more) {
        value = value * 8 + (t[j] - '0');
        ++j;
      }
      out.push_back(Decoded(static_cast<char16_t>(value)));
      i = j;
      continue;
    }
    ScriptChar raw = rawAt(i + 1);
    out.push_back(raw);
    i += 1 + raw.rawLength;
  }
  return out;
}

int HexAt(const std::vector<ScriptChar>& s, size_t i) {
  char16_t v = s[i].Value();
  return v < 0x80 ? HexValue(static_cast<unsigned char>(v)) : -1;
}

std::string UnescapeStep(const std::vector<ScriptChar>& s) {
  std::string out;
  std::u16string pending;
  auto flush = [&]() {
    if (!pending.empty()) {
      out += Utf16ToGbk(pending);
      pending.clear();
    }
  };
  for (size_t i = 0; i < s.size();) {
    char16_t unit = 0;
    size_t used = 1;
    bool decoded = false;
    if (s[i].Value() == '%') {
      if (i + 5 < s.size() && s[i + 1].Value() == 'u' && HexAt(s, i + 2) >= 0 && HexAt(s, i + 3) >= 0 &&
          HexAt(s, i + 4) >= 0 && HexAt(s, i + 5) >= 0) {
        unit = static_cast<char16_t>(HexAt(s, i + 2) << 12 | HexAt(s, i + 3) << 8 | HexAt(s, i + 4) << 4 |
                                     HexAt(s, i + 5));
        used = 6;
        decoded = true;
      } else if (i + 2 < s.size() && HexAt(s, i + 1) >= 0 && HexAt(s, i + 2) >= 0) {
        unit = static_cast<char16_t>(HexAt(s, i + 1) << 4 | HexAt(s, i + 2));
        used = 3;
        decoded = true;
      }
    }
    if (!decoded && s[i].rawLength == 0) {
      unit = s[i].unit;
      decoded = true;
    }
    if (decoded) {
      if (unit == 0) break;
      pending.push_back(unit);
    } else {
      flush();
      out.append(s[i].raw, s[i].rawLength);
    }
    i += used;
  }
  flush();
  return out;
}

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

// The road once taken for texts without backslashes and line breaks.
std::string UnescapePlainText(std::string_view t) {
  std::string out;
  std::u16string pending;
  auto flush = [&]() {
    if (!pending.empty()) {
      out += Utf16ToGbk(pending);
      pending.clear();
    }
  };
  const size_t n = t.size();
  size_t i = 0;
  while (i < n) {
    const size_t runStart = i;
    char16_t unit = 0;
    size_t used = 0;
    bool decoded = false;
    while (i < n) {
      const auto c = static_cast<unsigned char>(t[i]);
      if (c == '%' && PercentUnitAt(t, i, unit, used)) {
        decoded = true;
        break;
      }
      i += (c >= 0x80 && i + 1 < n) ? 2 : 1;
    }
    if (i > runStart) {
      flush();
      out.append(t.substr(runStart, i - runStart));
    }
    if (!decoded) break;
    if (unit == 0) break;
    pending.push_back(unit);
    i += used;
  }
  flush();
  return out;
}

std::string UnescapeUnicodeText(std::string_view text) {
  std::string t = ReplaceText(text.substr(0, text.find('\0')), "\r\n", kLineMarker);
  if (!t.empty() && t[0] == '\r') t.erase(0, 1);
  t = ReplaceText(t, "\\u", "%u");
  t = ReplaceText(t, "'", kQuoteMarker);

  std::string r;
  if (t.find_first_of("\\\r\n") == std::string::npos) r = UnescapePlainText(t);
  else if (auto chars = StringStep(t)) r = UnescapeStep(*chars);
  if (r.empty()) r = DecodePercentU(t);

  r = ReplaceText(r, kQuoteMarker, "'");
  return ReplaceText(r, kLineMarker, "\r\n");
}

}  // namespace reference

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

::testing::AssertionResult SameAsReference(std::string_view text) {
  const std::string ours = UnescapeUnicodeText(text);
  const std::string expected = reference::UnescapeUnicodeText(text);
  if (ours == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "text " << Hex(text) << "gives " << Hex(ours) << "instead of "
                                       << Hex(expected);
}

TEST(UnescapeOnePass, GivesWhatTheReferenceGivesOnHandMadeCases) {
  const std::string cases[] = {
      "",
      "plain ascii",
      "\\u5df2\\u7b7e\\u6536",
      "\\u4E2D\\u4e2d",
      // Surrogate pairs, whole, split, reversed, lone, and at the end.
      "\\ud83d\\ude00",
      "\\ud83d x \\ude00",
      "\\ude00\\ud83d",
      "a\\ud83d",
      "\\ud83d",
      "%uD83D%uDE00",
      "\\ud83d%uDE00\\u4e2d",
      // "\u" cut off or with bad digits, at the end and inside.
      "\\u",
      "ab\\u",
      "\\u4",
      "\\u4e",
      "\\u4e2",
      "\\u4e2g",
      "\\uzzzz",
      "x\\u\\u4e2d",
      "\\\\u4e2d",
      "\\\\\\u4e2d",
      "\\\\\\\\u4e2d",
      "%\\u4e2d",
      "%%u4e2d",
      "%u",
      "%u4e2",
      "%4",
      "%4g",
      "%",
      "100% sure %u12 %zz",
      // Bad escapes: a final backslash, escaped line breaks, lone CR and LF.
      "\\",
      "ab\\",
      "\\u4e2d\\",
      "a\\\nb",
      "a\\\rb",
      "a\\\r\nb",
      "a\nb",
      "a\rb",
      "\rab",
      "\r\nab",
      "\r\r\nab",
      "\r",
      "\n",
      "a\r\n",
      "\\x",
      "\\x4",
      "\\x4g",
      "\\x41\\x6a",
      "\\x25u4e2d",
      "\\x254e",
      "%\\x754e2d",
      "%\\x34\\x31",
      "\\045\\x34\\x31",
      "\\101\\60\\7\\400\\0",
      "ab\\0cd",
      "\\0abc",
      "%00abc",
      "%u0000abc",
      "\\x00\nabc",
      "ab%00\n",
      "\\q\\8\\v\\/\\\"",
      // Markers: in the reply, made by escapes, split by escapes.
      "a{$}b",
      "{{$}}",
      "{${$}}",
      "%7B$}",
      "{\\x24}",
      "{$%7D",
      "\\{$}",
      "{\\$}",
      "{\r\n",
      "{$\r\n}",
      "'\n{$}",
      "it's",
      "it\\'s",
      "\\''",
      "a\xA1\xAF" "b",
      "%u2019",
      "\\u2019'",
      "{$",
      "{",
      // Two-byte characters: a backslash or quote as second byte, a lead byte at the end.
      "\x95\x5Cu4e2d",
      "\x95'",
      "\x81\r\n",
      "\x81\\\\u",
      "\\\xD6\xD0",
      "\\\xD6",
      "\xD6",
      "ab\xD6",
      "\xD6\xD0%u4e2d\xD6\xD0",
      "\xA1\xAF\xA1",
      "\x81{$}",
      // The euro sign is the single GBK byte 0x80: the reading pairs it with the byte after it, so a
      // marker right after it is no marker, and a two-byte character after it is read out of step.
      "\\u20ac\r\n",
      "\\u20ac'",
      "\\u20ac{$}",
      "%u20AC\r\nx",
      "\\u20ac\\u20ac'",
      "\\u20ac\\u4e2d'",
      "\\u20ac\\u4e2d{$}",
      "\\u20ac\xD6\xD0'",
      "\\u20ac\x81{$}",
      "\\u20ac\x81\x7B$}",
      "\\u20ac\\u2019'",
      "\\u20ac\\u007b$}",
      "\\u20ac{\\u0024}",
      "\\u20ac\\\\'",
      "\\u20aca'",
      "\\u20ac\xA1\xAF'",
      "\\u20ac\xA1\xA1\xAF",   // out of step, the last two bytes make the quote marker
      "\\u20ac\\u3000\xAF",
      "{\\u20ac$}",
      "\\u20ac",
      "a\n\\u20ac'",
      // Zero bytes end the text.
      std::string("ab\0\\u4e2d", 9),
      std::string("\0abc", 4),
      // A relay reply.
      "{\"Success\":true,\"State\":\"3\",\"Traces\":[{\"AcceptTime\":\"2024-01-02 03:04:05\","
      "\"AcceptStation\":\"\\u3010\\u5317\\u4eac\\u3011\\u5df2\\u7b7e\\u6536\\\"quoted\\\"\"}]}",
      "{\r\n\"Success\":\"1\",\r\n\"Traces\":[\r\n{\"AcceptStation\":\"a\\r\\nb\\/c\"}\r\n]\r\n}",
  };
  for (const std::string& text : cases) EXPECT_TRUE(SameAsReference(text));
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> texts;
  const char* source = std::getenv("ZENTROVA_SOURCE_DIR");
  if (!source) return texts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(source) /
                                                                           "tests" / "fuzz" / "corpus")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return texts;
}

TEST(UnescapeOnePass, GivesWhatTheReferenceGivesOnTheFuzzCorpus) {
  const std::vector<std::string> texts = CorpusFiles();
  ASSERT_FALSE(texts.empty()) << "no fuzz corpus under ZENTROVA_SOURCE_DIR/tests/fuzz/corpus";
  for (const std::string& text : texts) {
    ASSERT_TRUE(SameAsReference(text)) << "whole file";
    // Every start and end of the first few hundred bytes, so that each piece is met at an edge too.
    const size_t edge = std::min<size_t>(text.size(), 300);
    for (size_t k = 0; k <= edge; ++k) {
      ASSERT_TRUE(SameAsReference(std::string_view(text).substr(0, k))) << "head " << k;
      ASSERT_TRUE(SameAsReference(std::string_view(text).substr(text.size() - k))) << "tail " << k;
    }
  }
}

TEST(UnescapeOnePass, GivesWhatTheReferenceGivesOnGeneratedTexts) {
  // Pieces that start, end or break the forms the reading knows.
  const std::string pieces[] = {"\\",  "\\u", "u",    "%",  "%u", "4",  "e",  "2d", "D83D", "DE00", "0",
                                "7",   "x",   "\\x",  "\r", "\n", "'",  "{",  "$",  "}",    "{$}",  "\xA1\xAF",
                                "\xA1", "\xD6\xD0", "\x95", "\x81", " ", "a",  "/",  "\"",   "b",    "n",
                                "3",   "\\0", "00",   "25", "7B", "F",  "\x5C\x5C",
                                // The euro sign's GBK form is the single byte 0x80, which the reading
                                // pairs with whatever byte follows it.
                                "\\u20ac", "%u20AC", "\\u20AC"};
  uint32_t seed = 20240601;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 60000; ++round) {
    std::string text;
    const size_t count = next() % 12;
    for (size_t i = 0; i < count; ++i) text += pieces[next() % std::size(pieces)];
    ASSERT_TRUE(SameAsReference(text)) << "round " << round;
  }
}

// The reading copies plain bytes a block at a time and stops at the first that
// is not plain: every byte value at every place of a plain run longer than a
// block, between escapes and at the end of the text.
TEST(UnescapeOnePass, GivesWhatTheReferenceGivesForEveryByteAtEveryPlaceOfAPlainRun) {
  const std::string run = "abcdefghijklmnopqrstuvwxyz0123456789{$}";
  for (int value = 1; value < 256; ++value) {
    // Each place of a block and a few of the next.
    for (size_t place = 0; place < 20; ++place) {
      std::string changed = run;
      changed[place] = static_cast<char>(value);
      for (const std::string& text : {"\\u4e2d" + changed + "\\u6587x", "%u4E2D" + changed}) {
        ASSERT_TRUE(SameAsReference(text)) << "byte " << value << " at " << place;
      }
    }
  }
}

// A "{" in a plain run is copied with the run unless what follows it may make a "{$}": every byte
// after a "{" at every place of a block, and "{" before escapes that give "$".
TEST(UnescapeOnePass, GivesWhatTheReferenceGivesForEveryByteAfterABraceInAPlainRun) {
  const std::string run = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int value = 1; value < 256; ++value) {
    for (size_t place = 0; place + 1 < 20; ++place) {
      std::string changed = run;
      changed[place] = '{';
      changed[place + 1] = static_cast<char>(value);
      for (const std::string& text : {"\\u4e2d" + changed + "\\u6587x", changed, changed.substr(0, place + 2)}) {
        ASSERT_TRUE(SameAsReference(text)) << "byte " << value << " after a brace at " << place;
      }
    }
  }
  const std::string tails[] = {"\\u0024}", "%24}", "\\x24}", "\\44}", "\\$}", "$}", "{$}", "\\u0024", "}"};
  for (const std::string& tail : tails) {
    for (const std::string& head : {std::string("\\u4e2d"), std::string(20, 'a'), std::string(15, 'a')}) {
      ASSERT_TRUE(SameAsReference(head + "{" + tail + "b")) << head << "{" << tail;
      ASSERT_TRUE(SameAsReference(head + "{" + tail)) << head << "{" << tail;
    }
  }
}

// Texts shaped like replies, long ones among them: runs of plain bytes and runs
// of escapes of every kind of unit, with the pieces that break them in between.
TEST(UnescapeOnePass, GivesWhatTheReferenceGivesOnGeneratedReplies) {
  uint64_t state = 0x5EED2026;
  auto next = [&state](uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  const std::string plainBytes = "abcXYZ019 :,\"[]{}$-/";
  // Pieces that are neither plain bytes nor a "\uXXXX" escape.
  const std::string breaks[] = {"\r\n", "'", "\\\"", "\\/", "\\\\", "\\n", "\\x41", "\\101", "\\u",
                                "%", "%4", "%41", "%u4e2", "\\u4eZd", "\xD6\xD0", "\xA1\xAF", "\x81",
                                "{$}", "{", "{$", "\\{", "\r", "\n", std::string("\0", 1), "%00", "\\0"};
  auto unit = [&]() -> uint32_t {
    switch (next(10)) {
      case 0: return 0x20 + static_cast<uint32_t>(next(0x60));  // one byte, "{", "$", "}", "'", "%", "\" among them
      case 1: return next(2) == 0 ? 0x2019 : 0x20AC;  // the quote marker's character, the one-byte euro sign
      case 2: return 0xD800 + static_cast<uint32_t>(next(0x800));  // a surrogate, lone or in a pair
      case 3: return static_cast<uint32_t>(next(0x10000));     // anything, zero and characters GBK lacks among them
      case 4: return 0x80 + static_cast<uint32_t>(next(0x80));
      default: return 0x4E00 + static_cast<uint32_t>(next(0x51A6));  // a two-byte character
    }
  };
  for (int round = 0; round < 700; ++round) {
    std::string text;
    // Most texts a reply's length; a few longer than any buffer kept for one.
    const size_t length = round % 50 == 0 ? 4000 + next(2000) : next(700);
    while (text.size() < length) {
      switch (next(8)) {
        case 0:
        case 1:
        case 2: {
          const size_t count = 1 + next(40);
          for (size_t i = 0; i < count; ++i) text += plainBytes[next(plainBytes.size())];
          break;
        }
        case 3:
        case 4:
        case 5: {
          const size_t count = 1 + next(30);
          for (size_t i = 0; i < count; ++i) {
            char escape[8];
            std::snprintf(escape, sizeof escape, next(4) == 0 ? "%%u%04X" : "\\u%04x", unit());
            text += escape;
          }
          break;
        }
        default:
          // Rarely a piece that makes the text no string at all.
          const std::string& piece = breaks[next(std::size(breaks))];
          if ((piece == "\r" || piece == "\n" || piece[0] == '\0') && next(20) != 0) break;
          text += piece;
      }
    }
    ASSERT_TRUE(SameAsReference(text)) << "round " << round;
    // Its head cut at a few places, so that texts end inside each kind of run.
    for (int cut = 0; cut < 2 && !text.empty(); ++cut) {
      const size_t at = next(text.size());
      ASSERT_TRUE(SameAsReference(std::string_view(text).substr(0, at))) << "round " << round << " cut at " << at;
    }
  }
}

// Written into a caller's buffer, the text is the reference's: in the buffer when it fits there with room
// for a block more, else in the spill string, and either way when the text is no script string.
TEST(UnescapeUnicodeTextInto, GivesUnescapeUnicodeTextsTextInTheBufferOrTheSpill) {
  std::vector<std::string> texts = CorpusFiles();
  ASSERT_FALSE(texts.empty()) << "no fuzz corpus under ZENTROVA_SOURCE_DIR/tests/fuzz/corpus";
  texts.push_back("a\\u4e2d\\u6587'b\\r\\n{$}c\r\nd");
  texts.push_back("a\\");  // a final backslash: no script string
  texts.push_back("a\\u4e2d\\");
  texts.push_back("a\\u20ac'b\\u20ac\r\n\\u20ac{$}c");  // the euro sign's single byte pairs with what follows
  texts.push_back(std::string("x\\u4e2d\0y\\u6587", 15));  // read up to its zero byte
  std::vector<char> buffer(9000);
  for (const std::string& text : texts) {
    const std::string expected = reference::UnescapeUnicodeText(text);
    const size_t sizes[] = {0, text.size(), text.size() + 15, text.size() + 16, buffer.size()};
    for (size_t size : sizes) {
      if (size > buffer.size()) continue;
      std::string spill;
      const std::string_view got = UnescapeUnicodeTextInto(text, std::span<char>(buffer.data(), size), spill);
      ASSERT_EQ(got, expected) << "text " << Hex(text) << "buffer of " << size;
      const bool inBuffer = !got.empty() && got.data() >= buffer.data() && got.data() < buffer.data() + size;
      const bool inSpill = got.data() == spill.data() && got.size() == spill.size();
      EXPECT_TRUE(inBuffer || inSpill || got.empty()) << "text " << Hex(text) << "buffer of " << size;
    }
  }
}

}  // namespace
}  // namespace zentrova
