// The courier table and the hundred-number reply are %-decoded outside bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/codec.h"

// Runs outside bytes through the %-decoder (both ways), the %u decoder and the hex parser; the
// plain %-decode must not come out longer than its input or hold a NUL byte, and the %u decode
// must not grow.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string plain = zentrova::DecodeUrlText(text);
  if (plain.size() > size || plain.find('\0') != std::string::npos) __builtin_trap();
  zentrova::DecodeUrlText(text, true);
  std::string percentU = zentrova::DecodePercentU(text);
  if (percentU.size() > size) __builtin_trap();
  zentrova::ParseHexInteger(text);
  return 0;
}
