/*
 * Runs the query of every row of a result list for a RowRun: WorkRow performs each row's relay
 * exchange on its worker, then either queues the answer for a finishing thread or judges it on the
 * spot. FinishRow classifies the judged result, writes the row's cells and counts it through
 * CompleteRowLocked. The finishing thread starts in BeginRun and is joined in FinishRows, so every
 * answer it was handed is written before FinishRun sets the total. Counters and their labels
 * change only under lock_; the answer queue has its own lock and condition variable.
 */
#include "engine/query_run.h"

#include <utility>

#include "engine/statistics_settings.h"
#include "foundation/gbk_literal.h"
#include "foundation/text.h"

namespace zentrova {

namespace {

constexpr GbkText kFailedTitle = GbkTextOf<"查询失败">;
constexpr GbkText kRegisteredTitle = GbkTextOf<"登记疑难件">;
constexpr GbkText kSignedTitle = GbkTextOf<"已签收">;
constexpr GbkText kNotSignedTitle = GbkTextOf<"未签收">;
constexpr GbkText kTotalTitle = GbkTextOf<"本次查询总计">;
constexpr GbkText kRunVerb = GbkTextOf<"查询">;
constexpr GbkText kRunning = GbkTextOf<"正在查询">;
constexpr GbkText kNoRemark = GbkTextOf<"无">;

// A count shown under a title, the number as decimal digits.
std::string CounterText(std::string_view title, int32_t n) { return CounterLabelText(title, std::to_string(n)); }

}  // namespace

// Without a starter the finishing thread is a plain std::thread running the body.
QueryStep::QueryStep(RunInputsStore& inputs, QueryExchange exchange, AnswerJudge judge, ThreadStarter startThread)
    : inputs_(inputs),
      exchange_(std::move(exchange)),
      judge_(std::move(judge)),
      startThread_(std::move(startThread)) {
  if (!startThread_) {
    startThread_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
  }
}

QueryStep::~QueryStep() { StopFinisher(); }

std::string QueryStep::BusyText() const { return kQueryRunBusyText; }
std::string QueryStep::Verb() const { return kRunVerb; }

RunCounters QueryStep::Counters() const {
  std::lock_guard lock(lock_);
  return counters_;
}

// Counters and labels go back to zero before the finishing thread exists, so no row of the new run
// can be counted into the last run's figures.
void QueryStep::BeginRun(RowRun& run) {
  {
    std::lock_guard lock(lock_);
    counters_ = RunCounters{};
  }
  RunView& view = run.View();
  view.SetLabelText(kRegisteredLabel, CounterText(kRegisteredTitle, 0));
  view.SetLabelText(kTotalLabel, CounterLabelText(kTotalTitle, kRunning));
  view.SetLabelText(kSignedLabel, CounterText(kSignedTitle, 0));
  view.SetLabelText(kNotSignedLabel, CounterText(kNotSignedTitle, 0));
  view.SetLabelText(kFailedLabel, CounterText(kFailedTitle, 0));
  try {
    // The thread holds `run` by reference: the run must last until FinishRows joins it. If
    // starting throws, finisher_ stays unjoinable, and WorkRow sees that and judges answers
    // itself.
    finisher_ = startThread_([this, &run] { FinisherMain(run); });
  } catch (...) {
    // No thread for it: every worker judges its own answer.
  }
}

// Any exception from the judge becomes kRequestFailedText, so a failed judging reads like a
// request that got no answer.
std::string QueryStep::Judge(std::string answer) const {
  try {
    return judge_(std::move(answer));
  } catch (...) {
    return std::string(kRequestFailedText);
  }
}

// Classification and the cell write happen outside lock_. Only the counting and the labels it
// updates need it.
void QueryStep::FinishRow(RowRun& run, TextTable::RowId id, const std::string& number, const std::string& result,
                          const DateTime& started, const DateTime& finished, int32_t queried) {
  const std::shared_ptr<const RunInputs> in = inputs_.Get();
  const RowJudgement j = ClassifyRow(number, result, *in, started, finished);
  run.List().SetCells(id, j.cells);
  if (j.keyRefused) run.CountFailedRow(RowFailure::kKeyRefused);
  std::lock_guard lock(lock_);
  CompleteRowLocked(run, j, number, queried);
}

// The batch is swapped out under answeredLock_, so workers keep queueing into an empty vector
// while this batch is judged without the lock.
void QueryStep::FinisherMain(RowRun& run) {
  std::vector<Answered> batch;
  std::unique_lock lock(answeredLock_);
  for (;;) {
    // Asleep until a first answer comes, then it waits for those coming meanwhile.
    answeredChanged_.wait(lock, [this] { return ending_ || !answered_.empty(); });
    // Waits up to kFinishInterval more so answers that come meanwhile join this batch; ending_
    // cuts the wait short.
    answeredChanged_.wait_for(lock, kFinishInterval, [this] { return ending_; });
    batch.swap(answered_);
    const bool last = ending_;
    lock.unlock();
    for (Answered& a : batch) {
      FinishRow(run, a.id, a.number, Judge(std::move(a.answer)), a.started, a.finished, a.queried);
    }
    batch.clear();
    lock.lock();
    // Leaves only when ending_ was seen before this batch and nothing was queued while it was
    // judged. Otherwise it loops, and with ending_ set both waits return at once.
    if (last && answered_.empty()) return;
  }
}

// Does nothing when no thread runs, as after a failed start or a second call.
void QueryStep::StopFinisher() {
  if (!finisher_.joinable()) return;
  {
    std::lock_guard lock(answeredLock_);
    ending_ = true;
  }
  answeredChanged_.notify_all();
  finisher_.join();
  std::lock_guard lock(answeredLock_);
  // Reset so the next run's finishing thread does not end at once.
  ending_ = false;
}

void QueryStep::FinishRows(RowRun&) { StopFinisher(); }

void QueryStep::WorkRow(RowRun& run, TextTable::RowId id) {
  const DateTime started = run.GetClock().Now();
  {
    std::lock_guard lock(lock_);
    // Raised before the exchange, so Queried counts rows begun, not rows answered.
    ++counters_.Queried;
  }
  const std::string number = run.List().CellById(id, kColNumber);
  const std::string code = inputs_.Get()->courierCode;
  std::string answer;
  bool answered = true;
  try {
    answer = exchange_(code, number);
  } catch (...) {
    answered = false;
  }
  // A request abandoned by a stop has no answer: its row stays as it was.
  if (run.StopRequested()) return;
  const DateTime finished = run.GetClock().Now();
  // The row's progress text says how far the run was when its answer came, wherever it is written.
  int32_t queried = 0;
  {
    std::lock_guard lock(lock_);
    queried = counters_.Queried;
  }
  if (!answered) {
    FinishRow(run, id, number, std::string(kRequestFailedText), started, finished, queried);
    return;
  }
  // Answers over kJudgedApartLimit are judged on their own worker, like every answer when there is
  // no finishing thread.
  if (finisher_.joinable() && answer.size() <= kJudgedApartLimit) {
    bool first = false;
    {
      std::lock_guard lock(answeredLock_);
      // Only the push onto an empty queue needs a notify: the thread's first wait checks for a
      // non-empty queue, and later pushes find it already awake or batching.
      first = answered_.empty();
      answered_.push_back(Answered{id, number, std::move(answer), started, finished, queried});
    }
    // The finishing thread sleeps while nothing waits: the first answer wakes it.
    if (first) answeredChanged_.notify_one();
    return;
  }
  FinishRow(run, id, number, Judge(std::move(answer)), started, finished, queried);
}

void QueryStep::FailRowWithoutWorker(RowRun& run, TextTable::RowId id) {
  // Judged like a request that got no answer.
  const std::string number = run.List().CellById(id, kColNumber);
  // No exchange took place, so the start and finish times are the same instant.
  const DateTime now = run.GetClock().Now();
  const RowJudgement j = ClassifyRow(number, kRequestFailedText, *inputs_.Get(), now, now);
  run.List().SetCells(id, j.cells);
  std::lock_guard lock(lock_);
  ++counters_.Queried;
  // The caller holds lock_, so the Queried just raised is the figure shown in the row's progress
  // text.
  CompleteRowLocked(run, j, number, counters_.Queried);
}

// Must be called with lock_ held. The registered count rises in addition to exactly one of failed,
// signed or not signed.
void QueryStep::CompleteRowLocked(RowRun& run, const RowJudgement& j, const std::string& number, int32_t queried) {
  RunView& view = run.View();
  if (j.registered) {
    ++counters_.Registered;
    view.SetLabelText(kRegisteredLabel, CounterText(kRegisteredTitle, counters_.Registered));
  }
  switch (j.rowClass) {
    case RowClass::kFailed:
      ++counters_.Failed;
      view.SetLabelText(kFailedLabel, CounterText(kFailedTitle, counters_.Failed));
      view.SetStatusText(kFailurePart, RowRun::FailureCountText(counters_.Failed));
      break;
    case RowClass::kSigned:
      ++counters_.Signed;
      view.SetLabelText(kSignedLabel, CounterText(kSignedTitle, counters_.Signed));
      break;
    case RowClass::kNotSigned:
      ++counters_.NotSigned;
      view.SetLabelText(kNotSignedLabel, CounterText(kNotSignedTitle, counters_.NotSigned));
      break;
  }
  const int32_t n = static_cast<int32_t>(run.List().RowCount());
  view.SetStatusText(kMessagePart, run.ProgressText(n, queried, number));
  // Progress counts rows completed, whatever their class. For example, 10 rows with 2 signed and 1
  // failed gives SetProgress(10, 3).
  view.SetProgress(n, counters_.Failed + counters_.Signed + counters_.NotSigned);
}

void QueryStep::FinishRun(RowRun& run) {
  // The total label swaps its running text for the list's row count.
  run.View().SetLabelText(kTotalLabel, CounterLabelText(kTotalTitle, std::to_string(run.List().RowCount())));
}

namespace {

// One row per CR LF line of `numbers`; a line left empty keeps only its
// position when `emptyKeepsPositionOnly`.
std::vector<TextTable::Row> RowsForLines(std::string_view numbers, bool emptyKeepsPositionOnly) {
  std::vector<TextTable::Row> rows;
  for (std::string& number : SplitText(numbers, "\r\n")) {
    TextTable::Row row(kResultColumnCount);
    // Serials run from 1 in line order, empty lines included.
    row[kColSerial] = std::to_string(rows.size() + 1);
    // An empty piece gets only its serial when emptyKeepsPositionOnly; otherwise it also gets an
    // empty number and the default remark.
    if (!number.empty() || !emptyKeepsPositionOnly) {
      row[kColNumber] = std::move(number);
      row[kColRemark] = kNoRemark;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::vector<TextTable::Row> RowsForNumbers(std::string_view numbers) {
  return RowsForLines(numbers, /*emptyKeepsPositionOnly=*/false);
}

std::vector<TextTable::Row> RowsForRequery(const TextTable& list) {
  return RowsForLines(CollectResultNumbers(list), /*emptyKeepsPositionOnly=*/true);
}

}  // namespace zentrova
