// What the query benchmarks measure and feed alike.
#pragma once

#include <sys/resource.h>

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

}  // namespace zentrova::bench
