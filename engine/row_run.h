// The machinery every run over a list shares: a pool of at most the thread
// limit of workers takes the list's rows strictly in list order, each row once,
// addressed by its stable id; the run's lock guards the next row, the active
// workers and the run's own counters; the dispatcher sleeps on a condition
// variable until the last worker has counted itself out; the elapsed-time
// caption clock; and a stop that hands out no further row and abandons the
// requests in flight. A run kind (query, subscription) adds only its row work
// and its texts: a RowWork that the run holds and calls on its threads.
//
// Threads: Start() is called on the UI thread and returns at once; a run
// thread begins the run, dispatches rows and finishes the run. A worker that
// finishes its row takes the next one itself, so a run starts at most the
// thread limit of threads. No call here blocks the UI thread for longer than
// it takes to start a thread, except Wait() and the destructor.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/run_view.h"
#include "foundation/clock.h"
#include "foundation/text_table.h"

namespace zentrova {

// Starts a thread running `body`; throws std::system_error when it cannot
// (the default is std::thread itself). Tests inject failures here.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

class RowRun;

// Why rows failed, as far as a run's closing text says it: the user can mend
// both (the network, relay.cfg's host or key), unlike a parcel's own state.
enum class RowFailure {
  kUnreachable,  // the relay could not be reached
  kKeyRefused,   // the relay refused the request's signature ("Error-Key")
};
inline constexpr size_t kRowFailureCauses = 2;

// One run kind's step: what the run does before, for and after every row. The
// run holds its work and calls these on its own threads, never two of them at
// once for the same row; the run ends its threads before the work goes.
class RowWork {
 public:
  virtual ~RowWork() = default;

  // The kind's words (GBK): the status text of a start refused because a run
  // is going, and the verb ("查询" or "订阅") of its status texts.
  virtual std::string BusyText() const = 0;
  virtual std::string Verb() const = 0;

  // The hooks, in the order a run calls them. Around them the run shows what
  // every kind shows: at the start, "<verb>失败记录" in status-bar part 4, the
  // progress bar at 0 of the rows, the caption clock, then the inputs
  // disabled; at the end, the inputs enabled, the progress bar hidden, the
  // clock stopped and the closing text in part 3.
  // Run thread, before any row goes out: resets the kind's counters and shows
  // its own start texts.
  virtual void BeginRun(RowRun& run) = 0;
  // A worker thread, without the run's lock: does one row's work and writes
  // the row by its id, or leaves the rest of the row to a thread of the
  // work's own that has written it when FinishRows returns. The work guards
  // its own counters.
  virtual void WorkRow(RowRun& run, TextTable::RowId id) = 0;
  // Dispatcher (run) thread, without the lock: a row that no worker can take
  // because not one worker thread could be started.
  virtual void FailRowWithoutWorker(RowRun& run, TextTable::RowId id) = 0;
  // Run thread, after the last worker has counted itself out and before the
  // run shows its closing text: rows whose work goes on after their worker has
  // taken its next row are finished. Nothing by default.
  virtual void FinishRows(RowRun& /*run*/) {}
  // Run thread, after the last worker has counted itself out and the run has
  // shown its closing text: the kind's own closing work.
  virtual void FinishRun(RowRun& run) = 0;
};

class RowRun final {
 public:
  // `list`, `view` and `clock` must outlive the run object; the run owns `work`.
  RowRun(TextTable& list, RunView& view, const Clock& clock, std::unique_ptr<RowWork> work,
         ThreadStarter startThread = {});
  // Stops a run that is going and waits for it to end, before the work goes.
  ~RowRun();
  RowRun(const RowRun&) = delete;
  RowRun& operator=(const RowRun&) = delete;

  // Starts a run over the rows the list holds now (read anew while the run
  // dispatches). `threadCountText` is the thread-count box's text, read by the
  // text-to-integer rule; a limit below 1 runs as 2. Returns false, and shows
  // the work's busy text in status-bar part 3, when a run is going.
  bool Start(const std::string& threadCountText);

  bool Running() const;
  // Blocks until no run is going. Never call it on the UI thread.
  void Wait() const;

  // Hands out no further row and abandons the requests in flight (their rows
  // stay as they were); the run then finishes as usual. Returns at once; any
  // thread may call it. A run started later is not affected.
  void Stop();
  // Whether the run that is going has been told to stop.
  bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }

