// Interleaved rounds of a run benchmark against one relay-sim. Each round runs every mode (the
// engine, the bare libcurl client, ...) at every thread count in a child process of its own, so each
// run has a fresh heap and its own CPU time and peak memory; the modes' order alternates from round to
// round, and every child talks to the one relay-sim the parent started. The parent prints, for each
// thread count, the min and median over the rounds of each mode's figures and of the per-round CPU
// ratio of the first mode to each of the others, and with two thread counts or more the memory each
// extra worker costs (from the median peak RSS at the lowest and the highest thread count).
#pragma once

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bare_client.h"
#include "bench_support.h"
#include "foundation/clock.h"
#include "foundation/text.h"

namespace zentrova::bench {

struct RoundArguments {
  RunArguments run;                // rows, latency, fault rate, reply bytes, flags (run.threads: the first count)
  std::vector<long> threadCounts;  // --threads T[,T...]
  long rounds = 3;                 // --rounds N
  std::string child;               // --child MODE: this process is one run of MODE
  std::string relayFolder;         // --relay-folder DIR: the folder holding the relay's relay.cfg (a child)
};

// Takes --threads as a comma list, --rounds, --child and --relay-folder; the rest as ReadRunArguments.
inline bool ReadRoundArguments(int argc, char** argv, const std::vector<std::string>& knownFlags,
                               RoundArguments& out) {
  std::vector<std::string> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool ours = option == "--threads" || option == "--rounds" || option == "--child" ||
                      option == "--relay-folder";
    if (!ours) {
      rest.push_back(option);
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (option == "--threads") {
      std::stringstream list(value);
      for (std::string item; std::getline(list, item, ',');) {
        const long t = std::strtol(item.c_str(), nullptr, 10);
        if (t < 1) return false;
        out.threadCounts.push_back(t);
      }
      if (out.threadCounts.empty()) return false;
      rest.push_back("--threads");
      rest.push_back(std::to_string(out.threadCounts.front()));
    } else if (option == "--rounds") {
      out.rounds = std::strtol(value.c_str(), nullptr, 10);
      if (out.rounds < 1) return false;
    } else if (option == "--child") {
      out.child = value;
    } else {
      out.relayFolder = value;
    }
  }
  std::vector<char*> restArgv;
  for (std::string& s : rest) restArgv.push_back(s.data());
  return ReadRunArguments(static_cast<int>(restArgv.size()), restArgv.data(), knownFlags, out.run);
}

using Figures = std::map<std::string, double>;

// A child's one line of figures, "figures key=value ...", on stdout.
inline void PrintChildFigures(const Figures& figures) {
  std::printf("figures");
  for (const auto& [key, value] : figures) std::printf(" %s=%.6f", key.c_str(), value);
  std::printf("\n");
  std::fflush(stdout);
}

// Names this process's threads (those it starts from now on too), so that a profile of the whole
// benchmark can be split by mode (perf report --comms bench-engine).
inline void NameChildThreads(const std::string& mode) {
  const std::string name = ("bench-" + mode).substr(0, 15);
  prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
}

// Runs this program again with `args`; the figures line it printed, nothing when it failed.
inline std::optional<Figures> RunChild(const std::vector<std::string>& args) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    std::vector<std::string> own{"/proc/self/exe"};
    own.insert(own.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : own) argv.push_back(s.data());
    argv.push_back(nullptr);
    // The program's own path, not /proc/self/exe: under valgrind that names valgrind's tool.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      self[n] = '\0';
      execv(self, argv.data());
    }
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  const size_t at = output.rfind("figures ");
  if (at == std::string::npos) return std::nullopt;
  Figures figures;
  std::stringstream line(output.substr(at + 8));
  for (std::string item; line >> item;) {
    const size_t eq = item.find('=');
    if (eq != std::string::npos) figures[item.substr(0, eq)] = std::strtod(item.c_str() + eq + 1, nullptr);
  }
  return figures;
}

