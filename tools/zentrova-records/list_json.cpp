/*
 * Connects LIST files on disk with the tool's TextTables. ListKindOption turns --list into a list
 * kind, LoadList streams the file through ReadListRows and builds a table with the kind's titles,
 * and LoadListArguments checks options, finds the kind and loads the first positional file in one
 * step. PrintRows goes the other way, converting each GBK row to UTF-8 and writing it to stdout
 * through a ListWriter.
 */
#include "list_json.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "list_file.h"

namespace zentrova::records_tool {

const ListKind* ListKindOption(const Arguments& args) {
  const auto it = args.options.find("--list");
  if (it == args.options.end()) {
    // The message is printed here and the caller sees only nullptr, to which it answers with
    // kExitBadArguments.
    BadArguments(args, "--list is required");
    return nullptr;
  }
  const ListKind* kind = FindListKind(it->second);
  if (!kind) BadArguments(args, "unknown list " + it->second + " (result, subscription or numbers)");
  return kind;
}

std::optional<std::vector<PackedRow>> ReadListFile(const std::string& path, size_t columns, std::string& error) {
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::vector<PackedRow> rows;
  std::vector<std::string> gbk;
  std::vector<std::string_view> views;
  const bool read = ReadListRows(
      [fd](char* buffer, size_t room) -> long {
        for (;;) {
          const ssize_t n = ::read(fd, buffer, room);
          // A read cut short by a signal is retried; any other failure returns -1, which makes the
          // reader fail with "the file cannot be read".
          if (n >= 0 || errno != EINTR) return n;
        }
      },
      [&](std::span<const std::string> cells) {
        // Cells beyond the kind's column count are dropped; gbk and views are reused from row to
        // row.
        const size_t kept = std::min(cells.size(), columns);
        gbk.resize(kept);
        views.resize(kept);
        for (size_t i = 0; i < kept; ++i) views[i] = gbk[i] = Utf8ToGbk(cells[i]);
        rows.emplace_back(views.data(), kept, columns);
      },
      error);
  ::close(fd);
  if (!read) {
    // The reader's "byte N, row R: ..." gets the path in front, so the message names the file too.
    error = path + ": " + error;
    return std::nullopt;
  }
  return rows;
}

std::unique_ptr<TextTable> LoadList(const ListKind& kind, const std::string& path, std::string& error) {
  std::optional<std::vector<PackedRow>> rows = ReadListFile(path, kind.titles.size(), error);
  if (!rows) return nullptr;
  auto list = std::make_unique<TextTable>(kind.titles);
  list->ReplaceAll(std::move(*rows));
  return list;
}

LoadedList LoadListArguments(const Arguments& args, size_t positionalCount,
                             const std::vector<std::string>& otherOptions) {
  LoadedList loaded;
  std::vector<std::string> options = {"--list"};
  options.insert(options.end(), otherOptions.begin(), otherOptions.end());
  // The kind is looked up only when the argument check passed; both failures give
  // kExitBadArguments with table left empty.
  if (!CheckArguments(args, options, options, positionalCount) || !(loaded.kind = ListKindOption(args))) {
    loaded.failure = kExitBadArguments;
    return loaded;
  }
  std::string error;
  loaded.table = LoadList(*loaded.kind, args.positional[0], error);
  if (!loaded.table) loaded.failure = FailedUtf8(error);
  return loaded;
}

namespace {

int Printed(ListWriter& writer) {
  // Finish is what writes the closing ']' and any bytes still buffered, so its result covers every
  // row.
  if (!writer.Finish()) return FailedUtf8("cannot write the rows");
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? kExitOk : FailedUtf8("cannot write the rows");
}

}  // namespace

int PrintRows(const std::vector<TextTable::Row>& rows) {
  ListWriter writer(stdout);
  std::vector<std::string> utf8;
  std::vector<std::string_view> views;
  for (const TextTable::Row& row : rows) {
    utf8.resize(row.size());
    views.resize(row.size());
    // views point into this row's utf8 strings, which is enough because writer.Row copies them
    // into its buffer before the next row overwrites them.
    for (size_t i = 0; i < row.size(); ++i) views[i] = utf8[i] = GbkToUtf8(row[i]);
    writer.Row(views);
  }
  return Printed(writer);
}

int PrintRows(const TextTable& list) {
  ListWriter writer(stdout);
  std::vector<std::string> utf8;
  std::vector<std::string_view> views;
  list.VisitRows([&](TextTable::RowId, const TextTable::RowView& row) {
    utf8.resize(row.size());
    views.resize(row.size());
    for (size_t i = 0; i < row.size(); ++i) views[i] = utf8[i] = GbkToUtf8(row[i]);
    writer.Row(views);
  });
  return Printed(writer);
}

}  // namespace zentrova::records_tool
