// The problem-piece register as data: the register text exactly as the user
// and the program left it (CR LF kept), the add / delete / delete-all
// operations by the entry markers of engine/register_lookup.h, and the file
// "yinan.txt" in the program folder, written whole after every operation that
// changed the text.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentrova {

inline constexpr std::string_view kRegisterFileName = "yinan.txt";

// What an operation left for the status bar, in the order it arose (the last
// one is the one that stays visible), and whether a write of the file failed.
struct RegisterOutcome {
  std::vector<std::string> messages;  // GBK
  bool saveFailed = false;
};

// One number and its reason, as the import reads them from a sheet.
struct RegisterEntryInput {
  std::string number;
  std::string reason;
};

class ProblemRegister {
 public:
  explicit ProblemRegister(std::filesystem::path programFolder);

  // Reads "yinan.txt". A missing file gives an empty register (and an empty
  // file); a file that matches is not rewritten. A file that exists but cannot
  // be read leaves the register empty, returns false with `error` filled, and
  // stops all writes for this register so the unread file is never replaced.
  bool Load(std::string* error = nullptr);

  const std::string& Text() const { return text_; }
  std::filesystem::path FilePath() const;
  // False after a failed load: changes then stay in memory only.
  bool SavingEnabled() const { return savingEnabled_; }

  // Called with the new text after every operation that changed it (the register window publishes
  // it to the query workers' inputs from here).
  void SetChangeListener(std::function<void(const std::string&)> listener);

  // The whole text, as a hand edit leaves it.
  RegisterOutcome SetText(std::string text);

  // One entry per line of `numbersText` (lines split at CR LF) with `reason`
  // and `date` ("YYYY-MM-DD"); a number already registered is reported and
  // skipped, including one added by an earlier line of the same call.
  RegisterOutcome Add(std::string_view numbersText, std::string_view reason,
                      std::string_view date);
  // The same for numbers that each bring their own reason (the sheet import).
  RegisterOutcome AddEntries(const std::vector<RegisterEntryInput>& entries,
                             std::string_view date);
  // Removes the entry of every line of `numbersText`; a number not registered
  // is reported. Empty lines left behind are collapsed.
  RegisterOutcome Delete(std::string_view numbersText);
  RegisterOutcome DeleteAll();

  bool IsRegistered(std::string_view number) const;
  std::string Reason(std::string_view number) const;

  // Status texts: "已经添加 " n "，请删除后再试！" and "未找到 " n " 此单号！".
  static std::string DuplicateMessage(std::string_view number);
  static std::string NotFoundMessage(std::string_view number);

 private:
  void Change(std::string text);
  RegisterOutcome Finish(RegisterOutcome outcome);
  void AddOne(std::string_view number, std::string_view reason, std::string_view date,
              RegisterOutcome& outcome);
  void DeleteOne(std::string_view number, RegisterOutcome& outcome);

  std::filesystem::path folder_;
  std::string text_;
  bool savingEnabled_ = true;
  bool changed_ = false;
  std::function<void(const std::string&)> listener_;
};

// The add and delete boxes' rule: every CR LF CR LF becomes one CR LF until
// none is left, so blank lines between numbers disappear as they are typed.
std::string CollapseBlankLines(std::string text);

// Splits at CR LF: an empty text gives no line, empty leading and inner lines
// stay, a final CR LF adds no empty line.
std::vector<std::string> SplitRegisterLines(std::string_view text);

}  // namespace zentrova
