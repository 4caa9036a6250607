// What the records commands cost on a big result list, side by side in one
// run with the floor they cannot beat: the same bytes written or read with
// one plain file write / read.
//  - filter: the snapshot written whole (temporary file, rename; a scratch
//    file, so not synced) and the rows it drops deleted, against one plain
//    write of the snapshot's bytes;
//  - "显示所有": the snapshot read, decoded and put back into the list,
//    against one plain read of its bytes;
//  - text and HTML export: the file built from the list and written whole,
//    against one plain write of the file's bytes.
// The plain writes are given both without and with a sync, since the
// exports (files the user keeps) sync before they rename.
//   list_records_bench [--rows N] [--repeat N] [--dir DIR]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "result_rows.h"
#include "engine/result_columns.h"
#include "foundation/date_time.h"
#include "foundation/file_io.h"
#include "records/list_export.h"
#include "records/list_filters.h"
#include "records/list_kinds.h"
#include "records/list_snapshot.h"

namespace {

using namespace zentrova;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// The shortest of `repeat` timed runs of `body`; `prepare` runs untimed before each.
double Best(int repeat, const std::function<void()>& prepare, const std::function<void()>& body) {
  double best = 1e9;
  for (int i = 0; i < repeat; ++i) {
    if (prepare) prepare();
    const auto start = Steady::now();
    body();
    best = std::min(best, std::chrono::duration<double>(Steady::now() - start).count());
  }
  return best;
}

bool PlainWrite(const fs::path& path, const std::string& bytes, bool sync) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (sync) ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

size_t PlainRead(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string bytes(fs::file_size(path), '\0');
  const ssize_t n = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void Report(const char* what, double ours, double plain, double plainSynced, size_t bytes) {
  std::printf("%-22s %8.1f ms   plain %7.1f ms (x%.2f)   plain+sync %7.1f ms (x%.2f)   %6.1f MB\n", what,
              ours * 1000, plain * 1000, ours / plain, plainSynced * 1000, ours / plainSynced, bytes / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  size_t rowCount = 100000;
  int repeat = 3;
  fs::path dir = fs::temp_directory_path() / ("zentrova_list_records_bench_" + std::to_string(::getpid()));
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) rowCount = std::strtoul(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: list_records_bench [--rows N] [--repeat N] [--dir DIR]\n");
      return 2;
    }
  }
  fs::create_directories(dir);
  const ListKind& kind = ResultListKind();
  const std::vector<TextTable::Row> rows = bench::BenchResultRows(rowCount);
  TextTable list(kind.titles);
  const fs::path snapshot = dir / kind.snapshotFile;
  const fs::path plain = dir / "plain.bin";
  const ListFilter& unsigned_ = kind.filters[0];  // 只看未签收

  std::printf("%zu rows x %zu columns, best of %d, folder %s\n", rowCount, kind.titles.size(), repeat,
              dir.c_str());

  const std::string snapshotBytes = EncodeListSnapshot(rows, kind.titles.size());
  size_t kept = 0;
  // Every write goes to a fresh name, as a filter's does ("显示所有" deleted
  // the last snapshot), so no run pays for freeing an older file.
  auto fresh = [&](const fs::path& path) {
    return [&, path] {
      std::error_code ignored;
      fs::remove(path, ignored);
    };
  };
  const double filter = Best(
      repeat,
      [&] {
        list.ReplaceAll(rows);
        fresh(snapshot)();
      },
      [&] {
        const FilterResult result = FilterList(list, unsigned_, snapshot);
        if (!result.snapshotSaved) std::fprintf(stderr, "snapshot failed: %s\n", result.error.c_str());
        kept = list.RowCount();
      });
  const double filterPlain = Best(repeat, fresh(plain), [&] { PlainWrite(plain, snapshotBytes, false); });
  const double filterPlainSync = Best(repeat, fresh(plain), [&] { PlainWrite(plain, snapshotBytes, true); });
  Report("filter (snapshot+del)", filter, filterPlain, filterPlainSync, snapshotBytes.size());
  std::printf("  kept %zu of %zu rows\n", kept, rowCount);
  // Its two halves apart: the snapshot alone, the deletions alone.
  const double snapshotOnly = Best(
      repeat,
      [&] {
        list.ReplaceAll(rows);
        fresh(snapshot)();
      },
      [&] { SaveListViewSnapshot(list, snapshot); });
  const double deletionsOnly =
      Best(repeat, [&] { list.ReplaceAll(rows); }, [&] { list.RemoveRows(RowsFilteredOut(list, unsigned_)); });
  const double encodeOnly = Best(repeat, nullptr, [&] { EncodeListSnapshot(rows, kind.titles.size()); });
  std::printf("  snapshot write %.1f ms (its bytes built alone %.1f ms), deletions %.1f ms\n", snapshotOnly * 1000,
              encodeOnly * 1000, deletionsOnly * 1000);

  const double restore = Best(
      repeat,
      [&] {
        list.ReplaceAll(rows);
        FilterList(list, unsigned_, snapshot);
      },
      [&] {
        if (RestoreList(list, snapshot) != RestoreResult::Restored) std::fprintf(stderr, "restore failed\n");
      });
  if (list.RowCount() != rowCount) std::fprintf(stderr, "restored %zu rows\n", list.RowCount());
  WriteWholeFile(plain, snapshotBytes);
  const double restorePlain = Best(repeat, nullptr, [&] { PlainRead(plain); });
  std::printf("%-22s %8.1f ms   plain read %7.1f ms (x%.2f)   %6.1f MB\n", "show all (restore)", restore * 1000,
              restorePlain * 1000, restore / restorePlain, snapshotBytes.size() / 1e6);

  list.ReplaceAll(rows);
  const std::string text = ListAsText(list, kind.textSeparator);
  const double textExport =
      Best(repeat, fresh(dir / "out.txt"), [&] { WriteWholeFile(dir / "out.txt", ListAsText(list, "%")); });
  Report("text export", textExport, Best(repeat, fresh(plain), [&] { PlainWrite(plain, text, false); }),
         Best(repeat, fresh(plain), [&] { PlainWrite(plain, text, true); }), text.size());

  const std::string date = HtmlTitleDate({2016, 8, 6, 9, 5, 7});
  const std::string html = ListAsHtml(list, date, true).value_or("");
  // As the window writes it: built and written in one pass.
  const double htmlExport = Best(repeat, fresh(dir / "out.html"),
                                [&] { WriteListViewAsHtml(list, dir / "out.html", true, GetSystemClock()); });
  Report("HTML export", htmlExport, Best(repeat, fresh(plain), [&] { PlainWrite(plain, html, false); }),
         Best(repeat, fresh(plain), [&] { PlainWrite(plain, html, true); }), html.size());

  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
