/*
 * Reads and writes the statistics window's settings files and builds its widget-free texts: the
 * corrected delay, counter labels, joined label lines, result numbers and number-list rows.
 */
#include "engine/statistics_settings.h"

#include <system_error>

#include "foundation/file_io.h"
#include "foundation/gbk_literal.h"
#include "foundation/text.h"

namespace zentrova {

SettingText ReadSettingFile(const std::filesystem::path& folder, const char* name) {
  const std::filesystem::path path = folder / name;
  SettingText result;
  if (auto bytes = ReadWholeFile(path)) {
    // find gives npos when there is no zero byte, so the whole file is kept.
    result.text = bytes->substr(0, bytes->find('\0'));
  } else {
    std::error_code ec;
    // A missing file reads as empty and readable; unreadable is set when the file exists or its
    // existence cannot be checked.
    result.unreadable = std::filesystem::exists(path, ec) || ec;
  }
  return result;
}

bool WriteSettingFile(const std::filesystem::path& folder, const char* name, std::string_view text) {
  return WriteWholeFile(folder / name, text);
}

std::string CorrectedDelayHours(std::string_view text) {
  if (text.empty() || TextToInteger(text) < 1) return kDefaultDelayHours;
  return std::string(text);
}

std::string CounterLabelText(std::string_view title, std::string_view count) {
  std::string text(title);
  text += ':';
  text += count;
  text += " 个"_gbk;
  return text;
}

std::string JoinStatisticsLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

std::string CollectResultNumbers(const TextTable& results) {
  std::string text;
  for (const TextTable::Row& row : results.Rows()) {
    // A row too short for the number column still adds CR LF, keeping one line per row.
    if (row.size() > kColNumber) text += row[kColNumber];
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> NumberListRows(std::string_view numbers) {
  std::vector<std::string> rows;
  for (const std::string& line : SplitText(numbers, "\r\n")) {
    const int dashes = FindText(line, "----");
    // A line without "----" is kept whole; "ab----c" gives "ab".
    rows.push_back(dashes > 0 ? line.substr(0, static_cast<size_t>(dashes - 1)) : line);
  }
  return rows;
}

}  // namespace zentrova
