// Feeds arbitrary bytes to the workbook scan as the workbook stream of a
// well-formed container, in this process, so the fuzzer spends its inputs on
// the BIFF records rather than on the container around them.
#include <cstdint>
#include <string>
#include <string_view>

#include "records/biff_scan.h"
#include "records/compound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  const auto book = zentrova::biff_scan::Scan(zentrova::BuildCompoundFile("Workbook", stream));
  if (book) {
    size_t cells = 0;
    for (const auto& sheet : book->sheets) {
      cells += sheet.bool_err.size();
      for (const auto& [key, index] : sheet.shared_cells) cells += index < book->shared_strings.size();
    }
    (void)cells;
  }
  return 0;
}
