// The query step: the work a RowRun (row_run.h) holds to query every row of
// the result list once: worker threads, at most the thread limit at a
// time, rows handed out strictly in list order, each exchange with the relay
// on its row's worker; each answer is judged and classified
// (row_classification.h) and its row written by its stable id, the run's
// counters rise under the step's lock, and the run view shows labels, status
// texts, progress and the elapsed-time caption.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/row_classification.h"
#include "engine/row_run.h"
#include "engine/run_inputs.h"
#include "foundation/gbk_literal.h"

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
inline constexpr GbkText kFailedLabel = GbkTextOf<"透明标签_统计查询失败">;
inline constexpr GbkText kRegisteredLabel = GbkTextOf<"透明标签_统计登记疑难件">;
inline constexpr GbkText kSignedLabel = GbkTextOf<"透明标签_统计已签收">;
inline constexpr GbkText kNotSignedLabel = GbkTextOf<"透明标签_统计未签收">;
inline constexpr GbkText kTotalLabel = GbkTextOf<"透明标签_统计本次查询总计">;

// Status text of a run-starting command, filter or row delete refused while a
// query run is going.
inline constexpr GbkText kQueryRunBusyText = GbkTextOf<"正在查询，请等本次查询完毕后再操作！">;

// A row's exchange with the relay, on the row's worker: the relay's answer (RelayClient::ExchangeSearch).
using QueryExchange = std::function<std::string(const std::string& code, const std::string& number)>;
// What an answer says: a failure text or a trace digest (RelayClient::JudgeSearchAnswer).
using AnswerJudge = std::function<std::string(std::string answer)>;

// The query run is `RowRun run(list, view, clock, std::make_unique<QueryStep>(inputs, exchange, judge))`;
// its start is refused with kQueryRunBusyText while a run goes.
class QueryStep final : public RowWork {
 public:
  // Each row's exchange runs on its worker, which then takes its next row. Its answer is judged,
  // and the row classified, written and counted, by a finishing thread of the step's own, for the
  // answers of all workers together: a worker's answer comes long after its request, when the
  // judging's code and tables have left the caches, and judged among others it costs a fraction
  // of what it costs alone (README, Benchmarks). The thread wakes at the first answer waiting and
  // takes those that come within kFinishInterval with it, so a row shows up to kFinishInterval
  // after its answer; the run shows its closing text once every answered row is written. The
  // worker judges its own answer instead when it is longer than kJudgedApartLimit (long answers
  // are then judged side by side), or when `startThread` could not start the finishing thread at
  // the run's beginning. `inputs` must outlive the step.
  QueryStep(RunInputsStore& inputs, QueryExchange exchange, AnswerJudge judge, ThreadStarter startThread = {});
  ~QueryStep() override;
  static constexpr std::chrono::milliseconds kFinishInterval{10};
  static constexpr size_t kJudgedApartLimit = 64 * 1024;

  // The counters of the current or last run.
  RunCounters Counters() const;

  std::string BusyText() const override;
  std::string Verb() const override;
  void BeginRun(RowRun& run) override;
  void WorkRow(RowRun& run, TextTable::RowId id) override;
  void FailRowWithoutWorker(RowRun& run, TextTable::RowId id) override;
  void FinishRows(RowRun& run) override;
  void FinishRun(RowRun& run) override;

 private:
  // An answered row waiting for the finishing thread.
  struct Answered {
    TextTable::RowId id;
    std::string number;
    std::string answer;
    DateTime started;
    DateTime finished;
    int32_t queried;  // rows begun when the answer came
  };
  // What `judge_` makes of `answer`; a judging that throws fails the row, as an exchange that throws does.
  std::string Judge(std::string answer) const;
  // Classifies, writes and counts a row whose query gave `result`; its progress text counts
  // `queried` rows begun, as many as there were when its answer came.
  void FinishRow(RowRun& run, TextTable::RowId id, const std::string& number, const std::string& result,
                 const DateTime& started, const DateTime& finished, int32_t queried);
  void FinisherMain(RowRun& run);
  // Raises the counters of a judged row and shows them.
  void CompleteRowLocked(RowRun& run, const RowJudgement& judgement, const std::string& number, int32_t queried);
  // Ends the finishing thread once it has written every row handed to it.
  void StopFinisher();

  RunInputsStore& inputs_;
  QueryExchange exchange_;
  AnswerJudge judge_;
  ThreadStarter startThread_;
  // The finishing thread, from BeginRun to FinishRows. Workers see whether there is one without a
  // lock: it starts before the run's first worker and is joined after its last one has counted
  // itself out.
  std::thread finisher_;
  std::mutex answeredLock_;
  std::condition_variable answeredChanged_;
  std::vector<Answered> answered_;
  bool ending_ = false;
  // The counters, and the view's labels and texts that show them, change
  // under this lock so that they never go back to a smaller count.
  mutable std::mutex lock_;
  RunCounters counters_;
};

// Rows for a batch of numbers: one row per CR LF line of `numbers`, column 0
// its position from 1, column 2 the number as it stands, column 9 "无".
std::vector<TextTable::Row> RowsForNumbers(std::string_view numbers);

// The rows of a re-query of `list`: its numbers in order; a row whose number
// is empty keeps only its position.
std::vector<TextTable::Row> RowsForRequery(const TextTable& list);

}  // namespace zentrova
