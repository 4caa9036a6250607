#include "engine/row_run.h"

#include <charconv>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/gbk.h"
#include "foundation/gbk_literal.h"
#include "foundation/http_client.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

// 本次导入 n 个，正在<verb>第 q 个，单号：number 剩余： r 个，请勿操作！
constexpr GbkText kProgress1 = GbkTextOf<"本次导入">;
constexpr GbkText kProgress2 = GbkTextOf<"个，正在">;
constexpr GbkText kProgress3 = GbkTextOf<"第 ">;
constexpr GbkText kProgress4 = GbkTextOf<"个，单号：">;
constexpr GbkText kProgress5 = GbkTextOf<"剩余： ">;
constexpr GbkText kProgress6 = GbkTextOf<" 个，请勿操作！">;
// 本次线程<verb>完毕，本次共<verb> n 个，谢谢使用！
constexpr GbkText kClosing1 = GbkTextOf<"本次线程">;
constexpr GbkText kClosing2 = GbkTextOf<"完毕，本次共">;
constexpr GbkText kClosing3 = GbkTextOf<" 个，谢谢使用！">;
constexpr GbkText kFailureRecord = GbkTextOf<"失败记录">;
constexpr GbkText kFailureCount = GbkTextOf<"失败:">;

}  // namespace

RowRun::RowRun(TextTable& list, RunView& view, const Clock& clock, std::unique_ptr<RowWork> work,
               ThreadStarter startThread)
    : list_(list),
      view_(view),
      clock_(clock),
      work_(std::move(work)),
      busyText_(work_->BusyText()),
      verb_(work_->Verb()),
      startThread_(std::move(startThread)) {
  if (!startThread_) {
    startThread_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
  }
}

RowRun::~RowRun() {
  // The run's threads call into the work: they end here, before it goes.
  Stop();
  Wait();
  if (runThread_.joinable()) runThread_.join();
}

bool RowRun::Start(const std::string& threadCountText) {
  {
    std::lock_guard lock(lock_);
    if (running_) {
      view_.SetStatusText(kMessagePart, busyText_);
      return false;
    }
    running_ = true;
    stop_.store(false);
  }
  // The last run's thread has set running_ to false as its very last step.
  if (runThread_.joinable()) runThread_.join();
  int32_t limit = TextToInteger(threadCountText);
  // A limit below 1 would leave no slot for any worker; run as the box's reset value.
  if (limit < 1) limit = 2;
  try {
    runThread_ = std::thread(&RowRun::RunThreadMain, this, limit);
  } catch (const std::system_error&) {
    std::lock_guard lock(lock_);
    running_ = false;
    changed_.notify_all();
    return false;
  }
  return true;
}

bool RowRun::Running() const {
  std::lock_guard lock(lock_);
  return running_;
}

void RowRun::Wait() const {
  std::unique_lock lock(lock_);
  changed_.wait(lock, [this] { return !running_; });
}

void RowRun::Stop() {
  {
    // Set under the lock so that a worker about to sleep cannot miss it.
    std::lock_guard lock(lock_);
    if (!running_) return;
    stop_.store(true);
  }
  changed_.notify_all();
}

std::optional<int32_t> RowRun::TickElapsed() {
  std::lock_guard lock(elapsedLock_);
  if (!timing_) return std::nullopt;
  elapsedMs_ = static_cast<int32_t>(clock_.SteadyMilliseconds() - startBase_);
  return elapsedMs_;
}

int32_t RowRun::ElapsedMs() const {
  std::lock_guard lock(elapsedLock_);
  return elapsedMs_;
}

int32_t RowRun::ThreadLimit() const {
  std::lock_guard lock(lock_);
  return threadLimit_;
}

int32_t RowRun::PeakActiveWorkers() const {
  std::lock_guard lock(lock_);
  return peakActive_;
}

bool RowRun::SleepUnlessStopped(std::chrono::milliseconds duration) {
  std::unique_lock lock(lock_);
  return !changed_.wait_for(lock, duration, [this] { return stop_.load(); });
}

void RowRun::StartElapsed() {
  {
    std::lock_guard lock(elapsedLock_);
    startBase_ = clock_.SteadyMilliseconds() - elapsedMs_;
    timing_ = true;
  }
  view_.SetElapsedTimerRunning(true);
}

void RowRun::StopElapsed() {
  view_.SetElapsedTimerRunning(false);
  std::lock_guard lock(elapsedLock_);
  timing_ = false;
  elapsedMs_ = 0;
}

