// Trace times come from relay replies; reading them must never fail badly,
// and whatever reads as a date-time must be a real one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = zentrova::ParseDateTime(text);
  if (!parsed) {
    if (!(zentrova::TextToDateTime(text) == zentrova::kEmptyDateTime)) __builtin_trap();
    return 0;
  }
  if (!zentrova::IsValidDateTime(*parsed)) __builtin_trap();
  if (!(zentrova::DateTimeFromSeconds(zentrova::DateTimeToSeconds(*parsed)) == *parsed)) __builtin_trap();
  // The Chinese text of a date-time reads back as the same date-time.
  auto again = zentrova::ParseDateTime(zentrova::DateTimeToText(*parsed));
  if (!again || !(*again == *parsed)) __builtin_trap();
  return 0;
}
