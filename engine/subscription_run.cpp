#include "engine/subscription_run.h"

#include <system_error>
#include <utility>

#include "engine/relay_protocol.h"
#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "foundation/gbk_literal.h"
#include "foundation/text.h"

namespace zentrova {

namespace {

constexpr GbkText kRunVerb = GbkTextOf<"订阅">;
constexpr const char* kRecordFolder = "dingyue";
// Closing text when the record file could not be written: "... n 个，订阅记录未能保存！"
constexpr GbkText kRecordNotSaved = GbkTextOf<" 个，订阅记录未能保存！">;
constexpr GbkText kHourMark = GbkTextOf<"时">;
constexpr GbkText kMinuteMark = GbkTextOf<"分">;
constexpr GbkText kSecondMark = GbkTextOf<"秒">;
constexpr std::chrono::milliseconds kWaitBeforeRequest{500};

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

std::vector<TextTable::Row> RowsForLines(std::vector<std::string> lines) {
  std::vector<TextTable::Row> rows;
  rows.reserve(lines.size());
  for (std::string& line : lines) {
    TextTable::Row row(kSubscriptionColumnCount);
    row[kSubColSerial] = std::to_string(rows.size() + 1);
    row[kSubColNumber] = std::move(line);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The second byte of a two-byte GBK character: 0x40 to 0xFE, except 0x7F.
bool IsGbkTrailByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// The longest record name (bytes): file systems take 255, and the atomic write
// puts a temporary file with a longer name beside it.
constexpr size_t kNameMax = 240;

// The UTF-8 name on disk for a GBK record name, with " (n)" before ".txt"
// when n > 1; the company part is cut at a character start when the name
// would pass the file system's limit.
std::string DiskName(const std::string& gbkName, int n) {
  std::string stem = gbkName.substr(0, gbkName.size() - 4);  // without ".txt"
  // Without a company the stem ends in its blank already: one blank before "(n)".
  const std::string blank = !stem.empty() && stem.back() == ' ' ? "" : " ";
  const std::string tail = (n > 1 ? blank + "(" + std::to_string(n) + ")" : std::string()) + ".txt";
  std::string name = GbkToUtf8(stem) + tail;
  while (name.size() > kNameMax && !stem.empty()) {
    // Drop the last character of the stem (two bytes when it is a GBK pair).
    size_t cut = 0;
    for (size_t i = 0; i < stem.size();) {
      cut = i;
      i += static_cast<unsigned char>(stem[i]) >= 0x80 && i + 1 < stem.size() ? 2 : 1;
    }
    stem.resize(cut);
    name = GbkToUtf8(stem) + tail;
  }
  return name;
}

}  // namespace

SubscriptionInputs SubscriptionInputsStore::Get() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void SubscriptionInputsStore::SetCourier(std::string code, std::string name) {
  std::lock_guard lock(mutex_);
  current_.courierCode = std::move(code);
  current_.courierName = std::move(name);
}

void SubscriptionInputsStore::SetSearchListName(std::string name) {
  std::lock_guard lock(mutex_);
  current_.searchListName = std::move(name);
}

SubscriptionStep::SubscriptionStep(SubscriptionInputsStore& inputs, PushFunction push,
                                   std::filesystem::path programFolder)
    : inputs_(inputs), push_(std::move(push)), programFolder_(std::move(programFolder)) {}

std::string SubscriptionStep::BusyText() const { return kSubscriptionRunBusyText; }
std::string SubscriptionStep::Verb() const { return kRunVerb; }

int32_t SubscriptionStep::Processed() const {
  std::lock_guard lock(lock_);
  return processed_;
}

int32_t SubscriptionStep::Failures() const {
  std::lock_guard lock(lock_);
  return failures_;
}

std::string SubscriptionStep::RecordFileName() const {
  std::lock_guard lock(recordLock_);
  return recordPath_.filename().string();
}

std::filesystem::path SubscriptionStep::RecordPath() const {
  std::lock_guard lock(recordLock_);
  return recordPath_;
}

bool SubscriptionStep::RecordWritten() const {
  std::lock_guard lock(recordLock_);
  return recordWritten_;
}

void SubscriptionStep::BeginRun(RowRun& /*run*/) {
  {
    std::lock_guard lock(lock_);
    failures_ = 0;
    processed_ = 0;
    progressPosition_ = 0;
  }
}

void SubscriptionStep::WorkRow(RowRun& run, TextTable::RowId id) {
  // The row's time is the moment its worker begins, date and time alike.
  const DateTime begun = run.GetClock().Now();
  {
    std::lock_guard lock(lock_);
    ++processed_;
  }
  // A stop cuts the wait short; the row then stays as it was.
  if (!run.SleepUnlessStopped(kWaitBeforeRequest)) return;
  const std::string number = run.List().CellById(id, kSubColNumber);
  const std::string code = inputs_.Get().courierCode;
  std::string status;
  try {
    status = push_(code, number);
  } catch (...) {
    status = kSubscribeFailedText;
  }
  if (run.StopRequested()) return;  // abandoned: no answer to write
  CompleteRow(run, id, number, begun, status);
}

void SubscriptionStep::FailRowWithoutWorker(RowRun& run, TextTable::RowId id) {
  const DateTime now = run.GetClock().Now();
  {
    std::lock_guard lock(lock_);
    ++processed_;
  }
  CompleteRow(run, id, run.List().CellById(id, kSubColNumber), now, std::string(kSubscribeFailedText));
}

void SubscriptionStep::CompleteRow(RowRun& run, TextTable::RowId id, const std::string& number,
                                   const DateTime& begun, const std::string& status) {
  // Anything but the two texts a push is judged into is a failure; a refused key is one the closing
  // text names, since the user can mend it in relay.cfg.
  const bool succeeded = status == kSubscribedText;
  if (status == kErrorKeyText) run.CountFailedRow(RowFailure::kKeyRefused);
  const std::string shown =
      succeeded || status == kAlreadySubscribedText ? status : std::string(kSubscribeFailedText);
  const std::string name = inputs_.Get().courierName;
  run.List().SetCells(id, {{kSubColTime, FormatDateAndClock(begun)},
                           {kSubColCompany, name},
                           {kSubColStatus, shown}});
  RunView& view = run.View();
  std::lock_guard lock(lock_);
  if (!succeeded) {
    ++failures_;
    view.SetStatusText(kFailurePart, RowRun::FailureCountText(failures_));
  }
  const int32_t rows = static_cast<int32_t>(run.List().RowCount());
  view.SetStatusText(kMessagePart, run.ProgressText(rows, processed_, number));
  view.SetProgress(rows, ++progressPosition_);
}

void SubscriptionStep::FinishRun(RowRun& run) {
  const DateTime end = run.GetClock().Now();
  const size_t rows = run.List().RowCount();

  const std::filesystem::path folder = programFolder_ / kRecordFolder;
  std::error_code ignored;  // a folder that cannot be made fails the write below
  std::filesystem::create_directories(folder, ignored);
  const std::string gbkName = SubscriptionRecordName(end, inputs_.Get().searchListName);
  // A record of the same second and company is kept: the later one gets " (2)", " (3)" ...
  std::filesystem::path path;
  for (int n = 1;; ++n) {
    path = folder / DiskName(gbkName, n);
    if (!std::filesystem::exists(path, ignored) && !std::filesystem::is_symlink(path, ignored)) break;
  }
  const bool written = WriteWholeFile(path, CollectSubscriptionNumbers(run.List()));
  if (!written) {
    run.View().SetStatusText(kMessagePart,
                             run.ClosingHead() + std::to_string(rows) + kRecordNotSaved + run.FailureCausesText());
  }
  std::lock_guard lock(recordLock_);
  recordPath_ = path;
  recordWritten_ = written;
}

std::vector<TextTable::Row> SubscriptionRowsForNumbers(std::string_view numbers) {
  return RowsForLines(SplitText(numbers, "\r\n"));
}

std::vector<TextTable::Row> SubscriptionRowsForFile(std::string_view fileBytes) {
  // Lines end in CR LF, a lone LF or a lone CR, as in every file the user chooses.
  return RowsForLines(SplitUserFileLines(fileBytes.substr(0, fileBytes.find('\0'))));
}

std::vector<TextTable::Row> SubscriptionRowsForResubscribe(const TextTable& list) {
  return SubscriptionRowsForNumbers(CollectSubscriptionNumbers(list));
}

std::string CollectSubscriptionNumbers(const TextTable& list) {
  std::string text;
  for (const TextTable::Row& row : list.Rows()) {
    if (row.size() > kSubColNumber) text += row[kSubColNumber];
    text += "\r\n";
  }
  return text;
}

std::string SubscriptionRecordName(const DateTime& end, std::string_view companyName) {
  std::string company;
  for (size_t i = 0; i < companyName.size(); ++i) {
    const auto byte = static_cast<unsigned char>(companyName[i]);
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < companyName.size() && IsGbkTrailByte(companyName[i + 1])) {
      // A two-byte character: its second byte may be "\" (0x5C) and stays.
      // "/" and control bytes are never second bytes, so they cannot hide in a
      // broken pair: a lead byte without its second byte stands alone.
      company.append(companyName.substr(i, 2));
      ++i;
    } else if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\') {
      company += '_';
    } else {
      company += static_cast<char>(byte);
    }
  }
  return FormatDateChinese(end) + " " + TwoDigits(end.hour) + kHourMark + TwoDigits(end.minute) +
         kMinuteMark + TwoDigits(end.second) + kSecondMark + " " + company + ".txt";
}

}  // namespace zentrova
