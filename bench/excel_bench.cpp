// The Excel commands against their parts and against the classic pure-Python
// pair, side by side in one run on one 65,535 x 17 sheet of typical result
// rows, each phase in a process of its own (wall time, CPU time, peak memory):
//   xls-tool write             against xlwt writing the same cells
//   xls-tool dump              against xlrd turning every cell into its text and
//                              writing it as the dump does, on a sheet of texts and
//                              on one with four date-time columns (--rounds N
//                              interleaved rounds, 3 by default: min and median)
//   export through the scratch database and through the template
//                              against the writer alone on the same rows
//   the import (pauses left out) against the reader alone on the same workbook,
//                              in interleaved rounds (wall and CPU ratios, peak memory)
//   excel_bench [rows] [--write | --reader]  (needs /usr/bin/python3 with
//                               python3-xlwt and python3-xlrd: tools/install-deps.sh --fixtures;
//                               --write runs only the writing and export phases, --reader
//                               only the reading ones: dump against xlrd, reader, import)
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/xls_bench_support.h"
#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "records/excel_export.h"
#include "records/excel_import.h"
#include "records/xls/xls_reader.h"
#include "records/xls/xls_writer.h"

namespace {

using namespace zentrova;
using bench::Phase;
using bench::RunPhase;
namespace fs = std::filesystem;

const char kXlwtScript[] = R"(import sys, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet(sys.argv[3])
with open(sys.argv[1], encoding="utf-8") as f:
    for r, line in enumerate(f):
        for c, cell in enumerate(line.rstrip("\n").split("\t")):
            if cell:
                ws.write(r, c, cell)
wb.save(sys.argv[2])
)";

// The same rows with four columns of date-time cells (查询时间, 发出物流时间,
// 最后更新时间 and 发出日期 under date formats), as a user's workbook holds them.
const char kXlwtDatesScript[] = R"(import sys, datetime, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Sheet1")
full = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
day = xlwt.easyxf(num_format_str="yyyy-mm-dd")
dates = {1: full, 4: full, 6: full, 11: day}
with open(sys.argv[1], encoding="utf-8") as f:
    for r, line in enumerate(f):
        for c, cell in enumerate(line.rstrip("\n").split("\t")):
            if not cell:
                continue
            if r > 0 and c in dates:
                fmt = "%Y-%m-%d %H:%M:%S" if dates[c] is full else "%Y-%m-%d"
                when = datetime.datetime.strptime(cell, fmt) + datetime.timedelta(seconds=r * 37 if c == 1 else 0)
                ws.write(r, c, when, dates[c])
            else:
                ws.write(r, c, cell)
wb.save(sys.argv[2])
)";

// xlrd reading every cell and writing it out as xls-tool dump does: each
// cell's text by the program's rule (whole numbers below 10^15 with all their
// digits, other numbers by "%.13g" with a three-digit exponent, booleans 真/假, date-times as 2016年8月6日9时5分7秒 shortened),
// escaped, cells joined by TAB, one line a row.
const char kXlrdScript[] = R"(import sys, xlrd
def number(v):
    if v.is_integer() and abs(v) < 1e15: return "%.0f" % v
    t = "%.13g" % v
    if "e" in t:
        m, e = t.split("e")
        t = m + "e" + e[0] + e[1:].rjust(3, "0")
    return t
def date(v, mode):
    y, mo, d, h, mi, s = xlrd.xldate_as_tuple(v, mode)
    t = "%d年%d月%d日" % (y, mo, d)
    if s: t += "%d时%d分%d秒" % (h, mi, s)
    elif mi: t += "%d时%d分" % (h, mi)
    elif h: t += "%d时" % h
    return t
def escape(t):
    if "\\" in t or "\t" in t or "\n" in t or "\r" in t:
        t = t.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")
    return t
book = xlrd.open_workbook(sys.argv[1])
out = sys.stdout
for sheet in book.sheets():
    out.write("sheet " + sheet.name + "\n")
    for r in range(sheet.nrows):
        cells = []
        for cell in sheet.row(r):
            k = cell.ctype
            if k == xlrd.XL_CELL_TEXT: cells.append(escape(cell.value))
            elif k == xlrd.XL_CELL_NUMBER: cells.append(number(cell.value))
            elif k == xlrd.XL_CELL_DATE: cells.append(date(cell.value, book.datemode))
            elif k == xlrd.XL_CELL_BOOLEAN: cells.append("真" if cell.value else "假")
            else: cells.append("")
        out.write("\t".join(cells) + "\n")
)";

