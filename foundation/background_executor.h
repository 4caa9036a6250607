// Where work with no thread owner of its own leaves the thread that asked for
// it: an owned set of background threads, joined when the executor goes, so
// no such work still runs while statics are destroyed at exit.
//
// A task runs on a thread the executor started: an idle one when there is
// one, else a new one, so a task that waits on the network never holds up the
// next. Threads stay for later tasks. Drain() takes no new task, lets every
// task already taken run to its end and joins every thread; the destructor
// drains. The owner drains only once nothing a task waits for depends on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zentrova {

class BackgroundExecutor {
 public:
  BackgroundExecutor() = default;
  ~BackgroundExecutor();
  BackgroundExecutor(const BackgroundExecutor&) = delete;
  BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

  // Queues `task` and returns at once. False, with the task not run (and
  // destroyed on the calling thread), for an empty task, once draining has
  // begun, or when no thread is idle and none could be started.
  bool Post(std::function<void()> task);

  // A task queued or running.
  bool Busy() const;
  // Waits until no task is queued or running, at most `timeout`; true when idle.
  bool WaitIdleFor(std::chrono::milliseconds timeout) const;

  // Refuses new tasks, runs every queued one and joins every thread. Never
  // call it from one of the executor's own tasks.
  void Drain();

 private:
  void Serve();

  mutable std::mutex mutex_;
  std::condition_variable taskArrived_;   // a worker waits here for work
  mutable std::condition_variable idle_;  // WaitIdleFor waits here
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  size_t waiting_ = 0;  // threads waiting for a task
  size_t running_ = 0;  // tasks being run
  bool draining_ = false;
};

}  // namespace zentrova
