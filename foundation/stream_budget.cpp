#include "foundation/stream_budget.h"

#include <utility>

namespace zentrova {

StreamBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      past_(std::exchange(other.past_, false)) {}

StreamBudget::Share& StreamBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    Release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    past_ = std::exchange(other.past_, false);
  }
  return *this;
}

bool StreamBudget::Share::GrowTo(size_t bytes, const std::atomic<bool>* abandon) {
  if (bytes <= bytes_ || !budget_) return true;
  const size_t more = bytes - bytes_;
  // The stream past the budget grows as it must; any other, without a lock while there is room.
  if (past_) {
    budget_->Add(more);
  } else if (!budget_->TryAdd(more) && !budget_->GrowSlowly(*this, more, abandon)) {
    return false;
  }
  bytes_ = bytes;
  return true;
}

void StreamBudget::Share::Release() {
  if (budget_ && (bytes_ > 0 || past_)) budget_->Give(*this);
  budget_ = nullptr;
  bytes_ = 0;
  past_ = false;
}

bool StreamBudget::TryAdd(size_t bytes) {
  const size_t total = total_.load(std::memory_order_relaxed);
  size_t held = inUse_.load();
  while (held <= total && bytes <= total - held) {
    if (inUse_.compare_exchange_weak(held, held + bytes)) {
      const size_t now = held + bytes;
      size_t peak = peak_.load(std::memory_order_relaxed);
      while (now > peak && !peak_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
      }
      return true;
    }
  }
  return false;
}

void StreamBudget::Add(size_t bytes) {
  const size_t now = inUse_.fetch_add(bytes) + bytes;
  size_t peak = peak_.load(std::memory_order_relaxed);
  while (now > peak && !peak_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

bool StreamBudget::GrowSlowly(Share& share, size_t bytes, const std::atomic<bool>* abandon) {
  std::unique_lock lock(mutex_);
  // Counted before the room is looked at again, so that a share given back meanwhile either
  // shows here or sees this waiter and wakes it.
  waiting_.fetch_add(1);
  bool granted = true;
  for (;;) {
    if (TryAdd(bytes)) break;
    if (!pastTaken_) {
      pastTaken_ = true;
      share.past_ = true;
      Add(bytes);
      break;
    }
    if (abandon && abandon->load(std::memory_order_relaxed)) {
      granted = false;
      break;
    }
    // Asleep only while another stream is past the budget: its end frees room, so a wake-up comes.
    ++blocked_;
    waitingChanged_.notify_all();
    freed_.wait(lock);
    --blocked_;
  }
  waiting_.fetch_sub(1);
  // One waiter is woken at a time and wakes the next as it goes, so that room freed wakes no
  // crowd that would only queue for the lock; the chain stops at a waiter that finds no room.
  if (blocked_ > 0) freed_.notify_one();
  return granted;
}

void StreamBudget::Give(const Share& share) {
  if (share.past_) {
    {
      std::lock_guard lock(mutex_);
      inUse_.fetch_sub(share.bytes_);
      pastTaken_ = false;
    }
    freed_.notify_one();
    return;
  }
  inUse_.fetch_sub(share.bytes_);
  // Nobody waits in the common case: no lock then.
  if (waiting_.load() > 0) {
    { std::lock_guard lock(mutex_); }
    freed_.notify_one();
  }
}

void StreamBudget::Wake() {
  { std::lock_guard lock(mutex_); }
  freed_.notify_all();
}

bool StreamBudget::WaitForWaiting(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return waitingChanged_.wait_for(lock, limit, [&] { return blocked_ >= count; });
}

}  // namespace zentrova
