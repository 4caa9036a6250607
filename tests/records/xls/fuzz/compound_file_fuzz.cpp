// Feeds arbitrary bytes to the compound-file reader, in this process: every
// offset and sector chain of a hostile container must stay inside the bytes.
// (The whole read of a workbook over it is fuzzed by xls_reader_fuzz.)
#include <cstdint>
#include <string>
#include <string_view>

#include "records/xls/compound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"Workbook", "Book"}) {
    const auto stream = zentrova::ReadCompoundStream(bytes, name);
    // A stream read from the container is never larger than the container.
    if (stream && stream->size() > size) __builtin_trap();
  }
  (void)zentrova::HasCompoundFileSignature(bytes);
  return 0;
}
