// What the records commands cost on a big result list, side by side in one
// run with the floor they cannot beat: the same bytes written or read with
// one plain file write / read.
//  - filter: the snapshot written whole (temporary file, rename; a scratch
//    file, so not synced) and the rows it drops deleted, against one plain
//    write of the snapshot's bytes;
//  - "显示所有": the snapshot read, decoded and put back into the list,
//    against one plain read of its bytes into a buffer that is kept from
//    round to round (a fresh one would add its page faults to the floor);
//  - text export: as the window does it (the rows taken when the command
//    starts, the file built from them as it is written), beside the file's
//    text built whole first and then written, against one plain write of the
//    file's bytes;
//  - HTML export: built and written in one pass, against one plain write.
// The plain writes are given both without and with a sync, since the
// exports (files the user keeps) sync before they rename.
// The machinery the lists and files use is measured against what it
// replaces, on the same rows: packed rows against a vector of strings per
// row (filling, dropping the rows a filter drops, heap bytes), the row-id
// index against std::unordered_map, and write-behind (pieces written on a
// thread of their own) against the same pieces written in turn.
// Every measure runs once a round and the rounds follow each other, so a
// disk or a neighbour that slows down for a while slows every measure alike;
// each line gives the shortest and the median round.
//   list_records_bench [--rows N] [--repeat N] [--dir DIR] [--only text|machinery]
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "result_rows.h"
#include "engine/result_columns.h"
#include "foundation/date_time.h"
#include "foundation/file_io.h"
#include "records/list_export.h"
#include "records/list_filters.h"
#include "records/list_kinds.h"
#include "records/list_snapshot.h"
#include "records/write_behind.h"

namespace {

using namespace zentrova;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// One timed piece of work; `prepare` runs untimed before each round of it.
struct Measure {
  Measure(std::string name_, std::function<void()> prepare_, std::function<void()> body_)
      : name(std::move(name_)), prepare(std::move(prepare_)), body(std::move(body_)) {}

  std::string name;
  std::function<void()> prepare;
  std::function<void()> body;
  std::vector<double> seconds;

