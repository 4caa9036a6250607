// What the problem register costs a query run and an import, side by side
// with the floor they cannot beat:
//  - one row's register remark (marker search at character starts over the
//    whole text) against one plain byte scan (memmem) of the same text;
//  - an import of N sheet rows into the register (one file write per
//    operation) against writing the finished text once.
//   register_bench [entries]
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/register_lookup.h"
#include "engine/run_inputs.h"
#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "records/problem_register.h"

namespace {

using namespace zentrova;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::string Number(size_t i) { return "7531" + std::to_string(100000000 + i); }

}  // namespace

int main(int argc, char** argv) {
  const size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  const std::string reason = Utf8ToGbk("发件公司要求退回");
  std::vector<RegisterEntryInput> rows;
  for (size_t i = 0; i < entries; ++i) rows.push_back({Number(i), reason});

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zentrova_register_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ProblemRegister reg(dir);
  if (!reg.Load()) return 1;

  auto start = Clock::now();
  reg.AddEntries(rows, "2016-08-06");
  const double importSeconds = Seconds(start);
  start = Clock::now();
  WriteWholeFile(dir / "once.txt", reg.Text());
  const double writeOnceSeconds = Seconds(start);
  const std::string& text = reg.Text();

  // The last entry and a number that is not registered: both search the whole text.
  const std::string last = Number(entries - 1);
  const std::string absent = "9999";
  const int lookups = 2000;
  size_t found = 0;
  start = Clock::now();
  for (int i = 0; i < lookups; ++i) {
    found += LookUpRegisterRemark(kRegisterOnChoice, text, i % 2 ? last : absent).has_value();
  }
  const double lookupSeconds = Seconds(start) / lookups;
  start = Clock::now();
  for (int i = 0; i < lookups; ++i) {
    const std::string marker = "[" + (i % 2 ? last : absent) + "]";
    found += memmem(text.data(), text.size(), marker.data(), marker.size()) != nullptr;
  }
  const double scanSeconds = Seconds(start) / lookups;

  std::printf("register: %zu entries, %zu bytes (found %zu)\n", entries, text.size(), found);
  std::printf("import %zu rows: %.3f s; one write of the result: %.4f s\n", entries, importSeconds,
              writeOnceSeconds);
  std::printf("row remark lookup: %.1f us; plain byte scan: %.1f us; ratio %.1f\n", lookupSeconds * 1e6,
              scanSeconds * 1e6, lookupSeconds / scanSeconds);
  std::filesystem::remove_all(dir);
  return 0;
}
