/*
 * Grants leases on a fixed byte total and blocks takers until enough bytes are free. Each Lease
 * hands its bytes back through Give when it is destroyed or reassigned, and Give wakes every
 * blocked taker to check again.
 */
#include "foundation/byte_budget.h"

#include <algorithm>
#include <utility>

namespace zentrova {

ByteBudget::Lease& ByteBudget::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    Release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = other.bytes_;
  }
  return *this;
}

void ByteBudget::Lease::Release() {
  if (budget_) std::exchange(budget_, nullptr)->Give(bytes_);
}

ByteBudget::Lease ByteBudget::Take(size_t bytes) {
  // Clamping to total_ keeps an oversized request satisfiable: with a total of 100, Take(250)
  // waits until all 100 bytes are free.
  bytes = std::min(bytes, total_);
  if (bytes == 0) return {};
  std::unique_lock lock(mutex_);
  if (total_ - inUse_ < bytes) {
    ++waiting_;
    waitingChanged_.notify_all();
    freed_.wait(lock, [&] { return total_ - inUse_ >= bytes; });
    --waiting_;
  }
  inUse_ += bytes;
  return Lease(this, bytes);
}

size_t ByteBudget::InUse() const {
  std::lock_guard lock(mutex_);
  return inUse_;
}

bool ByteBudget::WaitForWaiting(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return waitingChanged_.wait_for(lock, limit, [&] { return waiting_ >= count; });
}

void ByteBudget::Give(size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    inUse_ -= bytes;
  }
  freed_.notify_all();
}

}  // namespace zentrova
