#include "foundation/json_object.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "foundation/gbk.h"

namespace zentrova {

using Json = nlohmann::ordered_json;

struct JsonObject::Document {
  Json value = Json::object();
};

namespace {

// Deeper nesting than any reply has is refused, so that nothing recursive
// (writing JSON text, copying values) can run out of stack.
constexpr int kMaxDepth = 512;

// GBK bytes reach the JSON reader as code points of the last private-use
// block, one per byte, and are turned back into the same bytes on the way
// out: the reader needs UTF-8, and the texts must keep every byte as it came.
constexpr uint32_t kByteBase = 0x10FF00;

// The four UTF-8 bytes of a byte's code point.
void EncodeByteCodePoint(unsigned char byte, char* out) {
  const uint32_t cp = kByteBase + byte;
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
}

void AppendByteCodePoint(std::string& out, unsigned char byte) {
  char utf8[4];
  EncodeByteCodePoint(byte, utf8);
  out.append(utf8, 4);
}

// The GBK text as the reader takes it, UTF-8, handed over a few bytes at a
// time as the reader asks for them, so that no second copy of a long text is
// made: a two-byte character is one unit whose bytes never end a text or
// escape what follows, and raw control characters inside texts are taken as
// they stand. Nesting deeper than kMaxDepth ends the input with a byte no JSON
// text holds, so the reading fails. Only the end of the input is ever compared.
class ReaderInput {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  ReaderInput() = default;  // the end
  explicit ReaderInput(std::string_view text) : text_(text) { Fill(); }

  reference operator*() const { return out_[at_]; }
  ReaderInput& operator++() {
    if (++at_ == length_) Fill();
    return *this;
  }
  ReaderInput operator++(int) {
    ReaderInput before = *this;
    ++*this;
    return before;
  }
  bool operator==(const ReaderInput& other) const { return AtEnd() == other.AtEnd(); }
  bool operator!=(const ReaderInput& other) const { return !(*this == other); }

 private:
  bool AtEnd() const { return at_ == length_; }

  void Put(char c) { out_[length_++] = c; }
  void PutByteCodePoint(unsigned char byte) {
    EncodeByteCodePoint(byte, out_ + length_);
    length_ += 4;
  }

  // The reader's bytes for the next unit of the text; none at its end.
  void Fill() {
    static constexpr char kHex[] = "0123456789abcdef";
    at_ = length_ = 0;
    if (stopped_ || pos_ >= text_.size()) return;
    const auto byte = static_cast<unsigned char>(text_[pos_]);
    if (byte >= 0x80) {
      const size_t length = GbkCharLength(text_, pos_);
      for (size_t k = 0; k < length; ++k) PutByteCodePoint(static_cast<unsigned char>(text_[pos_ + k]));
      pos_ += length;
      escaped_ = false;
      return;
    }
    ++pos_;
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (byte == '\\') {
        escaped_ = true;
      } else if (byte == '"') {
        inString_ = false;
      } else if (byte < 0x20 && byte != '\r' && byte != '\n') {
        Put('\\');
        Put('u');
        Put('0');
        Put('0');
        Put(kHex[byte >> 4]);
        Put(kHex[byte & 15]);
        return;
      }
    } else if (byte == '"') {
      inString_ = true;
    } else if (byte == '[' || byte == '{') {
      if (++depth_ > kMaxDepth) {
        stopped_ = true;
        Put('\x01');
        return;
      }
    } else if (byte == ']' || byte == '}') {
      --depth_;
    }
    Put(static_cast<char>(byte));
  }

