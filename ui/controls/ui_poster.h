// Hands work from worker threads to the UI thread.
// A window owns one UiPoster (declare it as the window's last member, so it
// goes first); workers get copies of its Handle. Post() never blocks on the UI
// thread; work posted after the owner is gone is dropped, so a worker that
// outlives its window writes nowhere. The UI thread never waits for a worker.
#pragma once

#include <functional>
#include <memory>

class QObject;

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

}  // namespace zentrova
