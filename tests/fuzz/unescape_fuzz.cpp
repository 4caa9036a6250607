// Relay replies are outside bytes; the unescaper must take any of them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string result = zentrova::UnescapeUnicodeText(text);
  // Decoding never grows a text beyond what its markers can expand to: each
  // input byte gives at most two bytes (a "{$}" gives two, a "’" one).
  if (result.size() > 2 * size + 2) __builtin_trap();
  return 0;
}
