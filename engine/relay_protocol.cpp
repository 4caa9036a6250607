#include "engine/relay_protocol.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <type_traits>

#include "foundation/codec.h"
#include "foundation/gbk.h"
#include "foundation/gbk_literal.h"
#include "foundation/gbk_string_scan.h"
#include "foundation/json_object.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

constexpr std::string_view kSearchHead = "{\"action\":\"search\",\"code\":\"";
constexpr std::string_view kPushHead = "{\"action\":\"push\",\"code\":\"";
constexpr std::string_view kPushManyHead = "{\"action\":\"pushmany\",\"code\":\"";

constexpr GbkText kAlreadyPushedMarker = GbkTextOf<"已推送">;
constexpr std::string_view kTracesFalse = "Traces\":false";

constexpr GbkText kPhotoQuoted = GbkTextOf<"\"运单资料&签收图\"">;
constexpr GbkText kPhoto = GbkTextOf<"运单资料&签收图">;
constexpr GbkText kLeftBracket = GbkTextOf<"【">;
constexpr GbkText kRightBracket = GbkTextOf<"】">;
constexpr GbkText kLeftBracketQuote = GbkTextOf<"【\"">;
constexpr GbkText kQuoteRightBracket = GbkTextOf<"\"】">;

bool Contains(std::string_view text, std::string_view word) { return FindText(text, word) >= 0; }

}  // namespace

namespace {

// Whether the text holds any of the quotes FixUpReplyQuotes drops. Most replies hold none of the
// three: one pass over the text tells, rather than a search for each.
bool HasQuotesToFix(std::string_view text) {
  static const NeedleScan kQuoted{kPhotoQuoted, kLeftBracketQuote, kQuoteRightBracket};
  bool any = false;
  kQuoted.Run(text, [&any](size_t, size_t) { return !(any = true); });
  return any;
}

}  // namespace

// Quotes that the relay writes around a few words and that would end a JSON string early.
std::string FixUpReplyQuotes(std::string text) {
  if (!HasQuotesToFix(text)) return text;
  const auto replace = [&text](std::string_view from, std::string_view to) {
    if (Contains(text, from)) text = ReplaceText(text, from, to);  // most replies have none: no copy
  };
  replace(kPhotoQuoted, kPhoto);
  replace(kLeftBracketQuote, kLeftBracket);
  replace(kQuoteRightBracket, kRightBracket);
  return text;
}

std::string RemoveLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The stretches between breaks copied whole: a reply has a break every few hundred bytes.
  size_t from = 0;
  size_t cr = text.find('\r'), lf = text.find('\n');
  for (;;) {
    const size_t stop = std::min(cr, lf);
    if (stop == std::string_view::npos) break;
    out.append(text.substr(from, stop - from));
    from = stop + 1;
    if (stop == cr) cr = text.find('\r', from);
    else lf = text.find('\n', from);
  }
  out.append(text.substr(from));
  return out;
}

namespace {

// Tests 4 to 6 of the reply judging: a trace list that is null, empty or false.
// The three words share "Traces\":" (the first two with a quote before it): one search for it,
// looking around each place it stands, finds what three searches of the whole text would (null
// before [] before false).
constexpr std::string_view kTracesHead = "Traces\":";
static_assert(kTracesFalse.starts_with(kTracesHead) && kTracesNull.substr(1).starts_with(kTracesHead) &&
              kTracesEmpty.substr(1).starts_with(kTracesHead) && kTracesNull[0] == '"' && kTracesEmpty[0] == '"');

// What the places of "Traces\":" (each at a character start) tell: the answer
// does not depend on their order (null anywhere before [] or false anywhere).
class TraceListWords {
 public:
  explicit TraceListWords(std::string_view text) : text_(text) {}

  // "Traces\":" at `at`: false once null was found, which nothing overrides.
  bool Look(size_t at) {
    const bool quoted = at > 0 && text_[at - 1] == '"' && StartsCharacter(at - 1);
    const std::string_view rest = text_.substr(at);
    if (quoted && rest.starts_with(kTracesNull.substr(1))) {
      null_ = true;
      return false;
    }
    empty_ = empty_ || (quoted && rest.starts_with(kTracesEmpty.substr(1)));
    false_ = false_ || rest.starts_with(kTracesFalse);
    return true;
  }

  std::optional<std::string_view> Failure() const {
    if (null_) return kNoTracesText;
    if (empty_ || false_) return kPushFailedText;
    return std::nullopt;
  }

