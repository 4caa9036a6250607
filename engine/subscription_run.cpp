#include "engine/subscription_run.h"

#include <system_error>
#include <utility>

#include "engine/relay_protocol.h"
#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "foundation/text.h"

namespace zentrova {

const char* const kSubscriptionRunBusyText =
    "\xD5\xFD\xD4\xDA\xB6\xA9\xD4\xC4\xA3\xAC\xC7\xEB\xB5\xC8\xB1\xBE\xB4\xCE\xB6\xA9\xD4\xC4\xCD\xEA"
    "\xB1\xCF\xBA\xF3\xD4\xD9\xB2\xD9\xD7\xF7\xA3\xA1";

namespace {

constexpr const char* kRunVerb = "\xB6\xA9\xD4\xC4";  // 订阅
constexpr const char* kRecordFolder = "dingyue";
// Closing text when the record file could not be written: "... n 个，订阅记录未能保存！"
constexpr const char* kRecordNotSaved =
    " \xB8\xF6\xA3\xAC\xB6\xA9\xD4\xC4\xBC\xC7\xC2\xBC\xCE\xB4\xC4\xDC\xB1\xA3\xB4\xE6\xA3\xA1";
constexpr const char* kHourMark = "\xCA\xB1";    // 时
constexpr const char* kMinuteMark = "\xB7\xD6";  // 分
constexpr const char* kSecondMark = "\xC3\xEB";  // 秒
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

std::vector<std::string> SubscriptionColumnTitles() {
  // 序号 / 订阅时间 / 快递单号 / 快递公司 / 返回状态
  return {"\xD0\xF2\xBA\xC5", "\xB6\xA9\xD4\xC4\xCA\xB1\xBC\xE4", "\xBF\xEC\xB5\xDD\xB5\xA5\xBA\xC5",
          "\xBF\xEC\xB5\xDD\xB9\xAB\xCB\xBE", "\xB7\xB5\xBB\xD8\xD7\xB4\xCC\xAC"};
}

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

SubscriptionRun::SubscriptionRun(TextTable& list, SubscriptionInputsStore& inputs, RunView& view,
                                 const Clock& clock, PushFunction push, std::filesystem::path programFolder,
                                 ThreadStarter startThread)
    : RowRun(list, view, clock, std::move(startThread), kSubscriptionRunBusyText, kRunVerb),
      inputs_(inputs),
      push_(std::move(push)),
      programFolder_(std::move(programFolder)) {}

SubscriptionRun::~SubscriptionRun() { Shutdown(); }

int32_t SubscriptionRun::Processed() const {
  std::lock_guard lock(RunLock());
  return processed_;
}

int32_t SubscriptionRun::Failures() const {
  std::lock_guard lock(RunLock());
  return failures_;
}

std::string SubscriptionRun::RecordFileName() const {
  std::lock_guard lock(recordLock_);
  return recordPath_.filename().string();
}

std::filesystem::path SubscriptionRun::RecordPath() const {
  std::lock_guard lock(recordLock_);
  return recordPath_;
}

bool SubscriptionRun::RecordWritten() const {
  std::lock_guard lock(recordLock_);
  return recordWritten_;
}

void SubscriptionRun::BeginRun() {
  {
    std::lock_guard lock(RunLock());
    failures_ = 0;
    processed_ = 0;
    progressPosition_ = 0;
  }
  view_.SetStatusText(kFailurePart, FailureRecordText());
  view_.SetProgress(static_cast<int>(list_.RowCount()), 0);
  view_.SetProgressVisible(true);
  StartElapsed();
  view_.SetControlsEnabled(false);
}

void SubscriptionRun::WorkRow(TextTable::RowId id) {
  // The row's time is the moment its worker begins, date and time alike.
  const DateTime begun = clock_.Now();
  {
    std::lock_guard lock(RunLock());
    ++processed_;
  }
  // A stop cuts the wait short; the row then stays as it was.
  if (!SleepUnlessStopped(kWaitBeforeRequest)) return;
  const std::string number = list_.CellById(id, kSubColNumber);
  const std::string code = inputs_.Get().courierCode;
  std::string status;
  try {
    status = push_(code, number);
  } catch (...) {
    status = kSubscribeFailedText;
  }
  if (StopRequested()) return;  // abandoned: no answer to write
  CompleteRow(id, number, begun, status);
}

void SubscriptionRun::FailRowWithoutWorker(TextTable::RowId id) {
  const DateTime now = clock_.Now();
  {
    std::lock_guard lock(RunLock());
    ++processed_;
  }
  CompleteRow(id, list_.CellById(id, kSubColNumber), now, std::string(kSubscribeFailedText));
}

void SubscriptionRun::CompleteRow(TextTable::RowId id, const std::string& number, const DateTime& begun,
                                  const std::string& status) {
  // Anything but the two texts a push is judged into is a failure.
  const bool succeeded = status == kSubscribedText;
  const std::string shown =
      succeeded || status == kAlreadySubscribedText ? status : std::string(kSubscribeFailedText);
  const std::string name = inputs_.Get().courierName;
  list_.SetCells(id, {{kSubColTime, FormatDateIso(begun) + " " + FormatClock(begun)},
                      {kSubColCompany, name},
                      {kSubColStatus, shown}});
  std::lock_guard lock(RunLock());
  if (!succeeded) {
    ++failures_;
    view_.SetStatusText(kFailurePart, FailureCountText(failures_));
  }
  const int32_t rows = static_cast<int32_t>(list_.RowCount());
  view_.SetStatusText(kMessagePart, ProgressText(rows, processed_, number));
  view_.SetProgress(rows, ++progressPosition_);
}

void SubscriptionRun::FinishRun() {
  const DateTime end = clock_.Now();
  view_.SetControlsEnabled(true);
  view_.SetProgressVisible(false);
  StopElapsed();
  const size_t rows = list_.RowCount();
  view_.SetStatusText(kMessagePart, ClosingText(rows));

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
  const bool written = WriteWholeFile(path, CollectSubscriptionNumbers(list_));
  if (!written) {
    view_.SetStatusText(kMessagePart, ClosingHead() + std::to_string(rows) + kRecordNotSaved + UnreachableText());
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
