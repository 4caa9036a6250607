// What the run benchmarks measure, feed and print alike.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/relay_client.h"
#include "relay_sim_fixture.h"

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

// `rows` distinct tracking numbers from `first` on, one per CR LF line, as the numbers box holds them.
inline std::string BenchNumbers(long rows, long long first = 9000000000LL) {
  std::string numbers;
  for (long i = 0; i < rows; ++i) numbers += "YT" + std::to_string(first + i) + "\r\n";
  return numbers;
}

// relay-sim answering after `latencyMs`, and a client of it.
struct BenchRelay {
  std::unique_ptr<test_support::RelaySimProcess> relay;
  std::unique_ptr<RelayClient> client;
};

// Nothing, after saying why on stderr, when relay-sim does not start or its
// relay.cfg is not usable.
// `faultRate` of the relay requests get a fault; `replyBytes` grows every search reply to that size,
// with empty traces when `emptyPadding`.
inline std::optional<BenchRelay> StartBenchRelay(long latencyMs, double faultRate = 0.0, long replyBytes = 0,
                                                bool emptyPadding = false) {
  test_support::RelaySimOptions options;
  options.latency_ms = static_cast<int>(latencyMs);
  options.fault_rate = faultRate;
  options.reply_bytes = static_cast<std::size_t>(replyBytes);
  options.empty_padding = emptyPadding;
  BenchRelay bench{std::make_unique<test_support::RelaySimProcess>(options), nullptr};
  if (!bench.relay->ok()) {
    std::fprintf(stderr, "relay-sim did not start: %s\n", bench.relay->error().c_str());
    return std::nullopt;
  }
  bench.client = std::make_unique<RelayClient>(bench.relay->folder());
  if (!bench.client->Problem().empty()) {
    std::fprintf(stderr, "relay.cfg: %s\n", bench.client->Problem().c_str());
    return std::nullopt;
  }
  return bench;
}

// The faults relay-sim dealt, on stderr: a run's failed rows should be these and no others.
inline void PrintRelayFaults(const BenchRelay& bench) {
  const auto stats = bench.relay->Stats();
  if (!stats) return;
  auto count = [](const std::map<std::string, std::int64_t>& counts, const char* key) {
    const auto found = counts.find(key);
    return static_cast<long>(found == counts.end() ? 0 : found->second);
  };
  const long drops = count(stats->faults, "drop"), refusals = count(stats->faults, "http500"),
             stalls = count(stats->faults, "stall");
  std::fprintf(stderr, "relay_faults=%ld (drop=%ld http500=%ld stall=%ld) relay_requests=%ld relay_peak_in_flight=%ld\n",
               drops + refusals + stalls, drops, refusals, stalls,
               count(stats->requests, "search") + count(stats->requests, "push"),
               static_cast<long>(stats->peak_in_flight));
}

// The arguments every run benchmark takes: --rows R --threads T --latency-ms L
// [--fault-rate P] [--reply-bytes N], and the flags (options without a value) a benchmark names.
struct RunArguments {
  long rows = -1;
  long threads = -1;
  long latencyMs = -1;
  double faultRate = 0.0;  // --fault-rate P: share of relay requests faulted, 0..1
  long replyBytes = 0;     // --reply-bytes N: search replies grown to N bytes
  std::vector<std::string> flags;  // the flags given

  bool Has(const std::string& flag) const {
    for (const std::string& f : flags) {
      if (f == flag) return true;
    }
    return false;
  }
};

// False on an unknown option, a missing value, or rows < 0, threads < 1, latency < 0, a fault rate
// outside 0..1 or reply bytes < 0.
inline bool ReadRunArguments(int argc, char** argv, const std::vector<std::string>& knownFlags,
                             RunArguments& args) {
  for (int i = 1; i < argc; ++i) {
    bool flag = false;
    for (const std::string& known : knownFlags) flag = flag || known == argv[i];
    if (flag) {
      args.flags.push_back(argv[i]);
      continue;
    }
    if (i + 1 >= argc) return false;
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--rows")) args.rows = value;
    else if (!std::strcmp(argv[i], "--threads")) args.threads = value;
    else if (!std::strcmp(argv[i], "--latency-ms")) args.latencyMs = value;
    else if (!std::strcmp(argv[i], "--reply-bytes")) args.replyBytes = value;
    else if (!std::strcmp(argv[i], "--fault-rate")) args.faultRate = std::strtod(argv[i + 1], nullptr);
    else return false;
    ++i;
  }
  return args.rows >= 0 && args.threads >= 1 && args.latencyMs >= 0 && args.replyBytes >= 0 &&
         args.faultRate >= 0.0 && args.faultRate <= 1.0;
}

// The last line of a run benchmark: what it did, how fast against the ideal,
// and what it cost.
inline void PrintRunResult(const RunArguments& args, double wallSeconds, double idealRowsPerSecond,
                           double cpuSeconds) {
  const double rowsPerSecond = wallSeconds > 0 ? args.rows / wallSeconds : 0.0;
  const double efficiency = idealRowsPerSecond > 0 ? rowsPerSecond / idealRowsPerSecond : 0.0;
  std::printf(
      "rows=%ld threads=%ld latency_ms=%ld rows_per_s=%.1f ideal_rows_per_s=%.1f efficiency=%.3f "
      "cpu_s=%.3f peak_rss_mb=%.1f\n",
      args.rows, args.threads, args.latencyMs, rowsPerSecond, idealRowsPerSecond, efficiency, cpuSeconds,
      PeakRssMb());
}

}  // namespace zentrova::bench
