// A stand-in for the relay query: answers from a function, counts calls and
// requests in flight, and can hold requests until released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zentrova::testing {

class FakeRelay {
 public:
  using Answer = std::function<std::string(const std::string& number)>;

  explicit FakeRelay(Answer answer) : answer_(std::move(answer)) {}

  // Requests wait until `count` of them are in flight at once (or Release()); a
  // held request goes after 60 s at the latest, so a test that never releases fails instead of hanging.
  void HoldUntilInFlight(int count) {
    std::lock_guard lock(mutex_);
    holdUntil_ = count;
  }
  // Requests wait until Release().
  void HoldAll() {
    std::lock_guard lock(mutex_);
    holdAll_ = true;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    holdAll_ = false;
    holdUntil_ = 0;
    changed_.notify_all();
  }
  // Waits until `count` requests are in flight; false after 60 s.
  bool WaitForInFlight(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return inFlight_ >= count; });
  }

  // Waits until `count` requests have been asked for in all; false after `deadline`.
  bool WaitForRequests(size_t count, std::chrono::seconds deadline = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return numbers_.size() >= count; });
  }

  std::string operator()(const std::string& code, const std::string& number) {
    std::unique_lock lock(mutex_);
    codes_.push_back(code);
    numbers_.push_back(number);
    ++inFlight_;
    if (inFlight_ > peak_) peak_ = inFlight_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      return !holdAll_ && (holdUntil_ == 0 || inFlight_ >= holdUntil_ || released_);
    });
    // Once a group has filled up, everyone in it goes.
    if (holdUntil_ != 0 && inFlight_ >= holdUntil_) released_ = true;
    --inFlight_;
    if (inFlight_ == 0) released_ = false;
    lock.unlock();
    return answer_(number);
  }

  std::vector<std::string> Numbers() const {
    std::lock_guard lock(mutex_);
    return numbers_;
  }
  std::vector<std::string> Codes() const {
    std::lock_guard lock(mutex_);
    return codes_;
  }
  int Peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
  }

 private:
  Answer answer_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool holdAll_ = false;
  int holdUntil_ = 0;
  bool released_ = false;
  int inFlight_ = 0;
  int peak_ = 0;
  std::vector<std::string> numbers_;
  std::vector<std::string> codes_;
};

}  // namespace zentrova::testing