std::string RowRun::ProgressText(int32_t rows, int32_t done, const std::string& number) const {
  // Every finished row shows one: built in one allocation, not one per piece.
  char total[16], at[16], left[16];
  const std::string_view totalText(total, static_cast<size_t>(std::to_chars(total, total + 16, rows).ptr - total));
  const std::string_view atText(at, static_cast<size_t>(std::to_chars(at, at + 16, done).ptr - at));
  const std::string_view leftText(left,
                                  static_cast<size_t>(std::to_chars(left, left + 16, rows - done).ptr - left));
  const std::string_view pieces[] = {kProgress1, totalText, kProgress2, verb_,    kProgress3, atText,
                                     kProgress4, number,    kProgress5, leftText, kProgress6};
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

std::string RowRun::ClosingHead() const { return kClosing1 + verb_ + kClosing2 + verb_ + " "; }

std::string RowRun::ClosingText(size_t rows) const {
  return ClosingHead() + std::to_string(rows) + kClosing3 + FailureCausesText();
}

int32_t RowRun::FailedRows(RowFailure cause) const {
  std::lock_guard lock(lock_);
  return failedRows_[static_cast<size_t>(cause)];
}

void RowRun::CountFailedRow(RowFailure cause) {
  std::lock_guard lock(lock_);
  ++failedRows_[static_cast<size_t>(cause)];
}

std::string RowRun::FailureCausesText() const {
  static const std::string head = Utf8ToGbk("其中 ");
  static const std::string tail = Utf8ToGbk("失败！");
  // " 个因<cause>而", by RowFailure.
  static const std::array<std::string, kRowFailureCauses> causes = {Utf8ToGbk(" 个因无法连接服务器而"),
                                                                      Utf8ToGbk(" 个因访问密钥被拒绝而")};
  std::string text;
  for (size_t cause = 0; cause < kRowFailureCauses; ++cause) {
    const int32_t rows = FailedRows(static_cast<RowFailure>(cause));
    if (rows > 0) text += head + std::to_string(rows) + causes[cause] + verb_ + tail;
  }
  return text;
}

void RowRun::ShowStart() {
  view_.SetStatusText(kFailurePart, verb_ + kFailureRecord);
  view_.SetProgress(static_cast<int>(list_.RowCount()), 0);
  view_.SetProgressVisible(true);
  StartElapsed();
}

void RowRun::ShowEnd() {
  view_.SetControlsEnabled(true);
  view_.SetProgressVisible(false);
  StopElapsed();
  view_.SetStatusText(kMessagePart, ClosingText(list_.RowCount()));
}

std::string RowRun::FailureCountText(int32_t failures) { return kFailureCount + std::to_string(failures); }

void RowRun::RunThreadMain(int32_t limit) {
  {
    std::lock_guard lock(lock_);
    threadLimit_ = limit;
    nextRow_ = 0;
    activeWorkers_ = 0;
    liveWorkers_ = 0;
    startingWorkers_ = 0;
    peakActive_ = 0;
    failedRows_ = {};
  }
  ShowStart();
  work_->BeginRun(*this);
  view_.SetControlsEnabled(false);
  DispatchRows();
  work_->FinishRows(*this);
  ShowEnd();
  work_->FinishRun(*this);
  std::lock_guard lock(lock_);
  nextRow_ = 0;
  running_ = false;
  changed_.notify_all();
}

bool RowRun::TakeNextRowLocked(TextTable::RowId& id) {
  if (stop_.load() || static_cast<size_t>(nextRow_) >= list_.RowCount()) return false;
  id = list_.IdAt(static_cast<size_t>(nextRow_));
  ++nextRow_;
  ++activeWorkers_;
  if (activeWorkers_ > peakActive_) peakActive_ = activeWorkers_;
  return true;
}

void RowRun::DispatchRows() {
  std::vector<std::thread> pool;  // never more than the limit alive
  std::unique_lock lock(lock_);
  for (;;) {
    // Start workers up to the limit, one for each row not yet handed out; each takes its rows
    // itself, so no thread stands between a free worker and its next row. A thread is started
    // outside the lock: starting hundreds of them takes a while, and the first ones are done with
    // their first row and after their next one before the last one is up.
    bool startFailed = false;
    while (liveWorkers_ < threadLimit_ && !stop_.load() &&
           static_cast<size_t>(nextRow_) + static_cast<size_t>(startingWorkers_) < list_.RowCount()) {
      ++liveWorkers_;
      ++startingWorkers_;
      lock.unlock();
      std::optional<std::thread> started;
      try {
        started.emplace(startThread_([this] { WorkerMain(); }));
      } catch (...) {
      }
      lock.lock();
      if (!started) {
        // No row was handed to it: the workers that did start take them all, in order.
        --liveWorkers_;
        --startingWorkers_;
        startFailed = true;
        break;
      }
      pool.push_back(std::move(*started));
    }
    if (liveWorkers_ == 0) {
      // Not one worker could be started: the rows left fail, so the run ends.
      if (startFailed) {
        TextTable::RowId id{};
        while (TakeNextRowLocked(id)) {
          lock.unlock();
          work_->FailRowWithoutWorker(*this, id);
          lock.lock();
          --activeWorkers_;
        }
      }
      break;
    }
    changed_.wait(lock, [this] { return liveWorkers_ == 0; });
    // Every worker has found no row left; rows added meanwhile go out in the
    // next pass.
    lock.unlock();
    for (std::thread& t : pool) t.join();
    pool.clear();
    lock.lock();
  }
  lock.unlock();
  for (std::thread& t : pool) t.join();
}

void RowRun::WorkerMain() {
  // A stop abandons this worker's request in flight.
  const HttpAbandonScope abandon(stop_);
  TextTable::RowId id{};
  {
    std::lock_guard lock(lock_);
    --startingWorkers_;
    if (!TakeNextRowLocked(id)) {
      if (--liveWorkers_ == 0) changed_.notify_all();
      return;
    }
  }
  for (;;) {
    int unreachable = 0;  // requests of this row that could not reach the relay
    {
      const HttpUnreachableTally tally(unreachable);
      work_->WorkRow(*this, id);
    }
    std::lock_guard lock(lock_);
    // A row abandoned by a stop stays as it was: it did not fail.
    if (unreachable > 0 && !stop_.load()) ++failedRows_[static_cast<size_t>(RowFailure::kUnreachable)];
    // Counting out and taking the next row happen in one step, so the rows
    // in flight never exceed the limit and go out in list order.
    --activeWorkers_;
    if (!TakeNextRowLocked(id)) {
      if (--liveWorkers_ == 0) changed_.notify_all();
      return;
    }
  }
}

}  // namespace zentrova
