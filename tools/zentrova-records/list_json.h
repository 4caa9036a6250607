// LIST files of zentrova-records: a JSON array of rows, each an array of
// texts in UTF-8, read and written a row at a time (list_file.h). Inside,
// texts are GBK as the lists hold them. `--list` names the list: result (17
// columns), subscription (5) or numbers (1).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text_table.h"
#include "records/list_kinds.h"
#include "tool.h"

namespace zentrova::records_tool {

// The list kind named by the --list option; prints why and returns nullptr
// when it is missing or unknown.
const ListKind* ListKindOption(const Arguments& args);

// Rows of a LIST file, GBK, each packed with `columns` cells (padded or cut).
// nullopt, with `error` filled (the file, and the byte and row at fault),
// when the file cannot be read or is not an array of arrays of texts.
std::optional<std::vector<PackedRow>> ReadListFile(const std::string& path, size_t columns, std::string& error);

// A table of the kind's columns holding the rows of a LIST file (cells
// padded or cut to the columns); nullptr, with `error` filled, as above.
std::unique_ptr<TextTable> LoadList(const ListKind& kind, const std::string& path, std::string& error);

// What a "--list L LIST ..." subcommand starts from: its list kind and the
// rows of LIST (the first positional argument) in a table of that kind.
struct LoadedList {
  const ListKind* kind = nullptr;
  std::unique_ptr<TextTable> table;
  int failure = kExitOk;  // the exit status when the arguments or LIST would not do
};

// Checks the arguments (--list and the options in `otherOptions`, each
// required, and `positionalCount` positional arguments), then loads LIST;
// on any failure prints why and sets `failure`.
LoadedList LoadListArguments(const Arguments& args, size_t positionalCount,
                             const std::vector<std::string>& otherOptions = {});

// Prints rows (GBK) on stdout as a LIST (UTF-8 JSON) and a line break, a
// row at a time. kExitOk, or kExitFailed (with the reason on stderr) when
// stdout would not take them.
int PrintRows(const std::vector<TextTable::Row>& rows);
int PrintRows(const TextTable& list);

}  // namespace zentrova::records_tool
