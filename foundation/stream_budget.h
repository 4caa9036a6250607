// A count of bytes that work on many threads holds at once: each stream (a
// reply body being read, a long reply being judged) takes its bytes from the
// budget as they come, or all at once, and gives them all back when it ends. A stream whose next bytes would pass the budget waits
// for room. Streams hold part of their bytes while they wait, so two of them
// could wait on each other for good: to rule that out, the first stream that
// finds no room while no other is past the budget goes past it, and goes on
// growing until it ends; only one does at a time. The bytes held never pass
// the budget by more than that one stream, and a stream larger than the whole
// budget is still read, one at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zentrova {

class StreamBudget {
 public:
  explicit StreamBudget(size_t total) : total_(total) {}
  StreamBudget(const StreamBudget&) = delete;
  StreamBudget& operator=(const StreamBudget&) = delete;

  // One stream's bytes, given back when it ends (or moves on).
  class Share {
   public:
    Share() = default;
    explicit Share(StreamBudget& budget) : budget_(&budget) {}
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share() { Release(); }

    size_t bytes() const { return bytes_; }
    // Raises the share to `bytes` (nothing when it holds that many already), waiting while the
    // budget has no room for them. False, the share as it was, when it must wait and finds
    // `abandon` true (the budget's Wake() makes a waiter look again); a share of no budget takes
    // nothing and is always granted.
    bool GrowTo(size_t bytes, const std::atomic<bool>* abandon = nullptr);
    // Gives every byte back; the share then belongs to no budget.
    void Release();

   private:
    friend class StreamBudget;
    StreamBudget* budget_ = nullptr;
    size_t bytes_ = 0;
    bool past_ = false;  // this is the one stream allowed past the budget
  };

  Share Open() { return Share(*this); }
  // A share of `bytes` at once, for work that knows its size before it starts (waiting as GrowTo
  // does, never abandoned). Zero bytes take nothing and never wait.
  Share Take(size_t bytes) {
    Share share(*this);
    share.GrowTo(bytes);
    return share;
  }

  size_t total() const { return total_.load(std::memory_order_relaxed); }
  // For tests and benchmarks, while no share holds anything: a budget of another size.
  void SetTotal(size_t total) { total_.store(total, std::memory_order_relaxed); }
  size_t InUse() const { return inUse_.load(std::memory_order_relaxed); }
  // The most bytes held at once since the budget was made or the peak was reset.
  size_t Peak() const { return peak_.load(std::memory_order_relaxed); }
  void ResetPeak() { peak_.store(InUse(), std::memory_order_relaxed); }

  // Makes every waiting share look at its abandon flag: call it after turning one true.
  void Wake();
  // Waits until `count` shares wait for room; false after `limit`. Lets a test act once a
  // stream is known to be waiting, not after a guessed pause.
  bool WaitForWaiting(size_t count, std::chrono::milliseconds limit) const;

 private:
  // Adds `bytes` when they fit within the budget, without a lock.
  bool TryAdd(size_t bytes);
  void Add(size_t bytes);
  bool GrowSlowly(Share& share, size_t bytes, const std::atomic<bool>* abandon);
  void Give(const Share& share);

  std::atomic<size_t> total_;
  std::atomic<size_t> inUse_{0};
  std::atomic<size_t> peak_{0};
  std::atomic<size_t> waiting_{0};
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  mutable std::condition_variable waitingChanged_;
  bool pastTaken_ = false;  // a share is past the budget (guarded by mutex_)
  size_t blocked_ = 0;      // shares asleep waiting for room (guarded by mutex_)
};

}  // namespace zentrova
