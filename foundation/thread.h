// The dispatchers' wait that keeps the user-interface thread's events served
// when it is the one waiting. (Threads are started and joined by their
// owners; work with no owner of its own goes to foundation/background_executor.h.)
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace zentrova {

// Serves the calling thread's events until `duration` has passed, then
// returns. Installed by the user interface for its own thread.
using MessagePump = std::function<void(std::chrono::microseconds duration)>;

// Makes the calling thread the one whose waits go through `pump`; an empty
// pump removes it.
void InstallMessagePump(MessagePump pump);

// Returns after `microseconds` have passed. On the thread that installed a
// message pump the wait goes through the pump, so its events are handled
// meanwhile; on any other thread it is a plain sleep. Zero or less returns
// at once.
void SleepPumpingMessages(int64_t microseconds);

}  // namespace zentrova
