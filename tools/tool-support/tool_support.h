// What the headless drivers (zentrova-query, zentrova-subscribe) share: reading
// "--name VALUE" arguments, the bad-arguments exit, and printing list rows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text_table.h"

namespace zentrova::tools {

struct Arguments {
  std::map<std::string, std::string> options;  // "--name" -> value (UTF-8 as given)
  std::vector<std::string> flags;              // options given without a value ("--batch")
  std::vector<std::string> positional;
  std::string error;  // empty when the arguments could be read

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  bool HasFlag(const std::string& name) const;
  // The option's value, or `fallback` when it was not given.
  std::string Value(const std::string& name, const std::string& fallback = {}) const;
};

// Reads `argv`: options from `known`, each followed by its value and given at
// most once, flags from `knownFlags` (no value), and positional arguments. An
// unknown option, a missing value or a repeated option or flag sets `error`.
Arguments ReadArguments(int argc, char** argv, const std::vector<std::string>& known,
                        const std::vector<std::string>& knownFlags = {});

// Says "TOOL: MESSAGE" and the usage on stderr; returns the exit status 2.
int BadArguments(const std::string& tool, const std::string& message, const std::string& usage);

// A text file the user wrote (numbers, rules, a register), as a box holds it
// and as the windows read such files: the text up to its first zero byte, its
// lines, which may end in CR LF, LF or CR, each ended by CR LF; nothing when it
// cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

// Writes `line` and a LF to stdout.
void PrintLine(const std::string& line);

// A list row as one output line: the GBK cells in UTF-8, TAB-separated; a TAB,
// CR or LF inside a cell becomes a blank.
std::string RowLine(const TextTable::Row& row);

}  // namespace zentrova::tools
