// "保存为TXT" and "导出HTML文件" of any list: the bytes of the text file and of
// the HTML table file (GBK, CR LF), their default names and the HTML title's
// date. The list is read through its table, so every list serves alike.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/clock.h"
#include "foundation/date_time.h"
#include "foundation/gbk_literal.h"
#include "foundation/text_table.h"

namespace zentrova {

// One line per row: every cell followed by `separator`, then CR LF; cells as
// they stand (a separator or line break inside a cell stays).
std::string ListAsText(const TextTable& list, std::string_view separator);

// Writes the text file of `rows` (laid out as ListAsText lays out a list's)
// to `path` as it is built, a piece at a time, so the file never stands whole
// in memory; the file takes its name synced and only when whole (see
// WriteFileAsBuilt). The rows are those TextTable::RowSnapshot took when the
// command started: changes to the list since then do not reach the file.
bool WriteRowsAsText(const std::vector<PackedRow>& rows, std::string_view separator,
                     const std::filesystem::path& path, std::string* error = nullptr);

// The HTML file: the 22 head lines with `titleDate` in the title, a header
// row of the column titles when `header` is set, one table row per list row
// and the six tail lines. Each title and cell is cut to its first 259 bytes
// (at a character start) and "&", "<", ">" are then written as entities.
// nullopt when the list has neither columns nor rows.
std::optional<std::string> ListAsHtml(const TextTable& list, std::string_view titleDate, bool header);

// A title or cell as the HTML file writes it.
std::string HtmlCellText(std::string_view text);

// 2016-08-06 09时05分07秒查询记录
std::string TextExportDefaultName(const DateTime& now);
// 2016年08月06日09时05分07秒查询记录
std::string HtmlExportDefaultName(const DateTime& now);
// 2016年08月06日09时05分07秒
std::string HtmlTitleDate(const DateTime& now);

// Writes the HTML file of `list` whole (a temporary file renamed over the
// target), with the title's date taken from `clock` now. False when the list
// has neither columns nor rows (nothing is written) or the write failed (an
// old file stays as it was).
bool WriteListViewAsHtml(const TextTable& list, const std::filesystem::path& path, bool header,
                         const Clock& clock, std::string* error = nullptr);

// The folder the HTML save dialog opens in, under the program folder.
inline constexpr const char* kHtmlFolder = "HTML";

// Messages of the exports (GBK).
inline constexpr GbkText kTextExportEmptyText = GbkTextOf<"请查询后再保存！">;
inline constexpr GbkText kTextExportSavedText = GbkTextOf<"保存成功！">;
inline constexpr GbkText kTextExportFailedText = GbkTextOf<"保存失败！">;
inline constexpr GbkText kHtmlExportEmptyText = GbkTextOf<"当前列表没有可导出的数据。">;

}  // namespace zentrova
