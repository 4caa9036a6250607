// Feeds arbitrary bytes to the whole in-process read of a workbook file: the
// container, the globals, every sheet and every cell's text. Bytes that are
// no compound file are taken as the workbook stream of a well-formed one, so
// the fuzzer also spends its inputs on the BIFF records themselves.
#include <cstdint>
#include <string>
#include <string_view>

#include "records/xls/compound_file.h"
#include "records/xls/xls_cell.h"
#include "records/xls/xls_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!zentrova::HasCompoundFileSignature(bytes)) bytes = zentrova::BuildCompoundFile("Workbook", bytes);
  zentrova::XlsWorkbook book = zentrova::XlsWorkbook::FromBytes(std::move(bytes), "fuzz input");
  if (!book.ok()) {
    if (book.message().empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  for (size_t s = 0; s < book.SheetNames().size(); ++s) {
    zentrova::XlsSheet sheet;
    if (book.ReadSheet(s, sheet) != zentrova::XlsReadError::kNone) continue;
    if (sheet.row_count > zentrova::kXlsMaxRows || sheet.column_count > zentrova::kXlsMaxColumns) __builtin_trap();
    size_t bytes_seen = 0;
    for (size_t r = 0; r < sheet.row_count; ++r) {
      if (sheet.RowWidth(r) > sheet.column_count) __builtin_trap();
      for (size_t c = 0; c < sheet.RowWidth(r); ++c) bytes_seen += sheet.CellText(r, c).size();
    }
    if (sheet.RowWidth(sheet.row_count) != 0) __builtin_trap();  // nothing kept below the used range
    (void)sheet.Titles();
    (void)bytes_seen;
  }
  return 0;
}
