// What the workbook benchmarks share: the typical result rows they write and
// read, and a phase run in a process of its own so that its time, CPU time and
// peak resident memory are its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "foundation/gbk.h"

namespace zentrova::bench {

// `count` result-list rows of 17 GBK texts as a finished query leaves them.
inline std::vector<std::vector<std::string>> TypicalResultRows(size_t count) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(count);
  const std::string trace = Utf8ToGbk("【杭州市】快件已到达 杭州转运中心，正发往下一站 上海分拨中心");
  const std::string company = Utf8ToGbk("中通快递");
  const std::string state = Utf8ToGbk("已签收");
  for (size_t r = 1; r <= count; ++r) {
    const std::string n = std::to_string(r);
    rows.push_back({n, "2016-08-06 09:05:07", "7531" + std::to_string(100000000 + r), company, "2016-08-05 18:00:00",
                    trace + n, "2016-08-06 08:00:00", trace, state, "", std::to_string(r % 5000), "2016-08-05",
                    "18:00:00", "2016-08-06", "08:00:00", "3", ""});
  }
  return rows;
}

struct Phase {
  double seconds = 0;      // wall time
  double cpu_seconds = 0;  // user and system, the process and the children it waited for
  long peak_kib = 0;
  int exit_code = -1;
};

// Waits for `pid` and fills the phase from its end.
inline Phase WaitPhase(pid_t pid, std::chrono::steady_clock::time_point start) {
  Phase phase;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  phase.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  phase.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  phase.peak_kib = usage.ru_maxrss;
  phase.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return phase;
}

// Runs `body` in a child process (a fork of this one).
inline Phase RunPhase(const std::function<int()>& body) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return WaitPhase(pid, start);
}

}  // namespace zentrova::bench