  std::string_view text_;
  size_t pos_ = 0;
  char out_[8] = {};
  uint8_t length_ = 0;
  uint8_t at_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
  bool stopped_ = false;
  int depth_ = 0;
};

// UTF-8 from the reader back to GBK: byte code points become their bytes,
// every other character its GBK form ("?" when GBK has none). The text ends
// at its first zero byte, as every text of the program does.
std::string ToGbk(std::string_view utf8) {
  std::string out;
  size_t runStart = 0;
  size_t pos = 0;
  auto flush = [&](size_t end) {
    if (end > runStart) out += Utf8ToGbk(utf8.substr(runStart, end - runStart));
  };
  while (pos < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    if (lead == 0xF4 && pos + 3 < utf8.size()) {
      const uint32_t cp = ((lead & 0x07u) << 18) | ((static_cast<unsigned char>(utf8[pos + 1]) & 0x3Fu) << 12) |
                          ((static_cast<unsigned char>(utf8[pos + 2]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(utf8[pos + 3]) & 0x3Fu);
      if (cp >= kByteBase) {
        flush(pos);
        out.push_back(static_cast<char>(cp - kByteBase));
        pos += 4;
        runStart = pos;
        continue;
      }
    }
    ++pos;
  }
  flush(pos);
  const size_t zero = out.find('\0');
  if (zero != std::string::npos) out.resize(zero);
  return out;
}

// Numbers are doubles to the reader of the program's replies: a whole value
// is kept as an integer so that 3.0 reads and writes as 3.
void WholeNumbersAsIntegers(Json& value) {
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15) {
      value = static_cast<int64_t>(d);
    }
  } else if (value.is_structured()) {
    for (auto& child : value) WholeNumbersAsIntegers(child);
  }
}

struct Step {
  bool isIndex = false;
  std::string name;  // GBK
  size_t index = 0;
};

bool IsNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

// "a.b[2].c", or "[0].c" when `mayStartWithIndex`; nullopt for anything else.
std::optional<std::vector<Step>> ParsePath(std::string_view path, bool mayStartWithIndex) {
  std::vector<Step> steps;
  size_t pos = 0;
  bool expectName = !(mayStartWithIndex && !path.empty() && path[0] == '[');
  while (true) {
    if (expectName) {
      const size_t start = pos;
      while (pos < path.size()) {
        const auto c = static_cast<unsigned char>(path[pos]);
        if (!IsNameByte(c)) break;
        pos += c >= 0x80 ? GbkCharLength(path, pos) : 1;
      }
      if (pos == start || (path[start] >= '0' && path[start] <= '9')) return std::nullopt;
      steps.push_back({false, std::string(path.substr(start, pos - start)), 0});
    }
    while (pos < path.size() && path[pos] == '[') {
      ++pos;
      const size_t start = pos;
      size_t index = 0;
      while (pos < path.size() && path[pos] >= '0' && path[pos] <= '9') {
        // Past any real array length, an index only has to stay "too large".
        index = std::min<size_t>(index * 10 + static_cast<size_t>(path[pos] - '0'), 1u << 30);
        ++pos;
      }
      if (pos == start || pos >= path.size() || path[pos] != ']') return std::nullopt;
      ++pos;
      steps.push_back({true, {}, index});
    }
    if (pos == path.size()) return steps;
    if (path[pos] != '.') return std::nullopt;
    ++pos;
    expectName = true;
  }
}

enum class Found { Value, Missing, Unfollowable };

struct Lookup {
  Found found = Found::Unfollowable;
  const Json* value = nullptr;
};

const Json* Member(const Json& object, const std::string& gbkName) {
  bool ascii = true;
  for (char c : gbkName) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    auto it = object.find(gbkName);
    return it == object.end() ? nullptr : &*it;
  }
  const Json* last = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (ToGbk(it.key()) == gbkName) last = &it.value();
  }
  return last;
}

// Follows the steps as a script would: a step from null or from a missing
// value cannot be taken; a member or element that is not there is missing.
Lookup Resolve(const Json& root, std::string_view path, bool mayStartWithIndex) {
  Lookup lookup{Found::Value, &root};
  if (path.empty()) return lookup;
  const auto steps = ParsePath(path, mayStartWithIndex);
  if (!steps) return {};
  for (const Step& step : *steps) {
    if (lookup.found != Found::Value || lookup.value->is_null()) return {};
    const Json& current = *lookup.value;
    const Json* next = nullptr;
    if (step.isIndex) {
      if (current.is_array() && step.index < current.size()) next = &current[step.index];
      else if (current.is_object()) next = Member(current, std::to_string(step.index));
    } else if (current.is_object()) {
      next = Member(current, step.name);
    }
    lookup = next ? Lookup{Found::Value, next} : Lookup{Found::Missing, nullptr};
  }
  return lookup;
}