 private:
  // Whether `pos` starts a character, as the search tells it: a byte after a run of two-byte
  // characters' bytes that starts after a byte below 0x80 (or at the start).
  bool StartsCharacter(size_t pos) const {
    size_t run = pos;
    while (run > 0 && static_cast<unsigned char>(text_[run - 1]) >= 0x80) --run;
    return (pos - run) % 2 == 0;
  }

  std::string_view text_;
  bool null_ = false, empty_ = false, false_ = false;
};

std::optional<std::string_view> TraceListFailure(std::string_view text) {
  TraceListWords words(text);
  for (int found = FindText(text, kTracesHead); found > 0; found = FindText(text, kTracesHead, found + 1)) {
    if (!words.Look(static_cast<size_t>(found - 1))) break;
  }
  return words.Failure();
}

// The judging's tests of the text itself, before any reading as JSON, in this order: "Error-Key",
// the missing-code answer, "未推送", then the trace list (null, empty or false). All their words
// are looked for in one pass over the text. With `quotes`, the quotes FixUpReplyQuotes drops are
// looked for in the same pass: at the first of them the pass stops with `quotes` set, and what it
// gives then does not count (the text is fixed up and looked at again).
std::optional<std::string_view> TextFailure(std::string_view text, bool* quotes = nullptr) {
  static const NeedleScan kWords{kErrorKeyText, kMissingCodeUtf8, kNotPushedMarker, kTracesHead};
  static const NeedleScan kWordsAndQuotes{kErrorKeyText,   kMissingCodeUtf8,  kNotPushedMarker,  kTracesHead,
                                          kPhotoQuoted,    kLeftBracketQuote, kQuoteRightBracket};
  bool found[3] = {};
  TraceListWords traceList(text);
  const auto visit = [&](size_t k, size_t at) {
    if (k < 3) {
      found[k] = true;
    } else if (k == 3) {
      traceList.Look(at);
    } else {
      *quotes = true;
      return false;
    }
    // Nothing outranks "Error-Key"; past it, only the quotes are still to be known.
    return !found[0] || quotes != nullptr;
  };
  if (quotes) *quotes = false;
  (quotes ? kWordsAndQuotes : kWords).Run(text, [&visit](size_t k, size_t at) { return visit(k, at); });
  if (found[0]) return kErrorKeyText;
  if (found[1]) return kMissingCodeText;
  if (found[2]) return kNotYetPushedText;
  return traceList.Failure();
}

std::string QuotedList(const std::vector<std::string>& lines, std::string* staging) {
  std::string list;
  for (const std::string& line : lines) list.append("\"").append(EscapeJsonText(line)).append("\",");
  if (staging) *staging = list;
  if (!list.empty()) list.pop_back();
  return list;
}

struct ReplyValues {
  std::string state;
  std::string firstTrace;
  std::string latestTrace;
};

std::string TracePath(int k, const char* member) {
  return "Traces[" + std::to_string(k) + "]." + member;
}

// The judging's values from "State", the number of traces and `trace(k, member)`, the text of
// the member ("AcceptTime" or "AcceptStation") of trace k: the last trace only when there is one,
// the first always (a missing trace reads as empty texts).
template <class Trace>
ReplyValues ValuesOf(std::string state, int traceCount, Trace trace) {
  ReplyValues v;
  v.state = std::move(state);
  const auto traceText = [&trace](int k) { return TraceText(trace(k, "AcceptTime"), trace(k, "AcceptStation")); };
  if (traceCount >= 1) v.latestTrace = traceText(traceCount - 1);
  v.firstTrace = traceText(0);
  return v;
}

// From the document; `clean` is applied to every value read (the fix-ups and line-break removal
// that the reply text itself went through, when the values come from the raw reply).
template <class Clean>
ReplyValues ReadValues(const JsonObject& json, Clean clean) {
  return ValuesOf(clean(json.GetText("State")), json.Count("Traces"),
                  [&](int k, const char* member) { return clean(json.GetText(TracePath(k, member))); });
}

// Whether the text holds a CR or an LF.
bool HasLineBreak(std::string_view text) {
  return std::memchr(text.data(), '\r', text.size()) || std::memchr(text.data(), '\n', text.size());
}

// A value read from the raw body, made what it would be in the reply's text: the quote fix-ups,
// and its line breaks removed when the text's were.
std::string CleanRawValue(std::string value, bool stripped) {
  value = FixUpReplyQuotes(std::move(value));
  return stripped && HasLineBreak(value) ? RemoveLineBreaks(value) : value;
}

// The judging's values read straight from the text, without a document, for
// a text that is a JSON object of the plain kind relays send: strings whose
// escapes are the simple ones (see Escape()), and "Success", "State" and
// "Traces" once each (the elements' times and stations once each too) as
// texts, true, false or null. What that reading accepts the document's reader
// accepts too, and the values are the ones GetText and Count give there;
// anything else (another escape, an escape in a key, a number or a structure
// where a value is read, a key twice, a syntax error, deep nesting) gives
// nothing, and the document is read as before. Building the document cost
// several times this reading, which finds a string's end 16 bytes at a time
// (FindGbkStringStop) and copies only views while the traces are read (the
// figures: README, Benchmarks).
class PlainReading {
 public:
  explicit PlainReading(std::string_view text) : t_(text.substr(0, text.find('\0'))) {}

