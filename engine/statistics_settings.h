// The rules of the statistics window that need no widgets: its two settings
// files, the delay correction, the copied counter text and the numbers view.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result_columns.h"
#include "foundation/text_table.h"

namespace zentrova {

// Whole text of the remark rules box, GBK, no header or terminator.
inline constexpr char kKeywordRulesSettingFile[] = "setting.cfg";
// Whole text of the delay box, for example "24", no line break.
inline constexpr char kDelayHoursSettingFile[] = "settingyanwu.cfg";
inline constexpr char kDefaultDelayHours[] = "24";


// A settings file as read at window creation: its text up to the first zero
// byte (empty when missing), and whether it exists but could not be read, so
// that the caller does not replace a file it never saw with an empty text.
struct SettingText {
  std::string text;
  bool unreadable = false;
};
SettingText ReadSettingFile(const std::filesystem::path& folder, const char* name);
// Replaces the file with `text`; false when the write failed (the old file stays).
bool WriteSettingFile(const std::filesystem::path& folder, const char* name, std::string_view text);

// The delay box's text after it lost the focus: "24" when the text is empty
// or reads as an integer below 1, else the text as typed ("12h" stays).
std::string CorrectedDelayHours(std::string_view text);

// A counter label: title, ":", the count and " 个" (GBK).
std::string CounterLabelText(std::string_view title, std::string_view count);

// The label texts joined by CR LF, none after the last.
std::string JoinStatisticsLines(const std::vector<std::string>& lines);

// Column 2 of every result row, in order, each followed by CR LF.
std::string CollectResultNumbers(const TextTable& results);

// One list row per CR LF line of `numbers` (a final CR LF adds none): the part
// of the line before the first "----".
std::vector<std::string> NumberListRows(std::string_view numbers);

}  // namespace zentrova