  // The caption timer's tick: stores and returns the elapsed milliseconds of
  // the run that is going (steady clock); nothing once the run has stopped
  // its timer, so a late tick leaves the caption as it was.
  std::optional<int32_t> TickElapsed();
  // 0 between runs.
  int32_t ElapsedMs() const;

  // The work's busy text (GBK).
  const std::string& BusyText() const { return busyText_; }
  int32_t ThreadLimit() const;
  // Most workers that were active at once during the last run.
  int32_t PeakActiveWorkers() const;
  // Rows of the last run (or the one going) that failed for `cause`. The run
  // counts kUnreachable itself: a row's request got no connection or timed out.
  int32_t FailedRows(RowFailure cause) const;
  // Counts a row of the run that is going as failed for `cause`, once a
  // row's work has judged it so (any thread of the run).
  void CountFailedRow(RowFailure cause);
  // What the closing text adds (GBK), for each cause with rows, in the order
  // of RowFailure: "其中 " n " 个因<cause>而<verb>失败！"; empty when there were none.
  std::string FailureCausesText() const;

  // The work this run holds, as the kind that made it (std::bad_cast for
  // another kind).
  template <class Work>
  Work& WorkAs() const {
    return dynamic_cast<Work&>(*work_);
  }

  // What the work's hooks use, on the run's threads.
  TextTable& List() const { return list_; }
  RunView& View() const { return view_; }
  const Clock& GetClock() const { return clock_; }
  // Sleeps (a real sleep, no spin) unless the run is told to stop meanwhile;
  // false when it was.
  bool SleepUnlessStopped(std::chrono::milliseconds duration);
  // The status texts every run writes, with the work's verb:
  // "本次导入" n "个，正在<verb>第 " done "个，单号：" number "剩余： " n-done " 个，请勿操作！"
  std::string ProgressText(int32_t rows, int32_t done, const std::string& number) const;
  // "本次线程<verb>完毕，本次共<verb> " n " 个，谢谢使用！", then FailureCausesText().
  std::string ClosingText(size_t rows) const;
  // The closing text's words up to the count: "本次线程<verb>完毕，本次共<verb> ".
  std::string ClosingHead() const;
  // Status-bar part 4 after a failure: "失败:" n.
  static std::string FailureCountText(int32_t failures);

 private:
  void RunThreadMain(int32_t limit);
  // What every run shows around the work's BeginRun() / FinishRun().
  void ShowStart();
  void ShowEnd();
  // The caption clock: starts counting from 0 (and the view's timer) / stops
  // it (the view's timer first, so a late tick cannot write it again).
  void StartElapsed();
  void StopElapsed();
  void DispatchRows();
  // Hands the next row in list order to a worker, counting it in; false when
  // every row has been handed out or the run is stopping.
  bool TakeNextRowLocked(TextTable::RowId& id);
  // A worker thread: takes the next row itself while rows are left.
  void WorkerMain();

  TextTable& list_;
  RunView& view_;
  const Clock& clock_;
  const std::unique_ptr<RowWork> work_;
  const std::string busyText_;
  const std::string verb_;
  ThreadStarter startThread_;

  mutable std::mutex lock_;  // the run's lock: rows handed out, workers, the stop
  mutable std::condition_variable changed_;
  std::atomic<bool> stop_{false};  // read lock-free by the HTTP client's abandon check
  bool running_ = false;
  int32_t threadLimit_ = 0;
  int32_t nextRow_ = 0;
  int32_t activeWorkers_ = 0;  // rows handed out and not yet done
  int32_t liveWorkers_ = 0;    // worker threads that have not left their loop
  int32_t startingWorkers_ = 0;  // of those, the ones yet to take their first row
  int32_t peakActive_ = 0;
  std::array<int32_t, kRowFailureCauses> failedRows_{};  // by RowFailure
  mutable std::mutex elapsedLock_;  // the caption timer's values, apart from the run's lock
  bool timing_ = false;
  int64_t startBase_ = 0;  // steady ms at start less the elapsed time
  int32_t elapsedMs_ = 0;
  std::thread runThread_;
};

}  // namespace zentrova