  // Plain views, copied freely while the traces are read: the texts of the few values kept that
  // hold escapes are decoded once the reading is done, into the reader.
  struct Scalar {  // a value as GetText gives it; `known` false for one it cannot give here
    bool known = true;
    std::string_view text;  // the text, "-1", "0", or "" for null and missing; as it stands when `escaped`
    bool escaped = false;   // a string with escapes, until Read() decodes it
  };
  struct Element {
    Scalar time, station;
  };
  struct Values {
    Scalar success, state;
    int traceCount = -2;  // Count("Traces")
    Element first, last;
  };

  // After Read() gave nothing: whether the document's reader cannot read the text either.
  bool Unreadable() const { return unreadable_; }

  // Once. The values' texts view the text read and this reader: they last while both do.
  std::optional<Values> Read() {
    Values v;
    SkipSpace();
    if (!At('{') || !Object(v)) return std::nullopt;
    SkipSpace();
    if (pos_ != t_.size()) {
      Broken();
      return std::nullopt;
    }
    // Only the values kept are decoded: every trace's are read, but only the first and last kept.
    Scalar* const kept[] = {&v.success, &v.state, &v.first.time, &v.first.station, &v.last.time, &v.last.station};
    static_assert(std::extent_v<decltype(kept)> == std::extent_v<decltype(decoded_)>);
    std::string* decoded = decoded_;
    for (Scalar* s : kept) {
      if (!s->escaped) continue;
      decoded->clear();
      if (!Decode(s->text, *decoded)) return std::nullopt;
      s->text = *decoded++;
      s->escaped = false;
    }
    return v;
  }

