#include "records/list_snapshot.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/file_io.h"
#include "records/byte_writer.h"
#include "records/write_behind.h"

namespace zentrova {
namespace {

constexpr char kRowRecord = 0x00;
constexpr char kCellRecord = 0x01;
constexpr size_t kRecordHead = 17;
// A row record's head: kind, image 0, state image 0, indent 0, item value 0.
constexpr char kRowHead[kRecordHead] = {kRowRecord};
// A cell record's head: kind, image -1, state image -1, indent 0, item value 0.
constexpr char kCellHead[kRecordHead] = {kCellRecord, '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF'};

// The snapshot is read back through a buffer of this size.
constexpr size_t kSnapshotChunk = size_t{1} << 20;

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// The bytes a row's records take, exactly (a text ends at its first zero
// byte). A row as the list holds it (packed) or as callers hand it in (texts).
template <typename AnyRow>
size_t RowBytes(const AnyRow& row, size_t columnCount) {
  size_t size = columnCount * (kRecordHead + 2);
  for (size_t column = 0; column < columnCount && column < row.size(); ++column) {
    size += UpToZero(std::string_view(row[column])).size();
  }
  return size;
}

// The row record and the row's cell records; each ends in the text's zero
// byte and the empty second text's. `out` has room for RowBytes.
template <typename AnyRow>
void PutRowRecords(ByteWriter& out, const AnyRow& row, size_t columnCount) {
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

namespace {

// Reads the records of `bytes` and hands each whole row to `row(cells, count)`
// as views into `bytes`: a row record starts a row, each cell record fills its
// next column (cells past the last column are dropped). Returns how many
// bytes were taken, nullopt when the bytes are not such records. Unless
// `final`, the bytes are one piece of a longer file: the row still open at
// their end (it may go on in the next piece) and a record cut at their end
// are left for the next call, which starts at the returned offset.
template <typename RowTaker>
std::optional<size_t> ReadSnapshotRows(std::string_view bytes, size_t columnCount, bool final, RowTaker&& row) {
  std::vector<std::string_view> cells(columnCount);
  size_t filled = 0;    // cells of the open row; 0 while no row is open
  size_t rowStart = 0;  // where the open row's first record starts
  const char* const data = bytes.data();
  const size_t size = bytes.size();
  size_t pos = 0;
  auto cut = [&]() -> std::optional<size_t> {
    if (final) return std::nullopt;
    return filled > 0 ? rowStart : pos;
  };
  while (pos < size) {
    const size_t recordStart = pos;
    if (size - pos < kRecordHead) return cut();
    const char kind = data[pos];
    if (kind != kRowRecord && kind != kCellRecord) return std::nullopt;
    if (kind == kCellRecord && filled == 0) return std::nullopt;
    size_t at = pos + kRecordHead;
    const void* textEnd = std::memchr(data + at, '\0', size - at);
    if (!textEnd) return cut();
    const size_t textLength = static_cast<const char*>(textEnd) - (data + at);
    const std::string_view text(data + at, textLength);
    at += textLength + 1;
    if (at < size && data[at] == '\0') {
      ++at;  // the second text is empty, as every record we write has it
    } else {
      const void* secondEnd = at < size ? std::memchr(data + at, '\0', size - at) : nullptr;
      if (!secondEnd) return cut();
      at = static_cast<const char*>(secondEnd) - data + 1;
    }
    pos = at;
    if (kind == kRowRecord) {
      if (filled > 0) row(cells.data(), filled);
      cells[0] = text;
      filled = 1;
      rowStart = recordStart;
    } else if (filled < columnCount) {
      cells[filled++] = text;
    }
  }
  if (!final) return filled > 0 ? rowStart : pos;
  if (filled > 0) row(cells.data(), filled);
  return pos;
}

}  // namespace

std::optional<std::vector<TextTable::Row>> DecodeListSnapshot(std::string_view bytes, size_t columnCount) {
  columnCount = std::max<size_t>(columnCount, 1);
  std::vector<TextTable::Row> rows;
  const bool read = ReadSnapshotRows(bytes, columnCount, true, [&](const std::string_view* cells, size_t count) {
    TextTable::Row& row = rows.emplace_back(columnCount);  // a row cut short has empty cells
    for (size_t i = 0; i < count; ++i) row[i] = cells[i];
  }).has_value();
  if (!read) return std::nullopt;
  return rows;
}

SnapshotLoad LoadListViewSnapshot(const std::filesystem::path& path, size_t columnCount,
                                  std::vector<PackedRow>& rows, std::optional<uint64_t> expectedBytes) {
  columnCount = std::max<size_t>(columnCount, 1);
  rows.clear();
  uint64_t fileSize = 0;
  const int fd = OpenRegularFileForReading(path, &fileSize);
  if (fd < 0) return errno == ENOENT ? SnapshotLoad::kMissing : SnapshotLoad::kUnreadable;
  // A file of another length is not the snapshot that was written: it is not
  // read at all, however long it has grown.
  if (expectedBytes && fileSize != *expectedBytes) {
    ::close(fd);
    return SnapshotLoad::kUnreadable;
  }
  // A row takes at least one record per column: room for the most rows the file can hold.
  rows.reserve(std::min<size_t>(static_cast<size_t>(fileSize) / ((kRecordHead + 2) * columnCount) + 1, 1u << 20));
  auto take = [&](const std::string_view* cells, size_t count) { rows.emplace_back(cells, count, columnCount); };
  // Read and decoded a piece at a time through one buffer that stays in the
  // cache; a row that runs past a piece's end moves to the buffer's start.
  std::string buffer(kSnapshotChunk, '\0');
  size_t have = 0;
  for (;;) {
    if (have == buffer.size()) buffer.resize(buffer.size() * 2);  // a row longer than the buffer
    const ssize_t n = ::read(fd, buffer.data() + have, buffer.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      rows.clear();
      return SnapshotLoad::kUnreadable;
    }
    const bool final = n == 0;
    have += static_cast<size_t>(n);
    const std::optional<size_t> taken = ReadSnapshotRows(std::string_view(buffer.data(), have), columnCount, final, take);
    if (!taken) {
      ::close(fd);
      rows.clear();
      return SnapshotLoad::kUnreadable;
    }
    if (final) break;
    std::memmove(buffer.data(), buffer.data() + *taken, have - *taken);
    have -= *taken;
  }
  ::close(fd);
  return SnapshotLoad::kLoaded;
}

bool SaveListViewSnapshot(const TextTable& list, const std::filesystem::path& path, std::string* error,
                          const std::function<void(TextTable::RowId, const TextTable::RowView&)>& alsoVisit,
                          uint64_t* bytes) {
  const size_t columns = std::max<size_t>(list.ColumnTitles().size(), 1);
  uint64_t total = 0;
  // The snapshot only mirrors the list in this program's memory, so it is
  // written as a scratch file: whole and renamed into place, not synced.
  const bool written = WriteFileAsBuilt(path, WriteDurability::kScratch, [&](ByteWriter& writer) {
    list.VisitRows([&](TextTable::RowId id, const TextTable::RowView& row) {
      const size_t rowBytes = RowBytes(row, columns);
      writer.Reserve(rowBytes);
      PutRowRecords(writer, row, columns);
      total += rowBytes;
      if (alsoVisit) alsoVisit(id, row);
    });
  }, error);
  if (written && bytes) *bytes = total;
  return written;
}

}  // namespace zentrova
