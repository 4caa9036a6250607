#include "records/list_snapshot.h"

#include <algorithm>

#include "foundation/file_io.h"
#include "records/byte_writer.h"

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
// byte and the empty second text's. `out` has room for RowBytes.
void PutRowRecords(ByteWriter& out, const TextTable::Row& row, size_t columnCount) {
  for (size_t column = 0; column < columnCount; ++column) {
    out.Put(std::string_view(column == 0 ? kRowHead : kCellHead, kRecordHead));
    if (column < row.size()) out.Put(UpToZero(row[column]));
    out.Put('\0');
    out.Put('\0');
  }
}

}  // namespace

std::string EncodeListSnapshot(const std::vector<TextTable::Row>& rows, size_t columnCount) {
  columnCount = std::max<size_t>(columnCount, 1);
  size_t size = 0;
  for (const TextTable::Row& row : rows) size += RowBytes(row, columnCount);
  std::string out;
  ByteWriter writer(out, size);
  for (const TextTable::Row& row : rows) PutRowRecords(writer, row, columnCount);
  writer.Finish();
  return out;
}

std::optional<std::vector<TextTable::Row>> DecodeListSnapshot(std::string_view bytes, size_t columnCount) {
  columnCount = std::max<size_t>(columnCount, 1);
  std::vector<TextTable::Row> rows;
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
    // Each cell is made once, from its text, in the row's next column.
    if (kind == kRowRecord) {
      TextTable::Row& row = rows.emplace_back();
      row.reserve(columnCount);
      row.emplace_back(text);
    } else if (kind == kCellRecord) {
      if (rows.empty()) return std::nullopt;
      if (rows.back().size() < columnCount) rows.back().emplace_back(text);
    } else {
      return std::nullopt;
    }
  }
  for (TextTable::Row& row : rows) row.resize(columnCount);  // a row cut short has empty cells
  return rows;
}

bool SaveListViewSnapshot(const TextTable& list, const std::filesystem::path& path, std::string* error) {
  const size_t columns = std::max<size_t>(list.ColumnTitles().size(), 1);
  size_t size = 0;
  list.VisitRows([&](TextTable::RowId, const TextTable::Row& row) { size += RowBytes(row, columns); });
  std::string bytes;
  ByteWriter writer(bytes, size);
  list.VisitRows([&](TextTable::RowId, const TextTable::Row& row) {
    writer.Reserve(RowBytes(row, columns));  // a row changed since it was measured
    PutRowRecords(writer, row, columns);
  });
  writer.Finish();
  return WriteWholeFile(path, bytes, error);
}

}  // namespace zentrova
