// Time and peak memory to write a full-size result-list workbook (17 columns,
// the title row and 65,535 rows) and to read it back, each phase in its own
// process so its peak resident size is its own.
//   xls_bench [rows]
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/xls_bench_support.h"
#include "records/xls/xls_reader.h"
#include "records/xls/xls_writer.h"
#include "records/xls_templates.h"

namespace {

using namespace zentrova;

// The baseline check expects the template's first sheet to bring exactly one row of its own (the
// title row) before the result rows.
std::vector<XlsSheetData> ResultListWorkbook(size_t rows) {
  std::vector<XlsSheetData> sheets = ExportTemplateSheets();
  for (auto& row : bench::TypicalResultRows(rows)) sheets[0].rows.push_back(std::move(row));
  return sheets;
}

using bench::Phase;
using bench::RunPhase;

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument gives 0 rows from strtoul, so only the title row is written.
  const size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 65535;
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "zentrova-xls-bench.xls";

  // Building the rows alone gives the baseline, so write minus baseline is the time spent writing.
  // Each phase runs in a forked child, so each peak resident size belongs to that phase alone.
  Phase baseline = RunPhase([&] {
    std::vector<XlsSheetData> sheets = ResultListWorkbook(rows);
    return sheets[0].rows.size() == rows + 1 ? 0 : 1;
  });
  Phase write = RunPhase([&] {
    std::vector<XlsSheetData> sheets = ResultListWorkbook(rows);
    return WriteXlsWorkbook(file, sheets).ok() ? 0 : 1;
  });
  // Adding up every cell's text length makes the read produce each text, and a sheet with no text
  // at all counts as a failure.
  Phase read = RunPhase([&] {
    XlsSheetResult back = ReadXlsFirstSheet(file);
    if (!back.ok() || back.sheet.row_count != rows + 1) return 1;
    size_t bytes = 0;
    for (size_t r = 0; r < back.sheet.row_count; ++r) {
      for (size_t c = 0; c < back.sheet.column_count; ++c) bytes += back.sheet.CellText(r, c).size();
    }
    return bytes > 0 ? 0 : 1;
  });
  std::error_code ec;
  // Passing an error code keeps file_size from throwing when the write phase left no file.
  const auto size = std::filesystem::file_size(file, ec);
  std::printf("rows %zu x 17 columns, file %.1f MB\n", rows, static_cast<double>(size) / 1e6);
  std::printf("%-34s %8s %10s %s\n", "phase", "seconds", "peak MiB", "ok");
  std::printf("%-34s %8.2f %10.1f %s\n", "build the rows in memory (baseline)", baseline.seconds,
              baseline.peak_kib / 1024.0, baseline.exit_code == 0 ? "yes" : "NO");
  std::printf("%-34s %8.2f %10.1f %s\n", "rows + build + write workbook", write.seconds, write.peak_kib / 1024.0,
              write.exit_code == 0 ? "yes" : "NO");
  std::printf("%-34s %8.2f %10.1f %s\n", "read back whole sheet + texts", read.seconds, read.peak_kib / 1024.0,
              read.exit_code == 0 ? "yes" : "NO");
  // Rows per second include the title row: 65,535 rows read in 2 s give 65,536 / 2 = 32,768.
  std::printf("write beyond baseline: %.2f s; read rows per second: %.0f\n", write.seconds - baseline.seconds,
              (rows + 1) / read.seconds);
  std::filesystem::remove(file, ec);
  // The program exits 0 only when all three children exited 0.
  return baseline.exit_code == 0 && write.exit_code == 0 && read.exit_code == 0 ? 0 : 1;
}
