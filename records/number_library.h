// The number library ("Library.txt", grown by every "保存到单号库" and read
// back by "导入单号库数据") and the history ("history.txt", replaced by every
// "保存本次查询记录"), both in the program folder. A line is a row's number
// (column 2), "&", its remark (column 9) and CR LF, GBK, in list order.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/gbk_literal.h"
#include "foundation/text_table.h"

namespace zentrova {

inline constexpr const char* kLibraryFile = "Library.txt";
inline constexpr const char* kHistoryFile = "history.txt";

// Status texts (GBK) of the commands, success and failure.
inline constexpr GbkText kLibrarySavedText = GbkTextOf<"已为您保存到单号库，谢谢使用！（相同单号请勿重复保存）">;
inline constexpr GbkText kLibrarySaveFailedText = GbkTextOf<"保存单号库失败，请重试！">;
inline constexpr GbkText kLibraryDeletedText = GbkTextOf<"单号库数据删除成功，谢谢使用！">;
inline constexpr GbkText kLibraryDeleteFailedText = GbkTextOf<"单号库数据删除失败，请重试！">;
inline constexpr GbkText kHistorySavedText = GbkTextOf<"历史查询记录保存成功，谢谢使用！">;
inline constexpr GbkText kHistorySaveFailedText = GbkTextOf<"历史查询记录保存失败，请重试！">;
inline constexpr GbkText kHistoryDeletedText = GbkTextOf<"历史查询记录删除成功，谢谢使用！">;
inline constexpr GbkText kHistoryDeleteFailedText = GbkTextOf<"历史查询记录删除失败，请重试！">;
// The import's question.
inline constexpr GbkText kImportLibraryQuestion = GbkTextOf<"请问是否导入单号库数据？">;

// The lines of every row of a result list (empty for an empty list).
std::string LibraryLines(const TextTable& list);

// Appends the list's lines to the library file: its old bytes and the new
// lines in one whole-file write. A missing library is created; one that
// exists but cannot be read is left alone and the save fails.
bool SaveToLibrary(const std::filesystem::path& library, const TextTable& list, std::string* error = nullptr);
// Replaces the history file with the list's lines.
bool SaveHistory(const std::filesystem::path& history, const TextTable& list, std::string* error = nullptr);
// Deletes the library or the history: true when the file was there and is
// gone now.
bool DeleteRecordFile(const std::filesystem::path& path);

// The library's text up to its first zero byte; empty when it is missing or
// cannot be read.
std::string ReadLibraryText(const std::filesystem::path& library);

// The result-list rows of a library text: one row per CR LF line, column 0
// the line's position from 1, column 2 the text before the first "&", column
// 9 the text between the first and the second "&" (empty without "&").
std::vector<TextTable::Row> LibraryRows(std::string_view text);

}  // namespace zentrova
