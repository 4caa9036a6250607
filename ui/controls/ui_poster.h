// The one way across threads: work handed from other threads to the UI
// thread, and the shapes built on it (a coalesced post, work run in the
// background with its follow-on back on the UI thread).
// Every window has one UiPoster, declared by its base (Window::Poster()); an
// owner that is no window declares its own as its last member, so that it goes
// first, and says so with ZENTROVA_ASSERT_LAST_MEMBER. Workers get copies of a
// Handle. Post() never blocks on the UI thread; work posted after the owner is
// gone is dropped, so a worker that outlives its window writes nowhere. The UI
// thread never waits for a worker.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "foundation/background_executor.h"

class QObject;

// Fails to compile unless `member` is the last data member of `Owner` (only padding after it), so
// that it is destroyed before every other member. Write it in a member function of Owner, where the
// class is complete and its private members are in reach.
#define ZENTROVA_ASSERT_LAST_MEMBER(Owner, member)                                          \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
  static_assert(offsetof(Owner, member) + sizeof(Owner::member) == sizeof(Owner),           \
                #member " must be the last member of " #Owner);                             \
  _Pragma("GCC diagnostic pop")

namespace zentrova {

class UiPoster {
 public:
  class Handle {
   public:
    Handle() = default;
    // Runs `work` later on the UI thread, in the order posted. False when the
    // owner is gone (the work is dropped).
    bool Post(std::function<void()> work) const;

   private:
    friend class UiPoster;
    struct Bridge;
    std::shared_ptr<Bridge> bridge_;
  };

  UiPoster();  // on the UI thread
  ~UiPoster();
  UiPoster(const UiPoster&) = delete;
  UiPoster& operator=(const UiPoster&) = delete;

  Handle GetHandle() const { return handle_; }

 private:
  Handle handle_;
};

// Runs `work` on the UI thread once for any number of Request() calls made
// until the UI side says it has taken what they left (Taken()), so a worker
// reporting thousands of changes a second posts a handful. Copies share one
// state.
class CoalescedPost {
 public:
  CoalescedPost(UiPoster::Handle poster, std::function<void()> work)
      : poster_(std::move(poster)), state_(std::make_shared<State>()) {
    state_->work = std::move(work);
  }
  // Any thread; never waits for the UI thread.
  void Request() const {
    if (state_->waiting.exchange(true)) return;
    poster_.Post([state = state_] { state->work(); });
  }
  // UI thread, before it reads what the requests left: a request from now on
  // posts again.
  void Taken() const { state_->waiting = false; }

 private:
  struct State {
    std::atomic<bool> waiting{false};
    std::function<void()> work;
  };
  UiPoster::Handle poster_;
  std::shared_ptr<State> state_;
};

// Runs `work` on `executor` and then `then` on the UI thread through
// `poster`, with work's result when it has one; `then` is dropped when the
// poster's owner is gone by then. `work` must own what it reads (it may
// outlive the one who asked). False, with neither run, when the executor
// takes no task.
template <typename Work, typename Then>
bool RunThenCallback(BackgroundExecutor& executor, UiPoster::Handle poster, Work work, Then then) {
  return executor.Post([poster = std::move(poster), work = std::move(work), then = std::move(then)]() mutable {
    if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
      work();
      poster.Post(std::move(then));
    } else {
      poster.Post([then = std::move(then), result = work()]() mutable { then(std::move(result)); });
    }
  });
}

}  // namespace zentrova
