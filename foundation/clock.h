// The clock behind every date, time and elapsed-time text: wall time as a
// local DateTime and a steady millisecond counter. Code takes a `const Clock&`
// so that tests can pass a FakeClock and get byte-exact texts.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/date_time.h"

namespace zentrova {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current local date and time.
  virtual DateTime Now() const = 0;
  // Milliseconds of a counter that never goes back (not wall time).
  virtual int64_t SteadyMilliseconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  DateTime Now() const override;
  int64_t SteadyMilliseconds() const override;
};

// The process's one system clock.
const Clock& GetSystemClock();

// A clock that stands still until a test moves it. Safe to read from several
// threads while the test sets or advances it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(DateTime now = {2016, 8, 6, 12, 0, 0}, int64_t steadyMs = 0)
      : now_(now), steadyMs_(steadyMs) {}

  DateTime Now() const override;
  int64_t SteadyMilliseconds() const override;

  void SetNow(DateTime now);
  // Moves both the wall time and the steady counter on.
  void AdvanceMilliseconds(int64_t ms);

 private:
  mutable std::mutex mutex_;
  DateTime now_;
  int64_t steadyMs_;
  int64_t pendingMs_ = 0;  // below one second, not yet added to the wall time
};

// Today's date by the system clock, as FormatDateIso / FormatDateChinese write it.
std::string FormatDateIso();
std::string FormatDateChinese();

}  // namespace zentrova
