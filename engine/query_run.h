// The query run: every row of the result list is queried once on worker
// threads, at most the thread limit at a time, rows handed out strictly in
// list order; each row is judged (row_classification.h) and written by its
// stable id, the run's counters rise under the run's lock, and the run view
// shows labels, status texts, progress and the elapsed-time caption.
//
// Threads: Start() is called on the UI thread and returns at once; a run
// thread resets the run, dispatches rows and finishes the run. Each handed-out
// row has one worker; a worker thread that finishes its row takes the next
// row itself, so a run starts at most the thread limit of threads. The
// dispatcher starts the workers and then sleeps until the last one is done.
// No call here blocks the UI thread for longer than it takes to start a thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/row_classification.h"
#include "engine/run_inputs.h"
#include "engine/run_view.h"
#include "foundation/clock.h"
#include "foundation/text_table.h"

namespace zentrova {

// Counters of the current run; each row raises exactly one of failed, signed
// and notSigned, and registered on top.
struct RunCounters {
  int32_t Failed = 0;
  int32_t Queried = 0;
  int32_t NotSigned = 0;
  int32_t Signed = 0;
  int32_t Registered = 0;
};

// Label control names of the statistics window (GBK).
extern const char* const kFailedLabel;      // 透明标签_统计查询失败
extern const char* const kRegisteredLabel;  // 透明标签_统计登记疑难件
extern const char* const kSignedLabel;      // 透明标签_统计已签收
extern const char* const kNotSignedLabel;   // 透明标签_统计未签收
extern const char* const kTotalLabel;       // 透明标签_统计本次查询总计

// Status-bar parts the run writes: progress and closing text, failure count.
inline constexpr int kMessagePart = 3;
inline constexpr int kFailurePart = 4;

// Status text of a run-starting command, filter or row delete refused while a
// query run is going (GBK of "正在查询，请等本次查询完毕后再操作！").
extern const char* const kQueryRunBusyText;

// The relay query of one number: a failure text or a trace digest.
using QueryFunction = std::function<std::string(const std::string& code, const std::string& number)>;

// Starts a thread running `body`; throws std::system_error when it cannot
// (the default is std::thread itself). Tests inject failures here.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

class QueryRun {
 public:
  // `list`, `inputs`, `view` and `clock` must outlive the run object.
  QueryRun(TextTable& list, RunInputsStore& inputs, RunView& view, const Clock& clock,
           QueryFunction query, ThreadStarter startThread = {});
  ~QueryRun();  // waits for a run that is going to end
  QueryRun(const QueryRun&) = delete;
  QueryRun& operator=(const QueryRun&) = delete;

  // Starts a run over the rows the list holds now (read anew while the run
  // dispatches). `threadCountText` is the thread-count box's text; a limit
  // below 1 runs as 2. Returns false, and shows kQueryRunBusyText in the
  // status bar, when a run is going.
  bool Start(const std::string& threadCountText);

  bool Running() const;
  // Blocks until no run is going. Never call it on the UI thread.
  void Wait() const;

  // The caption timer's tick: stores and returns the elapsed milliseconds of
  // the run that is going (steady clock); nothing once the run has stopped
  // its timer, so a late tick leaves the caption as it was.
  std::optional<int32_t> TickElapsed();
  // 0 between runs.
  int32_t ElapsedMs() const;

  RunCounters Counters() const;
  int32_t ThreadLimit() const;
  // Most workers that were active at once during the last run.
  int32_t PeakActiveWorkers() const;

 private:
  void RunThreadMain(std::string threadCountText);
  void StartQueryRun(const std::string& threadCountText);
  void DispatchQueryThreads();
  void FinishQueryRun();
  // Hands the next row in list order to a worker, counting it in; false
  // when every row has been handed out.
  bool TakeNextRowLocked(TextTable::RowId& id);
  // A worker thread of the run: queries `first`, then takes the next row
  // itself while rows are left.
  void WorkerMain(TextTable::RowId first);
  // Queries and judges one row and writes its cells; `number` gets its number.
  RowJudgement QueryOneRow(TextTable::RowId id, std::string& number);
  // Raises the counters of a judged row and shows them.
  void CompleteRowLocked(const RowJudgement& judgement, const std::string& number);

  TextTable& list_;
  RunInputsStore& inputs_;
  RunView& view_;
  const Clock& clock_;
  QueryFunction query_;
  ThreadStarter startThread_;

  mutable std::mutex lock_;  // the run's lock: rows handed out, workers, counters
  mutable std::condition_variable changed_;
  bool running_ = false;
  int32_t threadLimit_ = 0;
  int32_t nextRow_ = 0;
  int32_t activeWorkers_ = 0;
  int32_t peakActive_ = 0;
  RunCounters counters_;
  mutable std::mutex elapsedLock_;  // the caption timer's values, apart from the run's lock
  bool timing_ = false;
  int64_t startBase_ = 0;  // steady ms at start less the elapsed time
  int32_t elapsedMs_ = 0;
  std::thread runThread_;
};

// Rows for a batch of numbers: one row per CR LF line of `numbers`, column 0
// its position from 1, column 2 the number as it stands, column 9 "无".
std::vector<TextTable::Row> RowsForNumbers(std::string_view numbers);

// The rows of a re-query of `list`: its numbers in order; a row whose number
// is empty keeps only its position.
std::vector<TextTable::Row> RowsForRequery(const TextTable& list);

}  // namespace zentrova
