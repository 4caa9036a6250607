#include "records/list_snapshot.h"

#include <algorithm>
#include <cstdint>

#include "foundation/file_io.h"

namespace zentrova {
namespace {

constexpr char kRowRecord = 0x00;
constexpr char kCellRecord = 0x01;
constexpr size_t kRecordHead = 17;

void AppendInt32(std::string& out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

void AppendRecord(std::string& out, char kind, int32_t image, int32_t stateImage, std::string_view text) {
  out.push_back(kind);
  AppendInt32(out, image);
  AppendInt32(out, stateImage);
  AppendInt32(out, 0);  // indent
  AppendInt32(out, 0);  // item value
  out.append(text.substr(0, text.find('\0')));
  out.push_back('\0');
  out.push_back('\0');  // the second text, always empty
}

}  // namespace

std::string EncodeListSnapshot(const std::vector<TextTable::Row>& rows, size_t columnCount) {
  columnCount = std::max<size_t>(columnCount, 1);
  size_t size = 0;
  for (const TextTable::Row& row : rows) {
    size += columnCount * (kRecordHead + 2);
    for (const std::string& cell : row) size += cell.size();
  }
  std::string out;
  out.reserve(size);
  static const std::string kEmpty;
  for (const TextTable::Row& row : rows) {
    for (size_t column = 0; column < columnCount; ++column) {
      const std::string& text = column < row.size() ? row[column] : kEmpty;
      if (column == 0) {
        AppendRecord(out, kRowRecord, 0, 0, text);
      } else {
        AppendRecord(out, kCellRecord, -1, -1, text);
      }
    }
  }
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
  const size_t columns = list.ColumnTitles().size();
  return WriteWholeFile(path, EncodeListSnapshot(list.Rows(), columns), error);
}

}  // namespace zentrova