// Runs a program with standard input from `in` (or /dev/null) and output to /dev/null.
Phase RunProgram(const std::vector<std::string>& argv, const fs::path& in = "/dev/null") {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int input = open(in.c_str(), O_RDONLY);
    int output = open("/dev/null", O_WRONLY);
    if (input < 0 || output < 0) _exit(127);
    dup2(input, 0);
    dup2(output, 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return bench::WaitPhase(pid, start);
}

class NoPauses : public ExcelImportView {
 public:
  void ShowMessage(const std::string&) override { ++messages; }
  bool AskOkCancel(const std::string&) override { return true; }
  void SetStatus(const std::string&) override {}
  void SetProgress(int) override {}
  void Pause(int) override {}
  void Requery() override {}
  int messages = 0;
};

void Print(const char* name, const Phase& phase) {
  std::printf("%-44s %8.2f %8.2f %10.1f %s\n", name, phase.seconds, phase.cpu_seconds, phase.peak_kib / 1024.0,
              phase.exit_code == 0 ? "yes" : "NO");
}

// A ratio means nothing when either run failed (xlrd or xlwt missing, a tool refusing the file).
bool BothRan(const char* name, const Phase& ours, const Phase& theirs) {
  if (ours.exit_code == 0 && theirs.exit_code == 0) return true;
  std::printf("%-44s not measured: a run failed (xlrd and xlwt come with tools/install-deps.sh --fixtures)\n", name);
  return false;
}

void Ratio(const char* name, const Phase& ours, const Phase& theirs, double target) {
  if (!BothRan(name, ours, theirs)) return;
  std::printf("%-44s wall %.3f  cpu %.3f  (target %.2f)\n", name, ours.seconds / theirs.seconds,
              ours.cpu_seconds / theirs.cpu_seconds, target);
}

// The wall-time and CPU-time ratios of each round, each with its least and its median.
void RoundRatios(const char* name, const std::vector<Phase>& ours, const std::vector<Phase>& theirs, double target) {
  std::vector<double> wall, cpu;
  for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
    if (!BothRan(name, ours[i], theirs[i])) return;
    wall.push_back(ours[i].seconds / theirs[i].seconds);
    cpu.push_back(ours[i].cpu_seconds / theirs[i].cpu_seconds);
  }
  if (wall.empty()) return;
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("%-44s wall min %.3f  median %.3f  cpu min %.3f  median %.3f  (target %.2f, %zu rounds)\n", name,
              wall.front(), wall[wall.size() / 2], cpu.front(), cpu[cpu.size() / 2], target, wall.size());
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = 65535;
  bool write_only = false, reader_only = false;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--write") write_only = true;
    else if (std::string(argv[i]) == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::string(argv[i]) == "--reader") reader_only = true;
    else count = std::strtoul(argv[i], nullptr, 10);
  }
  const fs::path dir = fs::temp_directory_path() / ("zentrova-excel-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "Data");
  const std::string tool = std::string(ZENTROVA_BUILD_DIR) + "/tools/xls-tool/xls-tool";
  const std::string python = "/usr/bin/python3";

  const std::vector<std::string> titles = ResultColumnTitles();
  const std::vector<std::vector<std::string>> rows = bench::TypicalResultRows(count);
  std::string tsv;
  for (const std::string& t : titles) tsv += GbkToUtf8(t) + (&t == &titles.back() ? "\n" : "\t");
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) tsv += GbkToUtf8(row[c]) + (c + 1 == row.size() ? "\n" : "\t");
  }
  WriteWholeFile(dir / "rows.tsv", tsv);
  tsv.clear();
  tsv.shrink_to_fit();
  const fs::path ours = dir / "ours.xls";

  // Each pair runs back to back, so both see the same machine.
  const Phase tool_write = RunProgram({tool, "write", ours.string(), "Sheet1"}, dir / "rows.tsv");
  const Phase xlwt = reader_only ? Phase{}
                                 : RunProgram({python, "-c", kXlwtScript, (dir / "rows.tsv").string(),
                                               (dir / "xlwt.xls").string(), "Sheet1"});
  // The dump against xlrd on a sheet of texts (our writer's) and on one with
  // four columns of date-times (xlwt's), in interleaved rounds.
  const fs::path dated = dir / "dated.xls";
  std::vector<Phase> tool_dump, xlrd, tool_dump_dated, xlrd_dated;
  if (!write_only) {
    RunProgram({python, "-c", kXlwtDatesScript, (dir / "rows.tsv").string(), dated.string()});
    for (int round = 0; round < rounds; ++round) {
      tool_dump.push_back(RunProgram({tool, "dump", ours.string()}));
      xlrd.push_back(RunProgram({python, "-c", kXlrdScript, ours.string()}));
      tool_dump_dated.push_back(RunProgram({tool, "dump", dated.string()}));
      xlrd_dated.push_back(RunProgram({python, "-c", kXlrdScript, dated.string()}));
    }
  }

  // The writer on views of the rows the roads take: no copy of a cell.
  const Phase writer = reader_only ? Phase{} : RunPhase([&] {
    std::vector<XlsSheetView> sheets{XlsSheetView(kListExportSheet)};
    for (const std::string& title : titles) sheets[0].AddCell(title);
    sheets[0].EndRow();
    for (const auto& row : rows) {
      for (const std::string& cell : row) sheets[0].AddCell(cell);
      sheets[0].EndRow();
    }
    return WriteXlsWorkbookFromViews(dir / "writer.xls", sheets).ok() ? 0 : 1;
  });
  const Phase db_road = reader_only ? Phase{} : RunPhase([&] {
    ExportScratchDatabase database(dir);
    return ExportListThroughDatabase(database, titles, rows, kListExportSheet, dir / "db.xls").ok() ? 0 : 1;
  });
  const Phase template_road = RunPhase([&] { return ExportListThroughTemplate(rows, dir / "template.xls").ok() ? 0 : 1; });

  // The reader alone and the import on the same workbook, in interleaved rounds.
  std::vector<Phase> reader, import;
  for (int round = 0; round < (write_only ? 0 : rounds); ++round) {
    reader.push_back(RunPhase([&] {
      XlsSheetResult read = ReadXlsFirstSheet(dir / "template.xls");
      if (!read.ok() || read.sheet.row_count != count + 1) return 1;
      size_t bytes = 0;
      for (size_t r = 0; r < read.sheet.row_count; ++r) {
        for (size_t c = 0; c < read.sheet.column_count; ++c) bytes += read.sheet.CellText(r, c).size();
      }
      return bytes > 0 ? 0 : 1;
    }));
    import.push_back(RunPhase([&] {
      ExcelImportState state;
      TextTable results(titles);
      NoPauses view;
      ImportExcelWorkbook(dir, dir / "template.xls", ImportRoad::kImportOnly, state, results, view);
      return results.RowCount() == count && view.messages == 0 ? 0 : 1;
    }));
  }

  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 1) load[0] = -1;
  std::printf("%zu rows x 17 columns; load average at the end %.2f %.2f %.2f\n", count, load[0], load[1], load[2]);
  std::printf("%-44s %8s %8s %10s %s\n", "phase", "seconds", "cpu s", "peak MiB", "ok");
  if (!reader_only) Print("xls-tool write (TSV to workbook)", tool_write);
  if (!reader_only) Print("xlwt writing the same cells", xlwt);
  if (!write_only) {
    for (int round = 0; round < rounds; ++round) {
      Print("xls-tool dump (texts)", tool_dump[round]);
      Print("xlrd dumping the same (texts)", xlrd[round]);
      Print("xls-tool dump (four date-time columns)", tool_dump_dated[round]);
      Print("xlrd dumping the same (dates)", xlrd_dated[round]);
    }
  }
  if (!reader_only) Print("writer alone (the list's rows)", writer);
  if (!reader_only) Print("export through the scratch database", db_road);
  if (!reader_only) Print("export through the template", template_road);
  for (size_t round = 0; round < reader.size(); ++round) {
    Print("reader alone (first sheet, every cell text)", reader[round]);
    Print("import (staging, load; pauses left out)", import[round]);
  }
  std::printf("ratios\n");
  if (!reader_only) Ratio("xls-tool write / xlwt", tool_write, xlwt, 0.15);
  if (!write_only) {
    RoundRatios("xls-tool dump / xlrd (texts)", tool_dump, xlrd, 0.25);
    RoundRatios("xls-tool dump / xlrd (date-times)", tool_dump_dated, xlrd_dated, 0.25);
  }
  if (!reader_only) Ratio("scratch-database export / writer", db_road, writer, 2);
  if (!reader_only) Ratio("template export / writer", template_road, writer, 2);
  if (!write_only) {
    RoundRatios("import / reader", import, reader, 2);
    double peak = 0;
    for (const Phase& phase : import) peak = std::max(peak, phase.peak_kib / 1024.0);
    std::printf("%-44s %.1f MiB (target below 250 MB)\n", "import peak memory, most of any round", peak);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