// The figures every child reports about its run (besides its own counts); the page faults and
// context switches are the whole process's, its start included.
inline Figures RunFigures(double wallSeconds, double cpuSeconds, double userSeconds) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {{"wall_s", wallSeconds}, {"cpu_s", cpuSeconds}, {"user_s", userSeconds}, {"peak_rss_mb", PeakRssMb()},
          {"minflt", double(u.ru_minflt)}, {"nvcsw", double(u.ru_nvcsw)}, {"nivcsw", double(u.ru_nivcsw)}};
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

inline double Min(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

using ChildRun = std::function<int(const RoundArguments&, const RelayClient&)>;

// This process as the child its arguments name: the run of its mode (`runs`, by mode name) with a
// client of the parent's relay; `usage()` for a mode not known. Nothing when this is the parent.
inline std::optional<int> RunAsChild(const RoundArguments& a, const std::map<std::string, ChildRun>& runs,
                                     const std::function<int()>& usage) {
  if (a.child.empty()) return std::nullopt;
  NameChildThreads(a.child);
  const RelayClient client(a.relayFolder);
  if (!client.Problem().empty()) {
    std::fprintf(stderr, "relay.cfg: %s\n", client.Problem().c_str());
    return 1;
  }
  const auto run = runs.find(a.child);
  return run == runs.end() ? usage() : run->second(a, client);
}

// The bare client's child run over the first rows of `numbers` (CR LF lines) for the courier
// "yuantong": `body(code, number)` is the signed body of one number; `waitBefore` as RunBareClient;
// with `engineHeaders` it sends the header lines the engine's relay requests carry (RelayRequestHeaders).
inline int BareChild(const RoundArguments& a, const RelayClient& client, std::string_view numbers,
                     const std::function<std::string(const std::string&, const std::string&)>& body,
                     std::chrono::milliseconds waitBefore = std::chrono::milliseconds(0),
                     bool engineHeaders = false) {
  const std::vector<std::string> lines = SplitText(numbers, "\r\n");
  const std::vector<std::string> rows(lines.begin(), lines.begin() + std::min<long>(a.run.rows, lines.size()));
  const std::string code = "yuantong";
  const Clock& clock = GetSystemClock();
  const double cpuBefore = CpuSeconds(), userBefore = UserSeconds();
  const int64_t started = clock.SteadyMilliseconds();
  const BareHeaders headers = RelayRequestHeaders(client.RelayUrl());
  const BareRunCounts counts = RunBareClient(
      client.RelayUrl(), rows, a.run.threads, [&](const std::string& number) { return body(code, number); },
      waitBefore, engineHeaders ? &headers : nullptr);
  const double wall = (clock.SteadyMilliseconds() - started) / 1000.0;
  Figures f = RunFigures(wall, CpuSeconds() - cpuBefore, UserSeconds() - userBefore);
  f["succeeded"] = counts.succeeded;
  f["failed"] = counts.failed;
  PrintChildFigures(f);
  return 0;
}

// Runs the rounds: `modes` (the first one compared against each of the others) at every thread count;
// `ideal(threads)` is the rows per second of a run whose every slot is always busy waiting.
// `childFlags` go to every child. False when a child failed.
inline bool RunRounds(const RoundArguments& a, const BenchRelay& relay, const std::vector<std::string>& modes,
                      const std::function<double(long)>& ideal, const std::vector<std::string>& childFlags) {
  const long rows = a.run.rows;
  // [threads][mode] -> one value per round
  std::map<long, std::map<std::string, std::map<std::string, std::vector<double>>>> seen;
  std::map<long, std::map<std::string, std::vector<double>>> ratios;  // [threads][other mode]
  for (long round = 0; round < a.rounds; ++round) {
    for (long threads : a.threadCounts) {
      std::vector<std::string> order = modes;
      if (round % 2) std::reverse(order.begin(), order.end());
      std::map<std::string, double> cpuPerRow;
      for (const std::string& mode : order) {
        relay.relay->ResetStats();
        std::vector<std::string> args{"--child", mode, "--relay-folder", relay.relay->folder().string(), "--rows",
                                      std::to_string(rows), "--threads", std::to_string(threads), "--latency-ms",
                                      std::to_string(a.run.latencyMs)};
        args.insert(args.end(), childFlags.begin(), childFlags.end());
        const std::optional<Figures> f = RunChild(args);
        if (!f) {
          std::fprintf(stderr, "the %s run at T=%ld failed\n", mode.c_str(), threads);
          return false;
        }
        const double wall = f->at("wall_s");
        const double rowsPerSecond = wall > 0 ? rows / wall : 0.0;
        const double perRow = rows > 0 ? f->at("cpu_s") / rows * 1e6 : 0.0;
        cpuPerRow[mode] = perRow;
        auto& s = seen[threads][mode];
        s["rows_per_s"].push_back(rowsPerSecond);
        s["efficiency"].push_back(ideal(threads) > 0 ? rowsPerSecond / ideal(threads) : 0.0);
        s["cpu_us_per_row"].push_back(perRow);
        s["user_us_per_row"].push_back(rows > 0 ? f->at("user_s") / rows * 1e6 : 0.0);
        s["peak_rss_mb"].push_back(f->at("peak_rss_mb"));
        std::fprintf(stderr, "round=%ld threads=%ld mode=%s rows_per_s=%.1f cpu_us_per_row=%.1f peak_rss_mb=%.1f",
                     round + 1, threads, mode.c_str(), rowsPerSecond, perRow, f->at("peak_rss_mb"));
        for (const auto& [key, value] : *f) {
          if (key != "wall_s" && key != "cpu_s" && key != "user_s" && key != "peak_rss_mb") {
            std::fprintf(stderr, " %s=%g", key.c_str(), value);
          }
        }
        std::fprintf(stderr, "\n");
        PrintRelayFaults(relay);
      }
      for (size_t m = 1; m < modes.size(); ++m) {
        if (cpuPerRow[modes[m]] > 0) ratios[threads][modes[m]].push_back(cpuPerRow[modes[0]] / cpuPerRow[modes[m]]);
      }
    }
  }

  std::printf("rows=%ld latency_ms=%ld rounds=%ld (min/median over the rounds)\n", rows, a.run.latencyMs, a.rounds);
  for (long threads : a.threadCounts) {
    std::printf("threads=%ld ideal_rows_per_s=%.1f\n", threads, ideal(threads));
    for (const std::string& mode : modes) {
      auto& s = seen[threads][mode];
      std::printf("  %-9s", mode.c_str());
      for (const char* key : {"rows_per_s", "efficiency", "cpu_us_per_row", "user_us_per_row", "peak_rss_mb"}) {
        std::printf(" %s=%.*f/%.*f", key, std::strcmp(key, "efficiency") ? 1 : 3, Min(s[key]),
                    std::strcmp(key, "efficiency") ? 1 : 3, Median(s[key]));
      }
      std::printf("\n");
    }
    for (size_t m = 1; m < modes.size(); ++m) {
      const std::vector<double>& r = ratios[threads][modes[m]];
      if (!r.empty()) {
        std::printf("  cpu_ratio %s/%s=%.2f/%.2f\n", modes[0].c_str(), modes[m].c_str(), Min(r), Median(r));
      }
    }
  }
  if (a.threadCounts.size() >= 2) {
    const long low = *std::min_element(a.threadCounts.begin(), a.threadCounts.end());
    const long high = *std::max_element(a.threadCounts.begin(), a.threadCounts.end());
    if (high > low) {
      std::printf("kb_per_extra_worker (median peak RSS, T=%ld to %ld):", low, high);
      std::vector<double> perWorker;
      for (const std::string& mode : modes) {
        const double kb = (Median(seen[high][mode]["peak_rss_mb"]) - Median(seen[low][mode]["peak_rss_mb"])) *
                          1024.0 / static_cast<double>(high - low);
        perWorker.push_back(kb);
        std::printf(" %s=%.1f", mode.c_str(), kb);
      }
      for (size_t m = 1; m < perWorker.size(); ++m) {
        if (perWorker[m] > 0) {
          std::printf(" ratio %s/%s=%.2f", modes[0].c_str(), modes[m].c_str(), perWorker[0] / perWorker[m]);
        }
      }
      std::printf("\n");
    }
  }
  return true;
}

}  // namespace zentrova::bench
