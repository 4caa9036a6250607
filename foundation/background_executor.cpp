/*
 * Runs posted tasks on threads the executor owns, starting a new thread whenever every waiting
 * thread already has a queued task to take. Serve is each thread's loop. The waiting_ and running_
 * counts, kept under one mutex, let Post decide when to spawn and let Busy and WaitIdleFor see
 * idleness. Drain stops new tasks, wakes every thread and joins them all.
 */
#include "foundation/background_executor.h"

#include <system_error>
#include <utility>

namespace zentrova {

BackgroundExecutor::~BackgroundExecutor() { Drain(); }

bool BackgroundExecutor::Post(std::function<void()> task) {
  if (!task) return false;
  std::unique_lock lock(mutex_);
  if (draining_) return false;
  // Each queued task has a waiting thread of its own to take it.
  if (waiting_ <= queue_.size()) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      return false;
    }
    ++waiting_;
  }
  queue_.push_back(std::move(task));
  taskArrived_.notify_one();
  return true;
}

void BackgroundExecutor::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    taskArrived_.wait(lock, [this] { return !queue_.empty() || draining_; });
    if (queue_.empty()) break;  // draining, and nothing left to run
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    --waiting_;
    ++running_;
    lock.unlock();
    task();
    task = nullptr;  // what the task holds goes before it counts as done
    lock.lock();
    --running_;
    ++waiting_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
  // After its last task the leaving thread was counted as waiting again, so the count drops as it
  // exits.
  --waiting_;
}

bool BackgroundExecutor::Busy() const {
  std::lock_guard lock(mutex_);
  return !queue_.empty() || running_ > 0;
}

bool BackgroundExecutor::WaitIdleFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && running_ == 0; });
}

void BackgroundExecutor::Drain() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    draining_ = true;
    taskArrived_.notify_all();
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace zentrova
