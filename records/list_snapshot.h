// The saved content of a list (rows, cells and order) that a filter writes
// before it deletes rows and that "显示所有" reads back. The layout is the list
// control's own content block: no header and no row count, one row record
// (kind 0x00, image, state image, indent, item value, the text of column 0)
// and then one cell record (kind 0x01, image -1, state image -1, indent 0,
// item value 0, the cell's text) per further column; each record ends in the
// text's zero byte and one more zero byte (an empty second text). Our lists
// carry no pictures, so a row record carries 0 in all four numbers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_table.h"

namespace zentrova {

// The result list's snapshot and the subscription list's, in the program folder.
inline constexpr const char* kResultSnapshotFile = "linshi.qbx";
inline constexpr const char* kSubscriptionSnapshotFile = "linshi_dingyue.qbx";

// The bytes of `rows` as a list of `columnCount` columns (at least one; a
// row's missing cells are empty texts, a text ends at its first zero byte).
std::string EncodeListSnapshot(const std::vector<TextTable::Row>& rows, size_t columnCount);

// The rows that `bytes` rebuild in a list of `columnCount` columns: a row
// record starts a row, each cell record fills the next column of that row
// (cells past the last column are dropped). nullopt when the bytes are not
// such records (a cell before any row, an unknown kind, a cut record).
std::optional<std::vector<TextTable::Row>> DecodeListSnapshot(std::string_view bytes, size_t columnCount);
enum class SnapshotLoad { kLoaded, kMissing, kUnreadable };
// Reads the snapshot file at `path` into `rows`, packed as a list of
// `columnCount` columns keeps them, as DecodeListSnapshot reads its bytes.
// kUnreadable (and no rows) when the file cannot be read, is not a regular
// file or does not hold such records, and, when `expectedBytes` is given,
// when the file is not that long (nothing is read then).
SnapshotLoad LoadListViewSnapshot(const std::filesystem::path& path, size_t columnCount,
                                  std::vector<PackedRow>& rows,
                                  std::optional<uint64_t> expectedBytes = std::nullopt);

// Writes every row of `list` to `path` as one whole file (a temporary file
// renamed over the target). False, with `error` filled, when the write
// failed; an old file at `path` is then left as it was. `alsoVisit`, when
// given, sees each row as it is written (in the same pass over the list).
// `bytes`, when given, receives the length of the file written.
bool SaveListViewSnapshot(const TextTable& list, const std::filesystem::path& path, std::string* error = nullptr,
                          const std::function<void(TextTable::RowId, const TextTable::RowView&)>& alsoVisit = {},
                          uint64_t* bytes = nullptr);

}  // namespace zentrova