  double Min() const { return *std::min_element(seconds.begin(), seconds.end()); }
  double Median() const {
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

void RunRounds(std::vector<Measure*>& measures, int repeat) {
  for (int round = 0; round < repeat; ++round) {
    for (Measure* measure : measures) {
      if (measure->prepare) measure->prepare();
      const auto start = Steady::now();
      measure->body();
      measure->seconds.push_back(std::chrono::duration<double>(Steady::now() - start).count());
    }
  }
}

bool PlainWrite(const fs::path& path, const std::string& bytes, bool sync) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (sync) ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

// Reads the file into `buffer`, which keeps its pages from one round to the next.
size_t PlainRead(const fs::path& path, std::string& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t done = 0;
  for (ssize_t n; done < buffer.size() && (n = ::read(fd, buffer.data() + done, buffer.size() - done)) > 0;) {
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done;
}

void Line(const Measure& m, size_t bytes) {
  std::printf("%-34s min %8.1f ms  median %8.1f ms  %7.1f MB\n", m.name.c_str(), m.Min() * 1000, m.Median() * 1000,
              bytes / 1e6);
}

void Ratio(const Measure& ours, const Measure& floor) {
  std::printf("  %s / %s: x%.2f (min)  x%.2f (median)\n", ours.name.c_str(), floor.name.c_str(),
              ours.Min() / floor.Min(), ours.Median() / floor.Median());
}

// Removes a file before a write, so that no round pays for freeing an older one.
std::function<void()> Fresh(const fs::path& path) {
  return [path] {
    std::error_code ignored;
    fs::remove(path, ignored);
  };
}

// The text file's layout built by the bench itself, so the two ways of
// writing it below differ only in who writes the pieces.
void PutText(ByteWriter& writer, const std::vector<PackedRow>& rows) {
  for (const PackedRow& row : rows) {
    writer.Reserve(row.TextBytes() + row.size() + 2);
    for (std::string_view cell : row) {
      writer.Put(cell);
      writer.Put('%');
    }
    writer.Put("\r\n");
  }
}

bool TextInTurn(const std::vector<PackedRow>& rows, const fs::path& path) {
  AtomicFileWriter file(path);
  std::string buffer;
  ByteWriter writer(buffer, size_t{1} << 20,
                    [&](std::string& full, size_t used) { return file.Append(std::string_view(full.data(), used)); });
  PutText(writer, rows);
  writer.Finish();
  return file.Commit();
}

bool TextBehind(const std::vector<PackedRow>& rows, const fs::path& path) {
  return WriteFileAsBuilt(path, WriteDurability::kSynced, [&](ByteWriter& writer) { PutText(writer, rows); });
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Packed rows, the row-id index and write-behind, each against what it replaces.
void Machinery(const std::vector<TextTable::Row>& rows, const ListKind& kind, const fs::path& dir, int repeat) {
  const ListFilter& unsigned_ = kind.filters[0];
  TextTable list(kind.titles);
  list.ReplaceAll(rows);
  const std::vector<TextTable::RowId> doomedIds = RowsFilteredOut(list, unsigned_);
  std::vector<bool> doomed(rows.size(), false);  // the same rows by place
  for (size_t i = 0; i < rows.size(); ++i) doomed[i] = !FilterKeepsCell(unsigned_, rows[i][unsigned_.column]);

  size_t packedHeap = 0, stringsHeap = 0;
  std::vector<TextTable::Row> copy;
  // Both fills copy the texts from the same rows, and nothing else.
  Measure packedFill{"packed rows: fill", [&] { list.Clear(); }, [&] {
                       const size_t before = HeapInUse();
                       std::vector<PackedRow> packed;
                       packed.reserve(rows.size());
                       for (const TextTable::Row& row : rows) packed.emplace_back(row, kind.titles.size());
                       list.ReplaceAll(std::move(packed));
                       packedHeap = HeapInUse() - before;
                     }};
  Measure stringsFill{"strings per row: fill", [&] { copy = {}; }, [&] {
                        const size_t before = HeapInUse();
                        copy = rows;
                        stringsHeap = HeapInUse() - before;
                      }};
  Measure packedDrop{"packed rows: drop the filtered", [&] { list.ReplaceAll(rows); },
                     [&] { list.RemoveRows(RowsFilteredOut(list, unsigned_)); }};
  Measure stringsDrop{"strings per row: drop the filtered", [&] { copy = rows; }, [&] {
                        size_t out = 0;
                        for (size_t i = 0; i < copy.size(); ++i) {
                          if (!doomed[i]) copy[out++] = std::move(copy[i]);
                        }
                        copy.resize(out);
                      }};
  std::vector<std::uint64_t> ids(rows.size());
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = 1 + i;
  size_t found = 0;
  Measure index{"row-id index: build + find all", nullptr, [&] {
                  RowIdIndex table;
                  table.Rebuild(ids);
                  for (std::uint64_t id : ids) found += table.Find(id);
                }};
  Measure map{"unordered_map: build + find all", nullptr, [&] {
                std::unordered_map<std::uint64_t, size_t> table;
                table.reserve(ids.size());
                for (size_t i = 0; i < ids.size(); ++i) table.emplace(ids[i], i);
                for (std::uint64_t id : ids) found += table.find(id)->second;
              }};
  list.ReplaceAll(rows);
  const std::vector<PackedRow> taken = list.RowSnapshot();
  Measure inTurn{"text pieces written in turn", Fresh(dir / "turn.txt"), [&] { TextInTurn(taken, dir / "turn.txt"); }};
  Measure behind{"text pieces written behind", Fresh(dir / "behind.txt"),
                 [&] { TextBehind(taken, dir / "behind.txt"); }};
  std::vector<Measure*> measures = {&packedFill, &stringsFill, &packedDrop, &stringsDrop, &index, &map, &inTurn, &behind};
  RunRounds(measures, repeat);
  for (const Measure* m : measures) Line(*m, 0);
  std::printf("  heap: packed rows %.1f MB, strings per row %.1f MB (%zu of %zu rows dropped)\n", packedHeap / 1e6,
              stringsHeap / 1e6, doomedIds.size(), rows.size());
  Ratio(packedFill, stringsFill);
  Ratio(packedDrop, stringsDrop);
  Ratio(index, map);
  Ratio(behind, inTurn);
  if (ReadWholeFile(dir / "turn.txt") != ReadWholeFile(dir / "behind.txt")) std::fprintf(stderr, "texts differ\n");
  if (found == 0) std::fprintf(stderr, "nothing found\n");
}

}  // namespace

int main(int argc, char** argv) {
  size_t rowCount = 100000;
  int repeat = 3;
  bool onlyText = false;
  bool onlyMachinery = false;
  fs::path dir = fs::temp_directory_path() / ("zentrova_list_records_bench_" + std::to_string(::getpid()));
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) rowCount = std::strtoul(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--only") && !std::strcmp(argv[i + 1], "text")) onlyText = true;
    else if (!std::strcmp(argv[i], "--only") && !std::strcmp(argv[i + 1], "machinery")) onlyMachinery = true;
    else {
      std::fprintf(stderr, "usage: list_records_bench [--rows N] [--repeat N] [--dir DIR] [--only text|machinery]\n");
      return 2;
    }
  }
  fs::create_directories(dir);
  const ListKind& kind = ResultListKind();
  TextTable list(kind.titles);
  const fs::path snapshot = dir / kind.snapshotFile;
  const fs::path plain = dir / "plain.bin";
  const fs::path txt = dir / "out.txt";
  const fs::path html = dir / "out.html";
  const ListFilter& unsigned_ = kind.filters[0];  // 只看未签收

  std::printf("%zu rows x %zu columns, %d interleaved rounds, folder %s\n", rowCount, kind.titles.size(), repeat,
              dir.c_str());

  // The rows the filter measures put back each round; the text measures
  // alone build the list a part at a time and keep no second copy.
  std::vector<TextTable::Row> rows;
  if (onlyText) {
    for (size_t from = 0; from < rowCount; from += 10000) {
      list.AppendRows(bench::BenchResultRows(std::min<size_t>(10000, rowCount - from), from));
    }
  } else {
    rows = bench::BenchResultRows(rowCount);
  }
  if (onlyMachinery) {
    Machinery(rows, kind, dir, repeat);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
  }
  std::string snapshotBytes;
  std::string readBuffer;
  if (!onlyText) {
    snapshotBytes = EncodeListSnapshot(rows, kind.titles.size());
    readBuffer.assign(snapshotBytes.size(), '\0');
    WriteWholeFile(dir / "read.bin", snapshotBytes);
  }
  size_t kept = 0;
  Measure filter{"filter (snapshot+del)",
                 [&] {
                   list.ReplaceAll(rows);
                   Fresh(snapshot)();
                 },
                 [&] {
                   const FilterResult result = FilterList(list, unsigned_, snapshot);
                   if (!result.snapshotSaved) std::fprintf(stderr, "snapshot failed: %s\n", result.error.c_str());
                   kept = list.RowCount();
                 }};
  Measure snapshotOnly{"  snapshot write",
                       [&] {
                         list.ReplaceAll(rows);
                         Fresh(snapshot)();
                       },
                       [&] { SaveListViewSnapshot(list, snapshot); }};
  Measure deletionsOnly{"  deletions", [&] { list.ReplaceAll(rows); },
                        [&] { list.RemoveRows(RowsFilteredOut(list, unsigned_)); }};
  Measure encodeOnly{"  snapshot bytes built alone", nullptr,
                     [&] { EncodeListSnapshot(rows, kind.titles.size()); }};
  Measure filterPlain{"plain write", Fresh(plain), [&] { PlainWrite(plain, snapshotBytes, false); }};
  Measure filterPlainSync{"plain write+sync", Fresh(plain), [&] { PlainWrite(plain, snapshotBytes, true); }};
  Measure restore{"show all (restore)",
                  [&] {
                    list.ReplaceAll(rows);
                    FilterList(list, unsigned_, snapshot);
                  },
                  [&] {
                    if (RestoreList(list, snapshot) != RestoreResult::Restored) std::fprintf(stderr, "restore failed\n");
                  }};
  Measure restorePlain{"plain read", nullptr, [&] { PlainRead(dir / "read.bin", readBuffer); }};

  std::vector<Measure*> measures;
  if (!onlyText) {
    measures = {&filter, &snapshotOnly, &deletionsOnly, &encodeOnly, &filterPlain, &filterPlainSync,
                &restore, &restorePlain};
    RunRounds(measures, repeat);
    Line(filter, snapshotBytes.size());
    std::printf("  kept %zu of %zu rows\n", kept, rowCount);
    Line(snapshotOnly, snapshotBytes.size());
    Line(deletionsOnly, 0);
    Line(encodeOnly, snapshotBytes.size());
    Line(filterPlain, snapshotBytes.size());
    Line(filterPlainSync, snapshotBytes.size());
    Ratio(filter, filterPlain);
    Ratio(filter, filterPlainSync);
    if (list.RowCount() != rowCount) std::fprintf(stderr, "restored %zu rows\n", list.RowCount());
    Line(restore, snapshotBytes.size());
    Line(restorePlain, snapshotBytes.size());
    Ratio(restore, restorePlain);
    list.ReplaceAll(rows);
  }
  rows = {};
  snapshotBytes = {};
  readBuffer = {};

  const std::string text = ListAsText(list, kind.textSeparator);
  Measure textExport{"text export (as the window)", Fresh(txt), [&] {
                       const std::vector<PackedRow> taken = list.RowSnapshot();
                       if (!WriteRowsAsText(taken, kind.textSeparator, txt)) std::fprintf(stderr, "text failed\n");
                     }};
  Measure textWhole{"text built whole, then written", Fresh(txt),
                    [&] { WriteWholeFile(txt, ListAsText(list, kind.textSeparator)); }};
  Measure textPlain{"text plain write", Fresh(plain), [&] { PlainWrite(plain, text, false); }};
  Measure textPlainSync{"text plain write+sync", Fresh(plain), [&] { PlainWrite(plain, text, true); }};
  Measure taking{"  rows taken alone", nullptr, [&] { list.RowSnapshot(); }};
  // The streamed file is written last in a round, so it is the one compared below.
  measures = {&textWhole, &textPlain, &textPlainSync, &taking, &textExport};
  RunRounds(measures, repeat);
  Line(textExport, text.size());
  Line(textWhole, text.size());
  Line(textPlain, text.size());
  Line(textPlainSync, text.size());
  Line(taking, 0);
  Ratio(textExport, textPlainSync);
  Ratio(textWhole, textPlainSync);
  if (ReadWholeFile(txt) != text) std::fprintf(stderr, "the streamed text file differs from the text built whole\n");
  if (onlyText) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
  }

  const std::string date = HtmlTitleDate({2016, 8, 6, 9, 5, 7});
  const std::string page = ListAsHtml(list, date, true).value_or("");
  // As the window writes it: built and written in one pass.
  Measure htmlExport{"HTML export", Fresh(html),
                     [&] { WriteListViewAsHtml(list, html, true, GetSystemClock()); }};
  Measure htmlPlain{"HTML plain write", Fresh(plain), [&] { PlainWrite(plain, page, false); }};
  Measure htmlPlainSync{"HTML plain write+sync", Fresh(plain), [&] { PlainWrite(plain, page, true); }};
  measures = {&htmlExport, &htmlPlain, &htmlPlainSync};
  RunRounds(measures, repeat);
  Line(htmlExport, page.size());
  Line(htmlPlain, page.size());
  Line(htmlPlainSync, page.size());
  Ratio(htmlExport, htmlPlainSync);

  list.Clear();
  Machinery(bench::BenchResultRows(rowCount), kind, dir, repeat);

  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
