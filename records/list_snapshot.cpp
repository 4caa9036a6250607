#include "records/list_snapshot.h"

#include <algorithm>

#include "foundation/file_io.h"

namespace zentrova {
namespace {

constexpr char kRowRecord = 0x00;
constexpr char kCellRecord = 0x01;
constexpr size_t kRecordHead = 17;
// A row record's head: kind, image 0, state image 0, indent 0, item value 0.
constexpr char kRowHead[kRecordHead] = {kRowRecord};
// A cell record's head: kind, image -1, state image -1, indent 0, item value 0.
constexpr char kCellHead[kRecordHead] = {kCellRecord, '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF'};

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

size_t RowBytes(const TextTable::Row& row, size_t columnCount) {
  size_t size = columnCount * (kRecordHead + 2);
  for (size_t column = 0; column < columnCount && column < row.size(); ++column) size += row[column].size();
  return size;
}

// The row record and the row's cell records; each ends in the text's zero
// byte and the empty second text's.
void AppendRowRecords(std::string& out, const TextTable::Row& row, size_t columnCount) {
  for (size_t column = 0; column < columnCount; ++column) {
    out.append(column == 0 ? kRowHead : kCellHead, kRecordHead);
    if (column < row.size()) out.append(UpToZero(row[column]));
    out.append(2, '\0');
  }
}

}  // namespace

std::string EncodeListSnapshot(const std::vector<TextTable::Row>& rows, size_t columnCount) {
  columnCount = std::max<size_t>(columnCount, 1);
  size_t size = 0;
  for (const TextTable::Row& row : rows) size += RowBytes(row, columnCount);
  std::string out;
  out.reserve(size);
  for (const TextTable::Row& row : rows) AppendRowRecords(out, row, columnCount);
  return out;
}

std::optional<std::vector<TextTable::Row>> DecodeListSnapshot(std::string_view bytes, size_t columnCount) {
  columnCount = std::max<size_t>(columnCount, 1);
  std::vector<TextTable::Row> rows;
  size_t nextColumn = 0;
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < kRecordHead) return std::nullopt;
    const char kind = bytes[pos];
    pos += kRecordHead;
    const size_t textEnd = bytes.find('\0', pos);
    if (textEnd == std::string_view::npos) return std::nullopt;
    const std::string_view text = bytes.substr(pos, textEnd - pos);
    const size_t secondEnd = bytes.find('\0', textEnd + 1);
    if (secondEnd == std::string_view::npos) return std::nullopt;
    pos = secondEnd + 1;
    if (kind == kRowRecord) {
      rows.emplace_back(columnCount);
      rows.back()[0] = text;
      nextColumn = 1;
    } else if (kind == kCellRecord) {
      if (rows.empty()) return std::nullopt;
      if (nextColumn < columnCount) rows.back()[nextColumn] = text;
      ++nextColumn;
    } else {
      return std::nullopt;
    }
  }
  return rows;
}

bool SaveListViewSnapshot(const TextTable& list, const std::filesystem::path& path, std::string* error) {
  const size_t columns = std::max<size_t>(list.ColumnTitles().size(), 1);
  size_t size = 0;
  list.VisitRows([&](TextTable::RowId, const TextTable::Row& row) { size += RowBytes(row, columns); });
  std::string bytes;
  bytes.reserve(size);
  list.VisitRows([&](TextTable::RowId, const TextTable::Row& row) { AppendRowRecords(bytes, row, columns); });
  return WriteWholeFile(path, bytes, error);
}

}  // namespace zentrova