// A number as the script engine writes it (JSON.stringify, String(n)): the
// fewest digits that read back as the same double, written out plainly from
// 1e-6 up to below 1e21 and as d.ddde-7 / d.ddde+21 beyond; NaN and the
// infinities (which no parsed document holds) as null.
std::string ScriptNumberText(double number) {
  if (!std::isfinite(number)) return "null";
  if (number == 0) return "0";  // -0 as well
  char buffer[40];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer));  // "-d.ddde-xx"
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  std::string_view exponentText = text.substr(e + 1);
  if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  // The value is 0.digits x 10^n.
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;
  if (k <= n && n <= 21) {
    out += digits + std::string(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0." + std::string(static_cast<size_t>(-n), '0') + digits;
  } else {
    out += digits.front();
    if (k > 1) out += "." + digits.substr(1);
    out += n - 1 < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

// The JSON text of a value in the reader's form (UTF-8 with byte code
// points); texts, true, false and null as the library writes them, numbers
// as the script engine does.
void AppendJsonText(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
        out += ':';
        AppendJsonText(it.value(), out);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        AppendJsonText(element, out);
      }
      out += ']';
      break;
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out += ScriptNumberText(value.get<double>());
      break;
    default:
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
      break;
  }
}

std::string JsonText(const Json& value) {
  std::string out;
  AppendJsonText(value, out);
  return ToGbk(out);
}

// A GBK text as the reader holds texts: the bytes of two-byte characters as
// their byte code points, so that they come back out byte for byte. It ends at its first
// zero byte.
std::string ReaderText(std::string_view gbk) {
  const size_t zero = gbk.find('\0');
  if (zero != std::string_view::npos) gbk = gbk.substr(0, zero);
  std::string out;
  out.reserve(gbk.size());
  for (size_t pos = 0; pos < gbk.size();) {
    const auto byte = static_cast<unsigned char>(gbk[pos]);
    if (byte < 0x80) {
      out.push_back(gbk[pos++]);
      continue;
    }
    // Both bytes of a character, as the reader takes them: a second byte
    // below 0x80 ("\", "[") stays part of its character.
    const size_t length = GbkCharLength(gbk, pos);
    for (size_t k = 0; k < length; ++k) AppendByteCodePoint(out, static_cast<unsigned char>(gbk[pos + k]));
    pos += length;
  }
  return out;
}

