/*
 * Keeps one process-wide registration of a message pump and the thread that installed it, guarded
 * by a mutex. SleepPumpingMessages copies the pump under that lock but calls it after releasing
 * it, so a pump may reinstall or remove itself meanwhile. Waits on other threads are plain sleeps.
 */
#include "foundation/thread.h"

#include <mutex>
#include <optional>
#include <thread>

namespace zentrova {
namespace {

struct PumpRegistration {
  std::mutex mutex;
  std::optional<std::thread::id> owner;
  MessagePump pump;
};

PumpRegistration& Registration() {
  // A function-local static is built on first use, and that construction is thread-safe.
  static PumpRegistration registration;
  return registration;
}

}  // namespace

void InstallMessagePump(MessagePump pump) {
  auto& r = Registration();
  std::lock_guard lock(r.mutex);
  if (pump) {
    r.owner = std::this_thread::get_id();
    r.pump = std::move(pump);
  } else {
    r.owner.reset();
    r.pump = nullptr;
  }
}

void SleepPumpingMessages(int64_t microseconds) {
  if (microseconds <= 0) return;
  const auto duration = std::chrono::microseconds(microseconds);
  MessagePump pump;
  {
    auto& r = Registration();
    std::lock_guard lock(r.mutex);
    // Only the installing thread receives the pump. On every other thread the copy stays empty.
    if (r.owner == std::this_thread::get_id()) pump = r.pump;
  }
  if (!pump) {
    std::this_thread::sleep_for(duration);
    return;
  }
  // The pump may return early (its loop ended); the wait still lasts its time.
  const auto deadline = std::chrono::steady_clock::now() + duration;
  pump(duration);
  const auto now = std::chrono::steady_clock::now();
  // When the pump has already run past the deadline, no further sleep follows.
  if (now < deadline) std::this_thread::sleep_until(deadline);
}

}  // namespace zentrova
