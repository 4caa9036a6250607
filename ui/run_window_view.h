// The window side of a run view (engine/run_view.h), for any window that runs
// a query or subscription. Reports are state (the latest text of a part or a
// label, the latest progress), so they are gathered and handed to the window
// together at most once per UI event-loop turn: a run of thousands of rows a
// second posts a handful of updates, not several per row. Calls never wait
// for the UI thread; after the window is gone they are dropped.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/run_view.h"
#include "ui/controls/ui_poster.h"

namespace zentrova {

// What changed since the window last applied a run's reports.
struct RunViewChanges {
  std::map<int, std::string> status;                 // part -> text
  std::map<std::string, std::string> labels;         // label name -> text
  std::optional<bool> progressVisible;
  std::optional<std::pair<int, int>> progress;       // maximum, position
  std::optional<bool> controlsEnabled;
  std::optional<bool> timerRunning;
  bool timerStarted = false;  // a run started its clock (it may have stopped it again since)
};

class CoalescedRunView : public RunView {
 public:
  // `apply` runs on the UI thread with the gathered changes.
  using Apply = std::function<void(const RunViewChanges&)>;
  CoalescedRunView(UiPoster::Handle poster, Apply apply);

  void SetStatusText(int part, const std::string& text) override;
  void SetLabelText(const std::string& labelName, const std::string& text) override;
  void SetProgressVisible(bool visible) override;
  void SetProgress(int maximum, int position) override;
  void SetControlsEnabled(bool enabled) override;
  void SetElapsedTimerRunning(bool running) override;

 private:
  template <typename Change>
  void Update(Change change);
  void Flush();  // UI thread

  Apply apply_;
  CoalescedPost flush_;
  std::mutex mutex_;
  RunViewChanges pending_;
};

}  // namespace zentrova