 private:
  static constexpr int kMaxDepth = 64;  // well within what the document's reader takes
  bool At(char c) const { return pos_ < t_.size() && t_[pos_] == c; }
  void SkipSpace() {
    // Most places hold no space at all: every space byte is ' ' or below.
    while (pos_ < t_.size() && static_cast<unsigned char>(t_[pos_]) <= ' ' &&
           (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r')) {
      ++pos_;
    }
  }
  // Gives up where what was read so far is JSON as the document's reader reads
  // it, and what stands here can continue no JSON text: that reader fails too.
  bool Broken() {
    unreadable_ = true;
    return false;
  }

  // The unit of the "\uXXXX" at `at` of `text`, or -1.
  static int UnitAt(std::string_view text, size_t at) {
    return text.size() - at < 6 ? -1 : FourHexDigits(text.data() + at + 2);
  }

  // At a quote: reads past the string (GBK as it stands; two-byte characters
  // are never split, so a quote or backslash as a second byte ends nothing),
  // its text as it stands in `view`; `escaped` when it holds escapes, which
  // are only checked here (see Decode()).
  bool String(std::string_view& view, bool& escaped) {
    const size_t start = ++pos_;
    escaped = false;
    for (;;) {
      pos_ = FindGbkStringStop(t_, pos_);
      if (pos_ == t_.size()) return Broken();  // the text ends inside the string
      const char c = t_[pos_];
      if (c == '"') {
        view = std::string_view(t_.data() + start, pos_ - start);
        ++pos_;
        return true;
      }
      if (c != '\\') {
        // A line break: the document's reader takes one inside a text for
        // the end of the JSON text, wherever it stands.
        return Broken();
      }
      escaped = true;
      // Escapes often follow each other (a body that writes every character as "\uXXXX"): read
      // in a row, not each found by a scan.
      do {
        if (!Escape()) return false;
      } while (At('\\'));
    }
  }

  // At a backslash: past the escape, when it is one of JSON's. A pair of
  // surrogates counts as one escape; any other surrogate is no JSON.
  bool Escape() {
    if (pos_ + 1 >= t_.size()) return Broken();
    switch (t_[pos_ + 1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        pos_ += 2;
        return true;
      case 'u':
        break;
      default:
        return Broken();  // the byte after the backslash as the document's reader sees it
    }
    const int unit = UnitAt(t_, pos_);
    if (unit < 0) return Broken();
    if (unit >= 0xD800 && unit < 0xE000) {
      const int low = unit < 0xDC00 && t_.substr(pos_ + 6, 2) == "\\u" ? UnitAt(t_, pos_ + 6) : -1;
      if (low < 0xDC00 || low >= 0xE000) return Broken();
      pos_ += 6;
    }
    pos_ += 6;
    return true;
  }

  // The text of a string read by String() with escapes, as the document gives
  // it, into `out`; false when that is not certain byte for byte. The eight
  // escapes of one letter are taken, and "\uXXXX" of a character that has a
  // GBK form of its own. Not a zero (the document's text ends there), not a
  // surrogate pair (one character outside the converter's table), not a
  // character that GBK lacks or whose one byte would pair with the next: the
  // document's text converts those some other way.
  static bool Decode(std::string_view text, std::string& out) {
    // Written in place: the text decoded is never longer than it stands, every escape being
    // longer than what it stands for.
    out.resize(text.size());
    char* to = out.data();
    for (size_t i = 0; i < text.size();) {
      if (text[i] != '\\') {
        // The characters before the next escape, whole: in a string String() read, a backslash
        // is the only stop that starts a character.
        const size_t escape = FindGbkStringStop(text, i);
        std::memcpy(to, text.data() + i, escape - i);
        to += escape - i;
        i = escape;
        if (i == text.size()) break;
      }
      const char e = text[i + 1];  // String() saw a whole escape
      char byte = e;
      switch (e) {
        case 'b': byte = '\b'; break;
        case 'f': byte = '\f'; break;
        case 'n': byte = '\n'; break;
        case 'r': byte = '\r'; break;
        case 't': byte = '\t'; break;
        case 'u': {
          const int unit = UnitAt(text, i);
          if (unit == 0 || (unit >= 0xD800 && unit < 0xE000)) return false;
          i += 6;
          if (unit < 0x80) {
            *to++ = static_cast<char>(unit);
            continue;
          }
          const size_t length = UnitToGbkBytes(static_cast<char16_t>(unit), to);
          if (length == 0) return false;
          to += length;
          continue;
        }
        default: break;  // '"', '\\', '/'
      }
      *to++ = byte;
      i += 2;
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return true;
  }

  bool Digits() {
    const size_t start = pos_;
    while (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }
  bool Number() {
    if (At('-')) ++pos_;
    if (At('0')) ++pos_;
    else if (!Digits()) return false;
    if (At('.')) {
      ++pos_;
      if (!Digits()) return false;
    }
    if (At('e') || At('E')) {
      ++pos_;
      if (At('+') || At('-')) ++pos_;
      if (!Digits()) return false;
    }
    return true;
  }
  bool Word(std::string_view word) {
    if (t_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Any value, its text taken when it is one GetText gives here.
  bool Value(int depth, Scalar* scalar) {
    if (pos_ >= t_.size()) return false;
    const char c = t_[pos_];
    if (c == '"') {
      std::string_view text;
      bool escaped = false;
      if (!String(text, escaped)) return false;
      if (scalar) {
        scalar->text = text;
        scalar->escaped = escaped;
      }
      return true;
    }
    if (c == 't' || c == 'f' || c == 'n') {
      const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      if (!Word(word)) return false;
      if (scalar) scalar->text = c == 't' ? "-1" : c == 'f' ? "0" : "";
      return true;
    }
    if (scalar) scalar->known = false;
    if (c == '{' || c == '[') return Skip(depth + 1);
    return Number();
  }

  // A whole object or array at `pos_`, read past.
  bool Skip(int depth) {
    if (depth > kMaxDepth) return false;
    const char close = t_[pos_] == '{' ? '}' : ']';
    ++pos_;
    SkipSpace();
    if (At(close)) {
      ++pos_;
      return true;
    }
    for (;;) {
      std::string_view key;
      if (close == '}' && !Key(key)) return false;
      if (!Value(depth, nullptr)) return false;
      bool closed = false;
      if (!CloseOrNext(close, closed)) return false;
      if (closed) return true;
    }
  }

  // The members of an object, calling `member(key)` at each value; it reads the value.
  template <class Member>
  bool Members(Member member) {
    ++pos_;
    SkipSpace();
    if (At('}')) {
      ++pos_;
      return true;
    }
    for (;;) {
      std::string_view key;
      if (!Key(key) || !member(key)) return false;
      bool closed = false;
      if (!CloseOrNext('}', closed)) return false;
      if (closed) return true;
    }
  }

  // A member's key and its colon, leaving the reader at the value. A key
  // with an escape gives nothing.
  bool Key(std::string_view& key) {
    if (!At('"')) return Broken();
    bool escaped = false;
    if (!String(key, escaped) || escaped) return false;
    SkipSpace();
    if (!At(':')) return Broken();
    ++pos_;
    SkipSpace();
    return true;
  }

  // After a member or an element: `close` ends the list (`closed`), a comma
  // leads to the next one; anything else is not the plain kind.
  bool CloseOrNext(char close, bool& closed) {
    SkipSpace();
    if (At(close)) {
      ++pos_;
      closed = true;
      return true;
    }
    if (!At(',')) return Broken();
    ++pos_;
    SkipSpace();
    return true;
  }

  // A read value must be one GetText gives here, and be there once.
  static bool Take(bool& seen, const Scalar& scalar) {
    if (seen || !scalar.known) return false;
    seen = true;
    return true;
  }

  bool Object(Values& v) {
    bool seenSuccess = false, seenState = false, seenTraces = false;
    return Members([&](std::string_view key) {
      if (key == "Success") {
        // Only compared with "1": a structure's text never is, a number's might be.
        const bool structure = At('{') || At('[');
        Scalar success;
        if (!Value(1, &success)) return false;
        if (structure) {
          success = Scalar();
          success.text = "{}";
        }
        return Take(seenSuccess, success) && (v.success = std::move(success), true);
      }
      if (key == "State") {
        Scalar state;
        return Value(1, &state) && Take(seenState, state) && (v.state = std::move(state), true);
      }
      if (key == "Traces") {
        if (seenTraces) return false;
        seenTraces = true;
        return Traces(v);
      }
      return Value(1, nullptr);
    });
  }

  bool Traces(Values& v) {
    if (At('{')) return false;  // elements by member name: left to the document
    if (At('n')) {  // null: counted as missing
      if (!Word("null")) return false;
      v.traceCount = -2;
      return true;
    }
    if (!At('[')) {  // a text, number, true or false: no elements
      v.traceCount = 0;
      return Value(1, nullptr);
    }
    ++pos_;
    v.traceCount = 0;
    SkipSpace();
    if (At(']')) {
      ++pos_;
      return true;
    }
    for (;;) {
      Element element;
      if (At('{')) {
        bool seenTime = false, seenStation = false;
        const bool read = Members([&](std::string_view key) {
          if (key == "AcceptTime") {
            Scalar time;
            return Value(3, &time) && Take(seenTime, time) && (element.time = std::move(time), true);
          }
          if (key == "AcceptStation") {
            Scalar station;
            return Value(3, &station) && Take(seenStation, station) && (element.station = std::move(station), true);
          }
          return Value(3, nullptr);
        });
        if (!read) return false;
      } else if (!Value(2, nullptr)) {  // not an object: its members read as missing
        return false;
      }
      if (v.traceCount == 0) v.first = element;
      v.last = std::move(element);
      ++v.traceCount;
      bool closed = false;
      if (!CloseOrNext(']', closed)) return false;
      if (closed) return true;
    }
  }

  std::string_view t_;
  size_t pos_ = 0;
  bool unreadable_ = false;
  std::string decoded_[6];  // the decoded texts of the values Read() keeps, one each
};

}  // namespace

std::string EscapeJsonText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = GbkCharLength(text, i);
    if (length == 2) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i++]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

namespace {

// A data text (a JSON object) with the signature as its last member.
std::string WithKey(std::string data, std::string_view signature) {
  data.pop_back();  // the closing brace
  data.append(",\"key\":\"").append(signature).append("\"}");
  return data;
}

std::string PushManyText(std::string_view code, const std::vector<std::string>& lines, std::string* staging) {
  return std::string(kPushManyHead) + EscapeJsonText(code) + "\",\"no\":[" + QuotedList(lines, staging) + "]}";
}

}  // namespace

std::string BuildSearchData(std::string_view code, std::string_view number) {
  return std::string(kSearchHead) + EscapeJsonText(code) + "\",\"no\":\"" + EscapeJsonText(number) + "\"}";
}

std::string BuildSearchBody(std::string_view code, std::string_view number, std::string_view signature) {
  return WithKey(BuildSearchData(code, number), signature);
}

std::string BuildPushData(std::string_view code, std::string_view number) {
  return std::string(kPushHead) + EscapeJsonText(code) + "\",\"no\":\"" + EscapeJsonText(number) + "\"}";
}

std::string BuildPushBody(std::string_view code, std::string_view number, std::string_view signature) {
  return WithKey(BuildPushData(code, number), signature);
}

std::string BuildPushManyData(std::string_view code, const std::vector<std::string>& lines, std::string* staging) {
  if (staging) staging->clear();
  if (lines.size() > kPushManyMaxNumbers) return std::string(kPushManyLimitText);
  return PushManyText(code, lines, staging);
}

std::string BuildPushManyRequest(std::string_view code, const std::vector<std::string>& lines,
                                 std::string_view signature, std::string* staging) {
  if (staging) staging->clear();
  return WithKey(PushManyText(code, lines, staging), signature);
}

std::string TraceText(std::string_view time, std::string_view description) {
  constexpr std::string_view kTime = "time=", kContext = "&&context=", kEnd = "&&";
  std::string text;
  text.reserve(kTime.size() + time.size() + kContext.size() + description.size() + kEnd.size());
  text.append(kTime).append(time).append(kContext).append(description).append(kEnd);
  return text;
}

namespace {

constexpr std::string_view kDigestState = "%State%";
constexpr GbkText kDigestFirst = GbkTextOf<"%发出物流信息%">;
constexpr GbkText kDigestLatest = GbkTextOf<"%最新物流信息%">;
constexpr GbkText kDigestWhole = GbkTextOf<"%全部%">;

// The pieces one after another, in one allocation: the whole reply may be the bulk of them.
std::string Joined(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  // Sized at once and written in place: an append per piece costs more than the piece's copy.
  std::string out(size, '\0');
  char* to = out.data();
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    std::memcpy(to, piece.data(), piece.size());
    to += piece.size();
  }
  return out;
}

// TraceDigest(v.state, TraceText(first trace), TraceText(last trace) or nothing, whole reply),
// made without the trace texts of its own.
std::string PlainDigest(const RelayReply::PlainViews& v, std::string_view wholeReply) {
  constexpr std::string_view kTime = "time=", kContext = "&&context=", kEnd = "&&";
  const std::string_view lastTime = v.hasLast ? kTime : std::string_view(),
                         lastContext = v.hasLast ? kContext : std::string_view(),
                         lastEnd = v.hasLast ? kEnd : std::string_view();
  return Joined({kDigestState, v.state, kDigestFirst, kTime, v.firstTime, kContext, v.firstStation, kEnd,
                 kDigestLatest, lastTime, v.lastTime, lastContext, v.lastStation, lastEnd, kDigestWhole, wholeReply,
                 "%"});
}

}  // namespace

std::string TraceDigest(std::string_view state, std::string_view firstTrace, std::string_view latestTrace,
                        std::string_view wholeReply) {
  return Joined({kDigestState, state, kDigestFirst, firstTrace, kDigestLatest, latestTrace, kDigestWhole,
                 wholeReply, "%"});
}

std::string JudgePushReply(std::string_view replyBody) {
  const std::string text = UnescapeUnicodeText(replyBody);  // reads up to the first zero byte
  if (Contains(text, "true")) return std::string(kSubscribedText);
  if (Contains(text, kAlreadyPushedMarker)) return std::string(kAlreadySubscribedText);
  // A failure still, told apart so that the run can say how many were refused their key.
  if (Contains(text, kErrorKeyText)) return std::string(kErrorKeyText);
  return std::string(kSubscribeFailedText);
}

namespace {

// A reply of a few kilobytes (real ones are; 200 traces are about 40 KB) is
// read at once. A longer one first takes its size from this budget: the copies
// and the document of a reply cost several times its size (about 4.5 times for
// a 1 MiB reply of many traces, more for one of many tiny values), and with
// hundreds of rows in flight the budget, not the number of rows, bounds them.
// Since plain replies are read without a document, only replies read through
// the document need it. The reply budget bounds the bodies; this one bounds
// what judging them makes (the figures: README, Benchmarks).
constexpr size_t kBudgetFreeReply = 256 * 1024;
constexpr size_t kJudgingBudget = 16 * 1024 * 1024;

StreamBudget& JudgingBudget() {
  static StreamBudget budget(kJudgingBudget);
  return budget;
}

}  // namespace

RelayReply::RelayReply(std::string_view body)
    : lease_(JudgingBudget().Take(body.size() < kBudgetFreeReply ? 0 : body.size())), body_(body) {
  text_ = UnescapeUnicodeTextInto(body, local_, owned_);
  if (HasQuotesToFix(text_)) SetText(FixUpReplyQuotes(std::string(text_)));
}

RelayReply::RelayReply(std::string_view body, std::optional<std::string_view>& failure)
    : lease_(JudgingBudget().Take(body.size() < kBudgetFreeReply ? 0 : body.size())), body_(body) {
  text_ = UnescapeUnicodeTextInto(body, local_, owned_);
  bool quotes = false;
  failure = TextFailure(text_, &quotes);
  if (quotes) {
    SetText(FixUpReplyQuotes(std::string(text_)));
    failure = TextFailure(text_);
  }
}

RelayReply::~RelayReply() = default;

void RelayReply::SetText(std::string text) {
  owned_ = std::move(text);
  text_ = owned_;
}

bool RelayReply::Flatten() {
  // Made here, not with the reply: most replies are read plainly and never need one.
  json_ = std::make_unique<JsonObject>();
  parsed_ = json_->Parse(text_);
  if (json_->GetText("Success") == "1") return false;
  stripped_ = true;
  // Without line breaks to remove the text reads as it did: no second parse.
  if (!HasLineBreak(text_)) return false;
  json_.reset(new JsonObject());  // the first document goes before the second is built
  SetText(RemoveLineBreaks(text_));
  parsed_ = json_->Parse(text_);
  return true;
}

const JsonObject& RelayReply::Document() {
  if (parsed_) return *json_;
  if (!rawJson_) {
    rawJson_ = std::make_unique<JsonObject>();
    fromRaw_ = rawJson_->Parse(body_);
  }
  if (fromRaw_) return *rawJson_;
  // Neither reading worked: the empty document of the failed one.
  if (!json_) json_ = std::make_unique<JsonObject>();
  return *json_;
}

std::string RelayReply::Clean(std::string value) const {
  return fromRaw_ ? CleanRawValue(std::move(value), stripped_) : value;
}

std::string RelayReply::TakeText() {
  json_.reset();
  rawJson_.reset();
  if (text_.data() == owned_.data()) return std::move(owned_);
  return std::string(text_);
}

namespace {

// The views of a plain reading's values, as the document reads them: without traces the first
// one's texts are empty, as the document reads a missing one.
RelayReply::PlainViews ViewsOf(const PlainReading::Values& v, bool flattened) {
  RelayReply::PlainViews views;
  views.state = v.state.text;
  views.firstTime = v.first.time.text;
  views.firstStation = v.first.station.text;
  views.hasLast = v.traceCount >= 1;
  if (views.hasLast) {
    const PlainReading::Element& last = v.traceCount == 1 ? v.first : v.last;
    views.lastTime = last.time.text;
    views.lastStation = last.station.text;
  }
  views.flattened = flattened;
  return views;
}

}  // namespace

namespace {

// `view`, when it views bytes of `from`, the same bytes of `to` (a copy of `from`); else as it is.
std::string_view ViewMoved(std::string_view view, std::string_view from, std::string_view to) {
  const auto at = reinterpret_cast<uintptr_t>(view.data()), start = reinterpret_cast<uintptr_t>(from.data());
  if (view.empty() || at < start || at - start > from.size()) return view;
  return to.substr(at - start, view.size());
}

}  // namespace

bool RelayReply::ReadPlainlyWith(void (*use)(void* context, const PlainViews& views), void* context) {
  PlainReading first(text_);
  const std::optional<PlainReading::Values> read = first.Read();
  if (read && (read->success.text == "1" || !HasLineBreak(text_))) {
    use(context, ViewsOf(*read, false));
    return true;
  }
  if (!read && !first.Unreadable()) return false;
  // A text the document cannot be read from has no "Success" of 1 either: Flatten() reads it again
  // without its line breaks.
  std::string flat;
  const bool flattened = HasLineBreak(text_);
  if (flattened) {
    flat = RemoveLineBreaks(text_);
    PlainReading second(flat);
    if (const std::optional<PlainReading::Values> again = second.Read()) {
      PlainViews views = ViewsOf(*again, true);
      const std::string_view was = flat;
      SetText(std::move(flat));
      // The views of the flat text's bytes follow them (a short string's bytes move too).
      for (std::string_view* v : {&views.state, &views.firstTime, &views.firstStation, &views.lastTime,
                                  &views.lastStation}) {
        *v = ViewMoved(*v, was, text_);
      }
      stripped_ = true;
      use(context, views);
      return true;
    }
    if (!second.Unreadable()) return false;
  }
  // Neither reads as JSON (an escaped quote in a value is bare after the unescaping): Document()
  // reads the body as it came, and the values are cleaned as the text was, line breaks removed
  // too, since Flatten() found no "Success" of 1.
  // Figure (callgrind, bench/query_run_bench --quoted-replies, 1280 rows, T = 32): the judging
  // took 500 million instructions with the document read for such replies, 106 million so.
  PlainReading raw(body_);
  const std::optional<PlainReading::Values> fromBody = raw.Read();
  if (!fromBody) return false;
  if (flattened) SetText(std::move(flat));
  stripped_ = true;
  // Each value cleaned as the text was; the views then stand for the cleaned texts.
  PlainViews views = ViewsOf(*fromBody, flattened);
  std::string_view* const values[] = {&views.state, &views.firstTime, &views.firstStation, &views.lastTime,
                                      &views.lastStation};
  std::string cleaned[std::size(values)];
  for (size_t k = 0; k < std::size(values); ++k) {
    cleaned[k] = CleanRawValue(std::string(*values[k]), /*stripped=*/true);
    *values[k] = cleaned[k];
  }
  use(context, views);
  return true;
}

std::optional<RelayReply::Plain> RelayReply::FlattenPlainly() {
  std::optional<Plain> plain;
  ReadPlainly([&plain](const PlainViews& v) {
    plain = Plain{std::string(v.state), TraceText(v.firstTime, v.firstStation),
                  v.hasLast ? TraceText(v.lastTime, v.lastStation) : std::string(), v.flattened};
  });
  return plain;
}

namespace {

std::string JudgeThroughDocument(RelayReply& reply) {
  if (reply.Flatten()) {
    if (auto failure = TraceListFailure(reply.Text())) return std::string(*failure);
  }
  const JsonObject& document = reply.Document();
  // Neither the reply nor its raw body is one JSON value: nothing in it says what became of the
  // parcel, so the row fails rather than showing a parcel with no traces.
  if (!reply.Readable()) return std::string(kQueryFailedText);
  const ReplyValues values = ReadValues(document, [&reply](std::string s) { return reply.Clean(std::move(s)); });
  return TraceDigest(values.state, values.firstTrace, values.latestTrace, reply.TakeText());
}

}  // namespace

std::string JudgeSearchReplyThroughDocument(std::string_view replyBody) {
  RelayReply reply(replyBody);
  if (auto failure = TextFailure(reply.Text())) return std::string(*failure);
  return JudgeThroughDocument(reply);
}

std::string JudgeSearchReply(std::string_view replyBody) {
  std::optional<std::string_view> failure;
  RelayReply reply(replyBody, failure);
  if (failure) return std::string(*failure);
  // The digest is made straight from the reading's views and the reply's text: the text is copied
  // once, and no value gets a string of its own.
  // Figure (callgrind, bench/query_run_bench --rows 1280 --threads 32 --latency-ms 50, per judged
  // reply): four allocations before (the text, two trace texts, the digest), one after.
  std::string judged;
  const bool read = reply.ReadPlainly([&](const RelayReply::PlainViews& v) {
    std::optional<std::string_view> failure;
    if (v.flattened) failure = TraceListFailure(reply.Text());
    judged = failure ? std::string(*failure) : PlainDigest(v, reply.Text());
  });
  if (read) return judged;
  return JudgeThroughDocument(reply);
}

}  // namespace zentrova
