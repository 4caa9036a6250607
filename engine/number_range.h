// The expansion of a first and a last tracking number into every number from
// the one to the other, one a line, as the "添加单号" windows fill a number box.
// Pure: the caller reads the two boxes, runs this anywhere (it may take a while
// for a long range) and applies the outcome to its box in one write. GBK texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/gbk_literal.h"

namespace zentrova {

inline constexpr GbkText kRangeLengthMismatchText = GbkTextOf<"单号长度不一致，请重新输入！">;
inline constexpr GbkText kRangeStartAfterEndText = GbkTextOf<"开始单号必须小于结束单号，请重新输入！">;
inline constexpr GbkText kRangeTooLongText = GbkTextOf<"一次最多添加100000个单号，请重新输入！">;

// The most numbers one expansion writes; a longer range is refused before the
// box is touched.
inline constexpr std::int64_t kRangeMaxNumbers = 100000;

struct RangeExpansion {
  enum class Outcome {
    Filled,            // the box gets `boxText`; the window closes
    LengthMismatch,    // message, the box keeps its text, the window stays open
    TooManyNumbers,    // message, the box keeps its text, the window stays open
    StartAfterEnd,     // the box is emptied, then the message; the window stays open
  };
  Outcome outcome = Outcome::Filled;
  std::string boxText;  // Filled: the start text as typed (count 0) or the lines, each ended by CR LF
  std::string message;  // the message of the other outcomes
  std::int32_t count = 0;  // end's integer value less start's, reduced to 32 bits (0 on a length mismatch)
};

// The count of a range: the integer values of the two texts (TextToInteger),
// their difference reduced modulo 2^32 to a signed 32-bit number.
std::int32_t RangeCount(std::string_view start, std::string_view end);

// The whole expansion of the start and end texts.
RangeExpansion ExpandNumberRange(std::string_view start, std::string_view end);

}  // namespace zentrova
