// Feeds arbitrary bytes to the xls reader as a file and reads every sheet's
// texts, and to the compound-file reader and the workbook-stream scan directly.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "records/biff_scan.h"
#include "records/compound_file.h"
#include "records/xls_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)zentrova::ReadCompoundStream(bytes, "Workbook");
  (void)zentrova::biff_scan::Scan(bytes);

  char path[] = "/tmp/zentrova-xls-fuzz-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  zentrova::XlsWorkbook book = zentrova::XlsWorkbook::Open(path);
  if (book.ok()) {
    for (size_t i = 0; i < book.SheetNames().size(); ++i) {
      zentrova::XlsSheet sheet;
      if (book.ReadSheet(i, sheet) != zentrova::XlsReadError::kNone) continue;
      size_t total = 0;
      for (size_t r = 0; r < sheet.rows.size(); ++r) {
        for (size_t c = 0; c < sheet.rows[r].size(); ++c) total += sheet.CellText(r, c).size();
      }
      (void)total;
      (void)sheet.Titles();
    }
  }
  unlink(path);
  return 0;
}
