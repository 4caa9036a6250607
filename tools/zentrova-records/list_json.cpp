#include "list_json.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "foundation/file_io.h"
#include "foundation/gbk.h"

namespace zentrova::records_tool {

const ListKind* ListKindOption(const Arguments& args) {
  const auto it = args.options.find("--list");
  if (it == args.options.end()) {
    BadArguments(args, "--list is required");
    return nullptr;
  }
  const ListKind* kind = FindListKind(it->second);
  if (!kind) BadArguments(args, "unknown list " + it->second + " (result, subscription or numbers)");
  return kind;
}

std::optional<std::vector<TextTable::Row>> ReadListFile(const std::string& path, std::string& error) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  const nlohmann::json document = nlohmann::json::parse(*bytes, nullptr, false);
  if (!document.is_array()) {
    error = path + " is not a JSON array of rows";
    return std::nullopt;
  }
  std::vector<TextTable::Row> rows;
  rows.reserve(document.size());
  for (const nlohmann::json& row : document) {
    if (!row.is_array()) {
      error = path + ": a row is not an array of texts";
      return std::nullopt;
    }
    TextTable::Row cells;
    cells.reserve(row.size());
    for (const nlohmann::json& cell : row) {
      if (!cell.is_string()) {
        error = path + ": a cell is not a text";
        return std::nullopt;
      }
      cells.push_back(Utf8ToGbk(cell.get_ref<const std::string&>()));
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

std::unique_ptr<TextTable> LoadList(const ListKind& kind, const std::string& path, std::string& error) {
  std::optional<std::vector<TextTable::Row>> rows = ReadListFile(path, error);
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
  if (!CheckArguments(args, options, options, positionalCount) || !(loaded.kind = ListKindOption(args))) {
    loaded.failure = kExitBadArguments;
    return loaded;
  }
  std::string error;
  loaded.table = LoadList(*loaded.kind, args.positional[0], error);
  if (!loaded.table) loaded.failure = FailedUtf8(error);
  return loaded;
}

void PrintRows(const std::vector<TextTable::Row>& rows) {
  nlohmann::json document = nlohmann::json::array();
  for (const TextTable::Row& row : rows) {
    nlohmann::json cells = nlohmann::json::array();
    for (const std::string& cell : row) cells.push_back(GbkToUtf8(cell));
    document.push_back(std::move(cells));
  }
  const std::string text = document.dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace zentrova::records_tool
