#include "records/problem_register.h"

#include <system_error>

#include "engine/register_lookup.h"
#include "foundation/file_io.h"
#include "foundation/gbk_literal.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCrLfCrLf = "\r\n\r\n";
// "：" (full-width colon) that follows the number's marker.
constexpr GbkText kColon = GbkTextOf<"：">;

}  // namespace

std::string CollapseBlankLines(std::string text) {
  while (FindText(text, kCrLfCrLf) != -1) text = ReplaceText(text, kCrLfCrLf, kCrLf);
  return text;
}

std::vector<std::string> SplitRegisterLines(std::string_view text) { return SplitText(text, kCrLf); }

ProblemRegister::ProblemRegister(std::filesystem::path programFolder)
    : folder_(std::move(programFolder)) {}

std::filesystem::path ProblemRegister::FilePath() const { return folder_ / kRegisterFileName; }

bool ProblemRegister::Load(std::string* error) {
  const std::filesystem::path path = FilePath();
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    savingEnabled_ = false;
    if (error) *error = "cannot inspect " + path.string() + ": " + ec.message();
    return false;
  }
  if (!std::filesystem::exists(status)) {
    savingEnabled_ = true;
    text_.clear();
    // The register box starts from the file; a missing file becomes an empty one.
    std::string writeError;
    if (!WriteWholeFile(path, "", &writeError)) {
      if (error) *error = writeError;
      return false;
    }
    if (listener_) listener_(text_);
    return true;
  }
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) {
    savingEnabled_ = false;
    text_.clear();
    if (error) *error = "cannot read " + path.string();
    if (listener_) listener_(text_);
    return false;
  }
  savingEnabled_ = true;
  // A text ends at its first zero byte.
  std::string text = bytes->substr(0, bytes->find('\0'));
  const bool same = text.size() == bytes->size();
  text_ = std::move(text);
  bool ok = true;
  if (!same) {
    std::string writeError;
    ok = WriteWholeFile(path, text_, &writeError);
    if (!ok && error) *error = writeError;
  }
  if (listener_) listener_(text_);
  return ok;
}

void ProblemRegister::SetChangeListener(std::function<void(const std::string&)> listener) {
  listener_ = std::move(listener);
}

void ProblemRegister::Change(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  changed_ = true;
}

// One write and one notice per operation, however many entries it touched: an
// import of a thousand rows must not rewrite (and sync) the file a thousand times.
RegisterOutcome ProblemRegister::Finish(RegisterOutcome outcome) {
  if (!changed_) return outcome;
  changed_ = false;
  if (savingEnabled_ && !WriteWholeFile(FilePath(), text_)) outcome.saveFailed = true;
  if (listener_) listener_(text_);
  return outcome;
}

RegisterOutcome ProblemRegister::SetText(std::string text) {
  Change(std::move(text));
  return Finish(RegisterOutcome{});
}

void ProblemRegister::AddOne(std::string_view number, std::string_view reason,
                             std::string_view date, RegisterOutcome& outcome) {
  if (IsNumberRegistered(text_, number)) {
    outcome.messages.push_back(DuplicateMessage(number));
    return;
  }
  text_ += BuildRegisterLine(number, date, reason);
  changed_ = true;
}

RegisterOutcome ProblemRegister::Add(std::string_view numbersText, std::string_view reason,
                                     std::string_view date) {
  RegisterOutcome outcome;
  for (const std::string& number : SplitRegisterLines(numbersText)) AddOne(number, reason, date, outcome);
  return Finish(std::move(outcome));
}

RegisterOutcome ProblemRegister::AddEntries(const std::vector<RegisterEntryInput>& entries,
                                            std::string_view date) {
  RegisterOutcome outcome;
  for (const RegisterEntryInput& entry : entries) AddOne(entry.number, entry.reason, date, outcome);
  return Finish(std::move(outcome));
}

void ProblemRegister::DeleteOne(std::string_view number, RegisterOutcome& outcome) {
  if (!IsNumberRegistered(text_, number)) {
    outcome.messages.push_back(NotFoundMessage(number));
    return;
  }
  const std::string marker = RegisterNumberMarker(number);
  // Rebuild the entry from its markers, so an entry is removed whole wherever
  // it stands, even when a hand edit or an earlier delete joined lines.
  std::string percent = "%";
  percent.append(number).append("%");
  const std::string markerColon = marker + std::string(kColon);
  // Exact markers, not GetTextBetween (http_text.h): there "#引号" stands for
  // a double quote, and these markers hold a number the user typed.
  const std::string date = TextBetweenMarkers(text_, percent, markerColon);
  const std::string reason = TextBetweenMarkers(text_, markerColon, marker);
  const std::string entry = percent + date + markerColon + reason + marker;
  std::string text = CollapseBlankLines(ReplaceText(text_, entry, ""));
  // A text that both begins and ends with a line break loses one at each end.
  while (text.starts_with(kCrLf) && text.ends_with(kCrLf)) {
    text.erase(0, kCrLf.size());
    if (text.ends_with(kCrLf)) text.erase(text.size() - kCrLf.size());
  }
  Change(std::move(text));
}

RegisterOutcome ProblemRegister::Delete(std::string_view numbersText) {
  RegisterOutcome outcome;
  for (const std::string& number : SplitRegisterLines(numbersText)) DeleteOne(number, outcome);
  return Finish(std::move(outcome));
}

RegisterOutcome ProblemRegister::DeleteAll() {
  Change(std::string());
  return Finish(RegisterOutcome{});
}

bool ProblemRegister::IsRegistered(std::string_view number) const {
  return IsNumberRegistered(text_, number);
}

std::string ProblemRegister::Reason(std::string_view number) const {
  return RegisterReason(text_, number);
}

std::string ProblemRegister::DuplicateMessage(std::string_view number) {
  return "已经添加 "_gbk + std::string(number) + "，请删除后再试！"_gbk;
}

std::string ProblemRegister::NotFoundMessage(std::string_view number) {
  return "未找到 "_gbk + std::string(number) + " 此单号！"_gbk;
}

}  // namespace zentrova
