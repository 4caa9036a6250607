// What a run (query or subscription) shows while it goes, as one interface
// that its window implements and tests replace with a recorder.
// Calls come from the run's own threads (dispatcher, workers, the query's
// judging thread), never only from the UI thread: an implementation carries
// every call to its UI thread and applies the calls of one thread in the order
// they were made. All texts
// are GBK. No call may block on the UI thread (a worker holds the run's lock
// while it reports a counter).
#pragma once

#include <string>

namespace zentrova {

// The status-bar parts of the windows that run (counted from 0): the message part shows a run's
// progress and closing text and every command's own message; the failure part a run's failure count.
inline constexpr int kMessagePart = 3;
inline constexpr int kFailurePart = 4;

class RunView {
 public:
  virtual ~RunView() = default;

  // Status-bar part `part` (counted from 0) of the run's window.
  virtual void SetStatusText(int part, const std::string& text) = 0;
  // A counter label, named by its control name (the window layout's name).
  virtual void SetLabelText(const std::string& labelName, const std::string& text) = 0;
  virtual void SetProgressVisible(bool visible) = 0;
  virtual void SetProgress(int maximum, int position) = 0;
  // The inputs a run disables at its start and enables at its end.
  virtual void SetControlsEnabled(bool enabled) = 0;
  // The elapsed-time caption timer; the window's tick reads the run's elapsed time.
  virtual void SetElapsedTimerRunning(bool running) = 0;
};

// A run view that shows nothing: for runs driven without a window, whose
// results are read from the list and the counters afterwards.
class SilentRunView : public RunView {
 public:
  void SetStatusText(int, const std::string&) override {}
  void SetLabelText(const std::string&, const std::string&) override {}
  void SetProgressVisible(bool) override {}
  void SetProgress(int, int) override {}
  void SetControlsEnabled(bool) override {}
  void SetElapsedTimerRunning(bool) override {}
};

}  // namespace zentrova
