#include "engine/query_run.h"

#include <system_error>
#include <utility>

#include "engine/statistics_settings.h"
#include "foundation/text.h"

namespace zentrova {

const char* const kFailedLabel =
    "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9_\xCD\xB3\xBC\xC6\xB2\xE9\xD1\xAF\xCA\xA7\xB0\xDC";
const char* const kRegisteredLabel =
    "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9_\xCD\xB3\xBC\xC6\xB5\xC7\xBC\xC7\xD2\xC9\xC4\xD1\xBC\xFE";
const char* const kSignedLabel =
    "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9_\xCD\xB3\xBC\xC6\xD2\xD1\xC7\xA9\xCA\xD5";
const char* const kNotSignedLabel =
    "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9_\xCD\xB3\xBC\xC6\xCE\xB4\xC7\xA9\xCA\xD5";
const char* const kTotalLabel =
    "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9_\xCD\xB3\xBC\xC6\xB1\xBE\xB4\xCE\xB2\xE9\xD1\xAF\xD7\xDC\xBC\xC6";
const char* const kQueryRunBusyText =
    "\xD5\xFD\xD4\xDA\xB2\xE9\xD1\xAF\xA3\xAC\xC7\xEB\xB5\xC8\xB1\xBE\xB4\xCE\xB2\xE9\xD1\xAF\xCD\xEA"
    "\xB1\xCF\xBA\xF3\xD4\xD9\xB2\xD9\xD7\xF7\xA3\xA1";

namespace {

// Counter label titles: 查询失败 / 登记疑难件 / 已签收 / 未签收 / 本次查询总计
constexpr const char* kFailedTitle = "\xB2\xE9\xD1\xAF\xCA\xA7\xB0\xDC";
constexpr const char* kRegisteredTitle = "\xB5\xC7\xBC\xC7\xD2\xC9\xC4\xD1\xBC\xFE";
constexpr const char* kSignedTitle = "\xD2\xD1\xC7\xA9\xCA\xD5";
constexpr const char* kNotSignedTitle = "\xCE\xB4\xC7\xA9\xCA\xD5";
constexpr const char* kTotalTitle = "\xB1\xBE\xB4\xCE\xB2\xE9\xD1\xAF\xD7\xDC\xBC\xC6";
constexpr const char* kRunning = "\xD5\xFD\xD4\xDA\xB2\xE9\xD1\xAF";  // 正在查询
constexpr const char* kFailurePartTitle = "\xCA\xA7\xB0\xDC:";                  // 失败:
constexpr const char* kFailureRecord = "\xB2\xE9\xD1\xAF\xCA\xA7\xB0\xDC\xBC\xC7\xC2\xBC";  // 查询失败记录
// 本次导入 n 个，正在查询第 q 个，单号：number 剩余： r 个，请勿操作！
constexpr const char* kProgress1 = "\xB1\xBE\xB4\xCE\xB5\xBC\xC8\xEB";
constexpr const char* kProgress2 = "\xB8\xF6\xA3\xAC\xD5\xFD\xD4\xDA\xB2\xE9\xD1\xAF\xB5\xDA ";
constexpr const char* kProgress3 = "\xB8\xF6\xA3\xAC\xB5\xA5\xBA\xC5\xA3\xBA";
constexpr const char* kProgress4 = "\xCA\xA3\xD3\xE0\xA3\xBA ";
constexpr const char* kProgress5 = " \xB8\xF6\xA3\xAC\xC7\xEB\xCE\xF0\xB2\xD9\xD7\xF7\xA3\xA1";
// 本次线程查询完毕，本次共查询 n 个，谢谢使用！
constexpr const char* kClosing1 =
    "\xB1\xBE\xB4\xCE\xCF\xDF\xB3\xCC\xB2\xE9\xD1\xAF\xCD\xEA\xB1\xCF\xA3\xAC\xB1\xBE\xB4\xCE\xB9\xB2"
    "\xB2\xE9\xD1\xAF ";
constexpr const char* kClosing2 = " \xB8\xF6\xA3\xAC\xD0\xBB\xD0\xBB\xCA\xB9\xD3\xC3\xA3\xA1";
constexpr const char* kNoRemark = "\xCE\xDE";  // 无

std::string CounterText(const char* title, int32_t n) { return CounterLabelText(title, std::to_string(n)); }

}  // namespace

QueryRun::QueryRun(TextTable& list, RunInputsStore& inputs, RunView& view, const Clock& clock,
                   QueryFunction query, ThreadStarter startThread)
    : list_(list),
      inputs_(inputs),
      view_(view),
      clock_(clock),
      query_(std::move(query)),
      startThread_(std::move(startThread)) {
  if (!startThread_) {
    startThread_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
  }
}

QueryRun::~QueryRun() {
  Wait();
  if (runThread_.joinable()) runThread_.join();
}

bool QueryRun::Start(const std::string& threadCountText) {
  {
    std::lock_guard lock(lock_);
    if (running_) {
      view_.SetStatusText(kMessagePart, kQueryRunBusyText);
      return false;
    }
    running_ = true;
  }
  // The last run's thread has set running_ to false as its very last step.
  if (runThread_.joinable()) runThread_.join();
  try {
    runThread_ = std::thread(&QueryRun::RunThreadMain, this, threadCountText);
  } catch (const std::system_error&) {
    std::lock_guard lock(lock_);
    running_ = false;
    changed_.notify_all();
    return false;
  }
  return true;
}

bool QueryRun::Running() const {
  std::lock_guard lock(lock_);
  return running_;
}

void QueryRun::Wait() const {
  std::unique_lock lock(lock_);
  changed_.wait(lock, [this] { return !running_; });
}

std::optional<int32_t> QueryRun::TickElapsed() {
  std::lock_guard lock(elapsedLock_);
  if (!timing_) return std::nullopt;
  elapsedMs_ = static_cast<int32_t>(clock_.SteadyMilliseconds() - startBase_);
  return elapsedMs_;
}

int32_t QueryRun::ElapsedMs() const {
  std::lock_guard lock(elapsedLock_);
  return elapsedMs_;
}

RunCounters QueryRun::Counters() const {
  std::lock_guard lock(lock_);
  return counters_;
}

int32_t QueryRun::ThreadLimit() const {
  std::lock_guard lock(lock_);
  return threadLimit_;
}

int32_t QueryRun::PeakActiveWorkers() const {
  std::lock_guard lock(lock_);
  return peakActive_;
}

void QueryRun::RunThreadMain(std::string threadCountText) {
  StartQueryRun(threadCountText);
  DispatchQueryThreads();
  FinishQueryRun();
}

void QueryRun::StartQueryRun(const std::string& threadCountText) {
  int32_t limit = TextToInteger(threadCountText);
  // A limit below 1 would leave no slot for any worker; run as the box's reset value.
  if (limit < 1) limit = 2;
  {
    std::lock_guard lock(lock_);
    counters_ = RunCounters{};
    nextRow_ = 0;
    activeWorkers_ = 0;
    peakActive_ = 0;
    threadLimit_ = limit;
  }
  view_.SetStatusText(kFailurePart, kFailureRecord);
  view_.SetProgress(static_cast<int>(list_.RowCount()), 0);
  view_.SetProgressVisible(true);
  {
    std::lock_guard lock(elapsedLock_);
    startBase_ = clock_.SteadyMilliseconds() - elapsedMs_;
    timing_ = true;
  }
  view_.SetElapsedTimerRunning(true);
  view_.SetLabelText(kRegisteredLabel, CounterText(kRegisteredTitle, 0));
  view_.SetLabelText(kTotalLabel, CounterLabelText(kTotalTitle, kRunning));
  view_.SetLabelText(kSignedLabel, CounterText(kSignedTitle, 0));
  view_.SetLabelText(kNotSignedLabel, CounterText(kNotSignedTitle, 0));
  view_.SetLabelText(kFailedLabel, CounterText(kFailedTitle, 0));
  view_.SetControlsEnabled(false);
}

bool QueryRun::TakeNextRowLocked(TextTable::RowId& id) {
  if (static_cast<size_t>(nextRow_) >= list_.RowCount()) return false;
  id = list_.IdAt(static_cast<size_t>(nextRow_));
  ++nextRow_;
  ++activeWorkers_;
  if (activeWorkers_ > peakActive_) peakActive_ = activeWorkers_;
  return true;
}

void QueryRun::DispatchQueryThreads() {
  std::unique_lock lock(lock_);
  // Start workers up to the limit; each takes its next row itself once it is
  // done with one, so no thread stands between a free worker and its next row.
  std::vector<std::thread> pool;  // never more than the limit
  TextTable::RowId id{};
  while (static_cast<int32_t>(pool.size()) < threadLimit_ && TakeNextRowLocked(id)) {
    try {
      pool.push_back(startThread_([this, id] { WorkerMain(id); }));
    } catch (...) {
      // No thread for this row: it fails like a request that got no answer,
      // and it is counted out so the run still ends.
      ++counters_.Queried;
      const std::string number = list_.CellById(id, kColNumber);
      const DateTime now = clock_.Now();
      const RowJudgement j = ClassifyRow(number, kRequestFailedText, *inputs_.Get(), now, now);
      list_.SetCells(id, j.cells);
      CompleteRowLocked(j, number);
      --activeWorkers_;
    }
  }
  changed_.wait(lock, [this] {
    return activeWorkers_ == 0 && static_cast<size_t>(nextRow_) >= list_.RowCount();
  });
  // Every row is done and every worker has found no row left to take.
  lock.unlock();
  for (std::thread& t : pool) t.join();
}

void QueryRun::WorkerMain(TextTable::RowId first) {
  TextTable::RowId id = first;
  for (;;) {
    std::string number;
    const RowJudgement j = QueryOneRow(id, number);
    std::lock_guard lock(lock_);
    CompleteRowLocked(j, number);
    // Counting out and taking the next row happen in one step, so the rows
    // in flight never exceed the limit and go out in list order.
    --activeWorkers_;
    if (!TakeNextRowLocked(id)) {
      if (activeWorkers_ == 0) changed_.notify_all();
      return;
    }
  }
}

RowJudgement QueryRun::QueryOneRow(TextTable::RowId id, std::string& number) {
  const DateTime started = clock_.Now();
  {
    std::lock_guard lock(lock_);
    ++counters_.Queried;
  }
  number = list_.CellById(id, kColNumber);
  const std::string code = inputs_.Get()->courierCode;
  std::string result;
  try {
    result = query_(code, number);
  } catch (...) {
    result = kRequestFailedText;
  }
  const std::shared_ptr<const RunInputs> in = inputs_.Get();
  RowJudgement j = ClassifyRow(number, result, *in, started, clock_.Now());
  list_.SetCells(id, j.cells);
  return j;
}

void QueryRun::CompleteRowLocked(const RowJudgement& j, const std::string& number) {
  if (j.registered) {
    ++counters_.Registered;
    view_.SetLabelText(kRegisteredLabel, CounterText(kRegisteredTitle, counters_.Registered));
  }
  switch (j.rowClass) {
    case RowClass::kFailed:
      ++counters_.Failed;
      view_.SetLabelText(kFailedLabel, CounterText(kFailedTitle, counters_.Failed));
      view_.SetStatusText(kFailurePart, kFailurePartTitle + std::to_string(counters_.Failed));
      break;
    case RowClass::kSigned:
      ++counters_.Signed;
      view_.SetLabelText(kSignedLabel, CounterText(kSignedTitle, counters_.Signed));
      break;
    case RowClass::kNotSigned:
      ++counters_.NotSigned;
      view_.SetLabelText(kNotSignedLabel, CounterText(kNotSignedTitle, counters_.NotSigned));
      break;
  }
  const int32_t n = static_cast<int32_t>(list_.RowCount());
  const int32_t q = counters_.Queried;
  view_.SetStatusText(kMessagePart, kProgress1 + std::to_string(n) + kProgress2 +
                                        std::to_string(q) + kProgress3 + number + kProgress4 +
                                        std::to_string(n - q) + kProgress5);
  view_.SetProgress(n, counters_.Failed + counters_.Signed + counters_.NotSigned);
}

void QueryRun::FinishQueryRun() {
  view_.SetControlsEnabled(true);
  view_.SetProgressVisible(false);
  view_.SetElapsedTimerRunning(false);
  {
    std::lock_guard lock(elapsedLock_);
    timing_ = false;
    elapsedMs_ = 0;
  }
  const std::string n = std::to_string(list_.RowCount());
  view_.SetStatusText(kMessagePart, kClosing1 + n + kClosing2);
  view_.SetLabelText(kTotalLabel, CounterLabelText(kTotalTitle, n));
  std::lock_guard lock(lock_);
  running_ = false;
  changed_.notify_all();
}

namespace {

// One row per CR LF line of `numbers`; a line left empty keeps only its
// position when `emptyKeepsPositionOnly`.
std::vector<TextTable::Row> RowsForLines(std::string_view numbers, bool emptyKeepsPositionOnly) {
  std::vector<TextTable::Row> rows;
  for (std::string& number : SplitText(numbers, "\r\n")) {
    TextTable::Row row(kResultColumnCount);
    row[kColSerial] = std::to_string(rows.size() + 1);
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
