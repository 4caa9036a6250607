/*
 * Reads and writes the number library and the history as lines of number, "&", remark and CR LF.
 * LibraryLines builds those lines from a result list; SaveToLibrary appends them to the old
 * library bytes and SaveHistory replaces the file with them. ReadLibraryText and LibraryRows read
 * a library back into result-list rows numbered from 1.
 */
#include "records/number_library.h"

#include <system_error>

#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace zentrova {

namespace {

constexpr std::string_view kCrLf = "\r\n";

}  // namespace

std::string LibraryLines(const TextTable& list) {
  std::string out;
  list.VisitRows([&](TextTable::RowId, const TextTable::RowView& row) {
    // A row too short for a column gives an empty text on that side of the "&".
    if (row.size() > kColNumber) out += row[kColNumber];
    out += '&';
    if (row.size() > kColRemark) out += row[kColRemark];
    out += kCrLf;
  });
  return out;
}

bool SaveToLibrary(const std::filesystem::path& path, const TextTable& list, std::string* error) {
  std::string bytes;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    // A library that cannot be read is never taken for an empty one: the
    // save would otherwise drop every number it holds.
    std::optional<std::string> old = ReadWholeFile(path);
    if (!old) {
      if (error) *error = "cannot read " + path.string();
      return false;
    }
    bytes = std::move(*old);
  } else if (ec) {
    if (error) *error = "cannot inspect " + path.string() + ": " + ec.message();
    return false;
  }
  bytes += LibraryLines(list);
  return WriteWholeFile(path, bytes, error);
}

bool SaveHistory(const std::filesystem::path& path, const TextTable& list, std::string* error) {
  return WriteWholeFile(path, LibraryLines(list), error);
}

bool DeleteRecordFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::remove(path, ec);
}

std::string ReadLibraryText(const std::filesystem::path& path) {
  std::string text = ReadWholeFile(path).value_or(std::string());
  // find gives npos when there is no zero byte, so min keeps the whole text.
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

std::vector<TextTable::Row> LibraryRows(std::string_view text) {
  std::vector<TextTable::Row> rows;
  const std::vector<std::string> lines = SplitText(text, kCrLf);
  rows.reserve(lines.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    TextTable::Row row(kResultColumnCount);
    row[kColSerial] = std::to_string(k + 1);
    const size_t first = line.find('&');
    row[kColNumber] = line.substr(0, first);
    if (first != std::string::npos) {
      const size_t second = line.find('&', first + 1);
      // Text after a second "&" is dropped; "123&note&x" gives number "123" and remark "note".
      row[kColRemark] = line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zentrova
