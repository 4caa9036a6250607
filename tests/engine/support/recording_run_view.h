// A RunView that records every call (thread-safe), for run tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/run_view.h"

namespace zentrova::testing {

// Each setter stores the latest value and appends to that value's history under one mutex, then
// counts the change and wakes waiters. Getters return copies.
class RecordingRunView : public RunView {
 public:
  // Status and its history are kept per part number.
  void SetStatusText(int part, const std::string& text) override {
    std::lock_guard lock(mutex_);
    status_[part] = text;
    statusHistory_[part].push_back(text);
    Changed();
  }
  void SetLabelText(const std::string& labelName, const std::string& text) override {
    std::lock_guard lock(mutex_);
    labels_[labelName] = text;
    labelHistory_[labelName].push_back(text);
    Changed();
  }
  void SetProgressVisible(bool visible) override {
    std::lock_guard lock(mutex_);
    progressVisible_ = visible;
    Changed();
  }
  // Only positions get a history. The maximum keeps its latest value alone.
  void SetProgress(int maximum, int position) override {
    std::lock_guard lock(mutex_);
    progressMaximum_ = maximum;
    progressPosition_ = position;
    progressPositions_.push_back(position);
    Changed();
  }
  void SetControlsEnabled(bool enabled) override {
    std::lock_guard lock(mutex_);
    controlsEnabled_ = enabled;
    controlsHistory_.push_back(enabled);
    Changed();
  }
  void SetElapsedTimerRunning(bool running) override {
    std::lock_guard lock(mutex_);
    timerRunning_ = running;
    timerHistory_.push_back(running);
    Changed();
  }

  // Waits until `done()` holds, asking again after every call on the view; false after `limit`.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    for (;;) {
      // The counter is taken before done() runs, so a change made while done() is evaluated still
      // ends the wait at once.
      const uint64_t seen = changes_;
      lock.unlock();
      if (done()) return true;
      lock.lock();
      // With a predicate, wait_until returns false at the deadline only if no call arrived since
      // the snapshot.
      if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) return false;
    }
  }

  // A part that was never set reads as an empty string.
  std::string Status(int part) const {
    std::lock_guard lock(mutex_);
    auto it = status_.find(part);
    return it == status_.end() ? std::string() : it->second;
  }
  std::vector<std::string> StatusHistory(int part) const {
    std::lock_guard lock(mutex_);
    auto it = statusHistory_.find(part);
    return it == statusHistory_.end() ? std::vector<std::string>() : it->second;
  }
  std::string Label(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = labels_.find(name);
    return it == labels_.end() ? std::string() : it->second;
  }
  std::vector<std::string> LabelHistory(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = labelHistory_.find(name);
    return it == labelHistory_.end() ? std::vector<std::string>() : it->second;
  }
  bool ProgressVisible() const { std::lock_guard lock(mutex_); return progressVisible_; }
  int ProgressMaximum() const { std::lock_guard lock(mutex_); return progressMaximum_; }
  int ProgressPosition() const { std::lock_guard lock(mutex_); return progressPosition_; }
  std::vector<int> ProgressPositions() const { std::lock_guard lock(mutex_); return progressPositions_; }
  bool ControlsEnabled() const { std::lock_guard lock(mutex_); return controlsEnabled_; }
  std::vector<bool> ControlsHistory() const { std::lock_guard lock(mutex_); return controlsHistory_; }
  bool TimerRunning() const { std::lock_guard lock(mutex_); return timerRunning_; }
  std::vector<bool> TimerHistory() const { std::lock_guard lock(mutex_); return timerHistory_; }

 private:
  // Callers already hold mutex_. The counter only grows, so WaitUntil can tell any call apart from
  // none.
  void Changed() {  // under mutex_
    ++changes_;
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  uint64_t changes_ = 0;
  std::map<int, std::string> status_;
  std::map<int, std::vector<std::string>> statusHistory_;
  std::map<std::string, std::string> labels_;
  std::map<std::string, std::vector<std::string>> labelHistory_;
  bool progressVisible_ = false;
  int progressMaximum_ = 0;
  int progressPosition_ = 0;
  std::vector<int> progressPositions_;
  // Controls start enabled and the timer starts stopped, so a history shows only the changes a run
  // makes.
  bool controlsEnabled_ = true;
  std::vector<bool> controlsHistory_;
  bool timerRunning_ = false;
  std::vector<bool> timerHistory_;
};

}  // namespace zentrova::testing
