#include "foundation/clock.h"

#include <chrono>
#include <ctime>

namespace zentrova {

DateTime SystemClock::Now() const {
  // A query worker reads the clock twice a row, 50 ms or so apart: the second
  // reading (and often the next row's) falls in the same second, whose local
  // time this thread has already worked out. A second's local time changes
  // only with the time zone, which localtime_r takes in once per process.
  struct Reading {
    std::time_t at = -1;
    bool known = false;
    DateTime local;
  };
  thread_local Reading last;
  const std::time_t now = std::time(nullptr);
  if (last.known && last.at == now) return last.local;
  std::tm local{};
  localtime_r(&now, &local);
  last = {now, true,
          DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   local.tm_sec}};
  return last.local;
}

int64_t SystemClock::SteadyMilliseconds() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const Clock& GetSystemClock() {
  static const SystemClock clock;
  return clock;
}

DateTime FakeClock::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

int64_t FakeClock::SteadyMilliseconds() const {
  std::lock_guard lock(mutex_);
  return steadyMs_;
}

void FakeClock::SetNow(DateTime now) {
  std::lock_guard lock(mutex_);
  now_ = now;
  pendingMs_ = 0;
}

void FakeClock::AdvanceMilliseconds(int64_t ms) {
  std::lock_guard lock(mutex_);
  steadyMs_ += ms;
  pendingMs_ += ms;
  const int64_t seconds = pendingMs_ / 1000;
  pendingMs_ -= seconds * 1000;
  if (seconds != 0) now_ = DateTimeFromSeconds(DateTimeToSeconds(now_) + seconds);
}

std::string FormatDateIso() { return FormatDateIso(GetSystemClock().Now()); }
std::string FormatDateChinese() { return FormatDateChinese(GetSystemClock().Now()); }

}  // namespace zentrova
