/*
 * Collects run view changes from any thread into pending_ under mutex_ and asks for one flush on
 * the UI thread. Flush swaps the whole set out and passes it to apply_. Changes made before a
 * flush merge, and the last value for each field, status part or label wins.
 */
#include "ui/run_window_view.h"

namespace zentrova {

CoalescedRunView::CoalescedRunView(UiPoster::Handle poster, Apply apply)
    : apply_(std::move(apply)), flush_(std::move(poster), [this] { Flush(); }) {}

template <typename Change>
void CoalescedRunView::Update(Change change) {
  {
    std::lock_guard lock(mutex_);
    change(pending_);
  }
  // Never waits for the UI thread; after the window is gone it is dropped.
  flush_.Request();
}

void CoalescedRunView::SetStatusText(int part, const std::string& text) {
  Update([&](RunViewChanges& p) { p.status[part] = text; });
}
void CoalescedRunView::SetLabelText(const std::string& labelName, const std::string& text) {
  Update([&](RunViewChanges& p) { p.labels[labelName] = text; });
}
void CoalescedRunView::SetProgressVisible(bool visible) {
  Update([&](RunViewChanges& p) { p.progressVisible = visible; });
}
void CoalescedRunView::SetProgress(int maximum, int position) {
  Update([&](RunViewChanges& p) { p.progress = {maximum, position}; });
}
void CoalescedRunView::SetControlsEnabled(bool enabled) {
  Update([&](RunViewChanges& p) { p.controlsEnabled = enabled; });
}
void CoalescedRunView::SetElapsedTimerRunning(bool running) {
  Update([&](RunViewChanges& p) {
    p.timerRunning = running;
    // timerStarted stays set once a start is seen, so a timer started and stopped between two
    // flushes still reports its start.
    p.timerStarted = p.timerStarted || running;
  });
}

void CoalescedRunView::Flush() {
  flush_.Taken();
  RunViewChanges changes;
  {
    std::lock_guard lock(mutex_);
    std::swap(changes, pending_);
  }
  if (apply_) apply_(changes);
}

}  // namespace zentrova
