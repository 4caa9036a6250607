// What the query benchmarks measure and feed alike.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>

namespace zentrova::bench {

// This process's CPU time so far, user and system together, in seconds.
inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// This process's user CPU time so far, in seconds.
inline double UserSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
}

// This process's peak resident memory so far, in MB.
inline double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// `rows` distinct tracking numbers, one per CR LF line, as the numbers box holds them.
inline std::string BenchNumbers(long rows) {
  std::string numbers;
  for (long i = 0; i < rows; ++i) numbers += "YT" + std::to_string(9000000000L + i) + "\r\n";
  return numbers;
}

// The options every run benchmark takes: --rows R --threads T --latency-ms L,
// and the switches a benchmark names.
struct RunBenchOptions {
  long rows = -1;
  long threads = -1;
  long latency = -1;
  std::set<std::string> switches;
  bool Has(const char* name) const { return switches.count(name) != 0; }
};

// Nothing when an argument is unknown, a value is missing or out of range.
inline std::optional<RunBenchOptions> ParseRunBenchOptions(int argc, char** argv,
                                                          std::initializer_list<const char*> switches = {}) {
  RunBenchOptions options;
  for (int i = 1; i < argc; ++i) {
    bool isSwitch = false;
    for (const char* name : switches) isSwitch = isSwitch || !std::strcmp(argv[i], name);
    if (isSwitch) {
      options.switches.insert(argv[i]);
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--rows")) options.rows = value;
    else if (!std::strcmp(argv[i], "--threads")) options.threads = value;
    else if (!std::strcmp(argv[i], "--latency-ms")) options.latency = value;
    else return std::nullopt;
    ++i;
  }
  if (options.rows < 0 || options.threads < 1 || options.latency < 0) return std::nullopt;
  return options;
}

}  // namespace zentrova::bench
