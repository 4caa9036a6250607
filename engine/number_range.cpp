#include "engine/number_range.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "foundation/text.h"

namespace zentrova {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Past this many digits a whole number written out in full is longer than any
// double; a start text whose exponent asks for more is read as a double.
constexpr std::size_t kLongestSpelledOut = 309;

// The decimal number at the head of a (half-width) text, exactly as typed:
// leading white space, an optional sign, digits with an optional fraction,
// and an optional exponent.
struct DecimalHead {
  bool found = false;
  bool negative = false;
  std::string digits;       // integer and fraction digits together
  std::int64_t scale = 0;   // value = digits * 10^scale
  std::string spelled;      // the number's own characters, for strtod
};

DecimalHead ReadDecimalHead(std::string_view text) {
  DecimalHead head;
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  const std::size_t begin = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) head.negative = text[i++] == '-';
  std::size_t fractionDigits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) head.digits.push_back(text[i]);
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++fractionDigits) head.digits.push_back(text[i]);
  }
  if (head.digits.empty()) return DecimalHead{};
  head.found = true;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool negativeExponent = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
    if (j < text.size() && IsDigit(text[j])) {
      for (; j < text.size() && IsDigit(text[j]); ++j) {
        // Beyond any double either way; saturating keeps the arithmetic defined.
        exponent = std::min<std::int64_t>(exponent * 10 + (text[j] - '0'), 1'000'000'000);
      }
      if (negativeExponent) exponent = -exponent;
      i = j;
    }
  }
  head.scale = exponent - static_cast<std::int64_t>(fractionDigits);
  head.spelled = std::string(text.substr(begin, i - begin));
  return head;
}

// A whole number of any length: sign and magnitude, counted up one at a time.
class WholeNumber {
 public:
  WholeNumber(bool negative, std::string magnitude) : negative_(negative), magnitude_(std::move(magnitude)) {
    const std::size_t first = magnitude_.find_first_not_of('0');
    magnitude_ = first == std::string::npos ? "0" : magnitude_.substr(first);
    if (magnitude_ == "0") negative_ = false;
  }

  void AppendTo(std::string& out) const {
    if (negative_) out.push_back('-');
    out += magnitude_;
  }

  void Increment() {
    if (negative_) {
      DecrementMagnitude();
      if (magnitude_ == "0") negative_ = false;
    } else {
      IncrementMagnitude();
    }
  }

 private:
  void IncrementMagnitude() {
    for (std::size_t k = magnitude_.size(); k-- > 0;) {
      if (magnitude_[k] != '9') {
        ++magnitude_[k];
        return;
      }
      magnitude_[k] = '0';
    }
    magnitude_.insert(magnitude_.begin(), '1');
  }

  void DecrementMagnitude() {  // magnitude above 0
    for (std::size_t k = magnitude_.size(); k-- > 0;) {
      if (magnitude_[k] != '0') {
        --magnitude_[k];
        break;
      }
      magnitude_[k] = '9';
    }
    if (magnitude_.size() > 1 && magnitude_.front() == '0') magnitude_.erase(0, 1);
  }

  bool negative_;
  std::string magnitude_;
};

// The head's value as a whole number, when it is one and can be spelled out.
std::optional<WholeNumber> AsWholeNumber(const DecimalHead& head) {
  if (!head.found) return WholeNumber(false, "0");
  const bool zero = head.digits.find_first_not_of('0') == std::string::npos;
  if (zero) return WholeNumber(false, "0");
  if (head.scale >= 0) {
    const std::size_t significant = head.digits.size() - head.digits.find_first_not_of('0');
    const auto length = static_cast<std::int64_t>(significant) + head.scale;
    if (length > static_cast<std::int64_t>(std::max(significant, kLongestSpelledOut))) return std::nullopt;
    return WholeNumber(head.negative, head.digits + std::string(static_cast<std::size_t>(head.scale), '0'));
  }
  const auto dropped = static_cast<std::size_t>(-head.scale);
  if (dropped >= head.digits.size()) return std::nullopt;  // not zero, so a fraction
  const std::string_view below(head.digits.data() + head.digits.size() - dropped, dropped);
  if (below.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
  return WholeNumber(head.negative, head.digits.substr(0, head.digits.size() - dropped));
}

// count + 1 lines from the start text's number value, each ended by CR LF.
std::string RangeLines(std::string_view start, std::int32_t count) {
  const DecimalHead head = ReadDecimalHead(ToHalfWidth(start));
  std::string out;
  if (std::optional<WholeNumber> whole = AsWholeNumber(head)) {
    out.reserve(static_cast<std::size_t>(count + 1) * (head.digits.size() + 4));
    for (std::int32_t i = 0;; ++i) {
      whole->AppendTo(out);
      out += "\r\n";
      if (i == count) break;
      whole->Increment();
    }
    return out;
  }
  const double value = std::strtod(head.spelled.c_str(), nullptr);
  for (std::int32_t i = 0; i <= count; ++i) out += NumberToText(value + i) + "\r\n";
  return out;
}

}  // namespace

std::int32_t RangeCount(std::string_view start, std::string_view end) {
  const std::int64_t difference = static_cast<std::int64_t>(TextToInteger(end)) - TextToInteger(start);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(difference));
}

RangeExpansion ExpandNumberRange(std::string_view start, std::string_view end) {
  RangeExpansion result;
  if (start.size() != end.size()) {
    result.outcome = RangeExpansion::Outcome::LengthMismatch;
    result.message = std::string(kRangeLengthMismatchText);
    return result;
  }
  result.count = RangeCount(start, end);
  if (result.count < 0) {
    result.outcome = RangeExpansion::Outcome::StartAfterEnd;
    result.message = std::string(kRangeStartAfterEndText);
    return result;
  }
  if (static_cast<std::int64_t>(result.count) + 1 > kRangeMaxNumbers) {
    result.outcome = RangeExpansion::Outcome::TooManyNumbers;
    result.message = std::string(kRangeTooLongText);
    return result;
  }
  result.outcome = RangeExpansion::Outcome::Filled;
  result.boxText = result.count == 0 ? std::string(start) : RangeLines(start, result.count);
  return result;
}

}  // namespace zentrova
