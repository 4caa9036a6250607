// The subscription step of the multi-thread subscription window: the work a
// RowRun (row_run.h) holds to subscribe every row of the subscription list for
// push tracking once ("push"): at most the thread limit of workers, rows
// strictly in list order, each worker waits 500 ms before its request. A row
// gets its subscription time, company and status written once; refusals and
// failures raise the failure count. When the last row is done the run writes
// its record file, the numbers of the list, into "dingyue" of the program
// folder.
//
// Threads: as for every run (row_run.h). The UI thread publishes the inputs
// workers read afresh (SubscriptionInputsStore) and never waits on the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/row_run.h"
#include "engine/subscription_columns.h"
#include "foundation/date_time.h"
#include "foundation/gbk_literal.h"

namespace zentrova {

// What a subscription worker reads afresh for every row (GBK, as the
// window's controls hold them). The window's UI thread writes them whenever
// they change; workers never touch widgets.
struct SubscriptionInputs {
  std::string courierCode;     // hidden box "编辑框_快递公司代码"; empty: no courier chosen
  std::string courierName;     // hidden box "编辑框_快递公司名"
  std::string searchListName;  // name of the company search list's selected row; empty when none
};

class SubscriptionInputsStore {
 public:
  SubscriptionInputs Get() const;
  void SetCourier(std::string code, std::string name);
  void SetSearchListName(std::string name);

 private:
  mutable std::mutex mutex_;
  SubscriptionInputs current_;
};

// The relay's "push" of one number: "订阅成功", "重复订阅", "订阅失败" (GBK) or "Error-Key" (the
// signature was refused; the row shows "订阅失败" and the closing text counts it).
using PushFunction = std::function<std::string(const std::string& code, const std::string& number)>;

// Status-bar text of a run-starting command (or row delete) refused while a
// subscription run is going.
inline constexpr GbkText kSubscriptionRunBusyText = GbkTextOf<"正在订阅，请等本次订阅完毕后再操作！">;

// The subscription run is `RowRun run(list, view, clock, std::make_unique<SubscriptionStep>(...))`;
// its start is refused with kSubscriptionRunBusyText while a run goes.
class SubscriptionStep final : public RowWork {
 public:
  // `inputs` must outlive the step. The record files go to
  // `programFolder`/"dingyue" (made when missing).
  SubscriptionStep(SubscriptionInputsStore& inputs, PushFunction push, std::filesystem::path programFolder);

  // Rows begun by a worker in the current or last run.
  int32_t Processed() const;
  // Rows of the current or last run whose status was "订阅失败" or "重复订阅".
  int32_t Failures() const;
  // The record file of the last finished run: its name on disk (UTF-8) and
  // whether it was written; empty before the first run ends.
  std::string RecordFileName() const;
  std::filesystem::path RecordPath() const;
  bool RecordWritten() const;

  std::string BusyText() const override;
  std::string Verb() const override;
  void BeginRun(RowRun& run) override;
  void WorkRow(RowRun& run, TextTable::RowId id) override;
  void FailRowWithoutWorker(RowRun& run, TextTable::RowId id) override;
  void FinishRun(RowRun& run) override;

 private:
  // Writes the row's columns 1, 3, 4 and raises the counters and texts.
  void CompleteRow(RowRun& run, TextTable::RowId id, const std::string& number, const DateTime& begun,
                   const std::string& status);

  SubscriptionInputsStore& inputs_;
  PushFunction push_;
  std::filesystem::path programFolder_;
  // The counters, and the texts that show them, change under this lock.
  mutable std::mutex lock_;
  int32_t processed_ = 0;
  int32_t failures_ = 0;
  int32_t progressPosition_ = 0;
  // The last record, written by the run thread, read by anyone:
  mutable std::mutex recordLock_;
  std::filesystem::path recordPath_;
  bool recordWritten_ = false;
};

// Rows for the numbers of the number box ("订阅"): one row per CR LF line,
// column 0 its position from 1, column 2 the line as it stands.
std::vector<TextTable::Row> SubscriptionRowsForNumbers(std::string_view numbers);
// Rows for a text file the user chose ("导入订阅"): its bytes up to the first
// zero byte, lines ending in CR LF, a lone LF or a lone CR.
std::vector<TextTable::Row> SubscriptionRowsForFile(std::string_view fileBytes);
// Rows of "重新订阅": the list's numbers in order, renumbered from 1, columns
// 1, 3 and 4 empty.
std::vector<TextTable::Row> SubscriptionRowsForResubscribe(const TextTable& list);

// The record file's content: column 2 of every row followed by CR LF.
std::string CollectSubscriptionNumbers(const TextTable& list);

// The record file's name as the system writes it (GBK): the end date as
// "2016年08月06日", a blank, "12时00分00秒", a blank, the company name, ".txt".
// Bytes of the company name that would leave the folder or that the file
// system refuses ("/", "\", control bytes) are "_".
std::string SubscriptionRecordName(const DateTime& end, std::string_view companyName);

}  // namespace zentrova
