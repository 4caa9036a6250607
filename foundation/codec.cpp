#include "foundation/codec.h"

#include <vector>

#include "foundation/gbk.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

constexpr std::string_view kLineMarker = "{$}";
constexpr std::string_view kQuoteMarker = "\xA1\xAF";  // ’ stands for ' inside the script string
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

// One character of the script string: either bytes that came in as they are
// (one ASCII byte or one two-byte GBK character) or a UTF-16 unit that an
// escape produced.
struct ScriptChar {
  char16_t unit = 0;
  uint8_t rawLength = 0;  // 0 for a decoded unit
  char raw[2] = {0, 0};

  // The character as the unescape step sees it; a raw two-byte character is
  // never "%", "u" or a hex digit.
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

// Reads the text as the body of a single-quoted script string. nullopt when
// the string could not be written so: a line break inside it, or a final
// backslash that would escape the closing quote.
std::optional<std::vector<ScriptChar>> StringStep(std::string_view t) {
  std::vector<ScriptChar> out;
  out.reserve(t.size());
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
      // Up to three digits while the value stays within 255.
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
    // Any other escaped character (v, /, ", \, a two-byte character) is itself.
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

// %uXXXX and %XX of the string's characters as units; writes GBK bytes for
// decoded units and the raw bytes for the rest, ending at a decoded zero.
std::string UnescapeStep(const std::vector<ScriptChar>& s) {
  std::string out;
  std::u16string pending;  // decoded units waiting to be written as GBK together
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

// Both steps at once for a text without backslashes or line breaks, where
// the string step keeps every character as it is: runs of plain characters
// are copied whole instead of character by character.
std::string UnescapePlainText(std::string_view t) {
  std::string out;
  out.reserve(t.size());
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
    if (unit == 0) break;  // a decoded zero ends the text
    pending.push_back(unit);
    i += used;
  }
  flush();
  return out;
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

std::string UnescapeUnicodeText(std::string_view text) {
  std::string t = ReplaceText(UpToZero(text), "\r\n", kLineMarker);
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