// The value of a JSON text, by the rules of Parse; nullopt when unreadable.
std::optional<Json> ReadJson(std::string_view text) {
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  Json parsed = Json::parse(ReaderInput(text), ReaderInput(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  WholeNumbersAsIntegers(parsed);
  return parsed;
}

// The value a setter stores: the text, or with `raw` the value of the JSON text.
std::optional<Json> ValueOf(std::string_view value, bool raw) {
  if (raw) return ReadJson(value);
  return Json(ReaderText(value));
}

// The text rule of GetText and GetItem.
std::string TextOf(const Json& value, bool asJson) {
  if (asJson) return JsonText(value);
  switch (value.type()) {
    case Json::value_t::string:
      return ToGbk(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return value.get<bool>() ? "-1" : "0";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return ScriptNumberText(value.get<double>());
    case Json::value_t::object:
    case Json::value_t::array:
      return JsonText(value);
    default:
      return {};
  }
}

// Where a setter writes: the value that holds the last step of `path`, and
// that step; nullopt when the path is not one or cannot be followed to there.
struct Slot {
  Json* parent = nullptr;
  Step last;
};

std::optional<Slot> FindSlot(Json& root, std::string_view path) {
  auto steps = ParsePath(path, /*mayStartWithIndex=*/false);
  if (!steps || steps->empty()) return std::nullopt;
  Json* current = &root;
  for (size_t i = 0; i + 1 < steps->size(); ++i) {
    const Step& step = (*steps)[i];
    const Json* next = nullptr;
    if (step.isIndex) {
      if (current->is_array() && step.index < current->size()) next = &(*current)[step.index];
      else if (current->is_object()) next = Member(*current, std::to_string(step.index));
    } else if (current->is_object()) {
      next = Member(*current, step.name);
    }
    if (next == nullptr || next->is_null()) return std::nullopt;
    current = const_cast<Json*>(next);  // a value inside the non-const `root`
  }
  return Slot{current, steps->back()};
}

// Arrays grow one null at a time; an index beyond this is not followed.
constexpr size_t kMaxGrownIndex = 1u << 20;

// Stores `value` at the slot as a script's assignment would: a member of an
// object (the last member of that name when it is named twice), an element
// of an array (which grows with nulls); anything else is left as it was.
void Assign(Json& parent, const Step& step, Json value) {
  if (step.isIndex && parent.is_array()) {
    if (step.index >= kMaxGrownIndex) return;
    while (parent.size() <= step.index) parent.push_back(nullptr);
    parent[step.index] = std::move(value);
    return;
  }
  if (!parent.is_object()) return;
  const std::string gbkName = step.isIndex ? std::to_string(step.index) : step.name;
  if (Json* existing = const_cast<Json*>(Member(parent, gbkName))) {
    *existing = std::move(value);
  } else {
    parent[ReaderText(gbkName)] = std::move(value);
  }
}

void AssignAt(Json& root, std::string_view key, std::optional<Json> value) {
  if (!value) return;
  if (const auto slot = FindSlot(root, key)) Assign(*slot->parent, slot->last, std::move(*value));
}

// JavaScript's reading of a text as a number: blanks around it allowed, the
// empty text 0, anything else that is not a decimal number not a number.
std::optional<double> TextAsNumber(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t begin = 0;
  while (begin < text.size() && blank(text[begin])) ++begin;
  text.erase(0, begin);
  if (text.empty()) return 0.0;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

JsonObject::JsonObject() : document_(std::make_shared<Document>()) {}
JsonObject::~JsonObject() = default;
JsonObject::JsonObject(const JsonObject&) = default;
JsonObject& JsonObject::operator=(const JsonObject&) = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;

void JsonObject::InitScript() { document_ = std::make_shared<Document>(); }

bool JsonObject::Parse(std::string_view text) {
  document_->value = nullptr;
  auto parsed = ReadJson(text);
  if (!parsed) return false;
  document_->value = std::move(*parsed);
  return !document_->value.is_null();
}

std::string JsonObject::ToText() const { return JsonText(document_->value); }

void JsonObject::Clear() { document_->value = Json::object(); }

void JsonObject::SetText(std::string_view key, std::string_view value, bool asObject) {
  if (asObject) {
    AssignAt(document_->value, key, ReadJson(value.empty() ? std::string_view("{}") : value));
  } else {
    AssignAt(document_->value, key, ValueOf(value, false));
  }
}

void JsonObject::SetRaw(std::string_view key, std::string_view json) {
  AssignAt(document_->value, key, ReadJson(json));
}

void JsonObject::SetNumber(std::string_view key, double number) {
  char text[40];
  std::snprintf(text, sizeof text, "%.13g", number);
  Json value = std::strtod(text, nullptr);
  WholeNumbersAsIntegers(value);
  AssignAt(document_->value, key, std::move(value));
}

double JsonObject::GetNumber(std::string_view key) const {
  const Lookup lookup = Resolve(document_->value, key, false);
  if (lookup.found != Found::Value) return 0;
  const Json& value = *lookup.value;
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? -1 : 0;
  if (value.is_string()) {
    const auto number = TextAsNumber(ToGbk(value.get_ref<const std::string&>()));
    return number && std::isfinite(*number) ? *number : 0;
  }
  return 0;
}

std::string JsonObject::GetJson(std::string_view key) const {
  const Lookup lookup = Resolve(document_->value, key, false);
  return lookup.found == Found::Value ? JsonText(*lookup.value) : std::string();
}

std::string JsonObject::GetText(std::string_view path, bool asJson) const {
  const Lookup lookup = Resolve(document_->value, path, true);
  if (lookup.found != Found::Value) return {};
  return TextOf(*lookup.value, asJson);
}

JsonObject JsonObject::GetObject(std::string_view path) const {
  JsonObject copy;
  const Lookup lookup = Resolve(document_->value, path, true);
  copy.document_->value = lookup.found == Found::Value ? *lookup.value : Json(nullptr);
  return copy;
}

int JsonObject::Count(std::string_view path) const {
  const Lookup lookup = Resolve(document_->value, path, false);
  switch (lookup.found) {
    case Found::Unfollowable:
      return 0;
    case Found::Missing:
      return -2;
    case Found::Value:
      break;
  }
  const Json& value = *lookup.value;
  if (value.is_null()) return -2;
  if (value.is_structured()) return static_cast<int>(value.size());
  return 0;
}

void JsonObject::ArrayPush(std::string_view value, std::string_view path, bool raw) {
  auto element = ValueOf(value, raw);
  if (!element) return;
  Json& document = document_->value;
  Lookup lookup = Resolve(document, path, false);
  if (lookup.found == Found::Missing) {
    const auto slot = FindSlot(document, path);
    if (!slot) return;
    Assign(*slot->parent, slot->last, Json::array());
    lookup = Resolve(document, path, false);
  }
  if (lookup.found != Found::Value) return;
  Json& target = const_cast<Json&>(*lookup.value);  // a value inside the non-const document
  if (!target.is_array()) target = Json::array();
  target.push_back(std::move(*element));
}

std::string JsonObject::GetItem(int index, std::string_view path, bool asJson) const {
  if (index < 0) return {};
  const Lookup lookup = Resolve(document_->value, path, false);
  if (lookup.found != Found::Value || !lookup.value->is_array()) return {};
  const Json& array = *lookup.value;
  if (static_cast<size_t>(index) >= array.size()) return {};
  return TextOf(array[static_cast<size_t>(index)], asJson);
}

void JsonObject::SetItem(int index, std::string_view value, bool raw) {
  if (index < 0) return;
  auto element = ValueOf(value, raw);
  if (!element) return;
  Assign(document_->value, Step{true, {}, static_cast<size_t>(index)}, std::move(*element));
}

void JsonObject::RemoveAt(int index) {
  Json& document = document_->value;
  if (index < 0 || !document.is_array() || static_cast<size_t>(index) >= document.size()) return;
  document.erase(static_cast<size_t>(index));
}

void JsonObject::Reset(int typeCode) {
  switch (typeCode) {
    case kTypeNull:
      document_->value = nullptr;
      break;
    case kTypeArray:  // the opposite of TypeOf's meaning, as the codes are defined
      document_->value = Json::object();
      break;
    case kTypeObject:
      document_->value = Json::array();
      break;
    default:
      break;
  }
}

void JsonObject::SetRoot(std::string_view value, bool raw) {
  if (auto root = ValueOf(value, raw)) document_->value = std::move(*root);
}

bool JsonObject::Has(std::string_view key) const {
  if (key.empty()) return false;
  const Lookup lookup = Resolve(document_->value, key, false);
  return lookup.found == Found::Value && !lookup.value->is_null();
}

std::vector<std::string> JsonObject::Keys(std::string_view path) const {
  std::vector<std::string> names;
  const Lookup lookup = Resolve(document_->value, path, false);
  if (lookup.found != Found::Value) return names;
  const Json& value = *lookup.value;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) names.push_back(ToGbk(it.key()));
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i) names.push_back(std::to_string(i));
  }
  return names;
}

int JsonObject::TypeOf(std::string_view path) const {
  const Lookup lookup = Resolve(document_->value, path, false);
  switch (lookup.found) {
    case Found::Unfollowable:
      return kTypeOther;
    case Found::Missing:
      return kTypeNull;
    case Found::Value:
      break;
  }
  switch (lookup.value->type()) {
    case Json::value_t::null:
      return kTypeNull;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return kTypeNumber;
    case Json::value_t::array:
      return kTypeArray;
    case Json::value_t::object:
      return kTypeObject;
    case Json::value_t::string:
      return kTypeText;
    default:
      return kTypeOther;
  }
}

}  // namespace zentrova
