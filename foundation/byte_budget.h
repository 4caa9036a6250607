// A count of bytes that work on several threads may hold at once: a thread
// takes its share before it builds something large and gives it back when the
// thing is gone, waiting meanwhile while others hold the budget. So the memory
// of many such pieces of work in flight together stays bounded, whatever each
// of them is handed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zentrova {

class ByteBudget {
 public:
  explicit ByteBudget(size_t total) : total_(total) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  // A share of the budget, given back when it ends (or moves on).
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { Release(); }
    size_t bytes() const { return budget_ ? bytes_ : 0; }

   private:
    friend class ByteBudget;
    Lease(ByteBudget* budget, size_t bytes) : budget_(budget), bytes_(bytes) {}
    void Release();
    ByteBudget* budget_ = nullptr;
    size_t bytes_ = 0;
  };

  // Waits until `bytes` are free and takes them; more than the whole budget
  // takes the whole budget. Zero bytes take nothing and never wait.
  Lease Take(size_t bytes);

  size_t total() const { return total_; }
  size_t InUse() const;
  // Waits until `count` threads wait in Take(); false after `limit`. Lets a
  // caller act once a taker is known to be waiting, not after a guessed pause.
  bool WaitForWaiting(size_t count, std::chrono::milliseconds limit) const;

 private:
  void Give(size_t bytes);

  const size_t total_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  mutable std::condition_variable waitingChanged_;
  size_t inUse_ = 0;
  size_t waiting_ = 0;
};

}  // namespace zentrova
