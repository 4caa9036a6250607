/*
 * Reads command-line words into options, flags and positional arguments, and formats text for the
 * tools' output. ReadArguments walks argv once and stops at the first problem, leaving error set
 * beside whatever it had already read. ReadFile passes readable text through UserFileTextWithCrLf,
 * and RowLine turns a GBK table row into the UTF-8 line that PrintLine writes.
 */
#include "tools/tool-support/tool_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "foundation/text.h"

namespace zentrova::tools {

std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
  auto it = options.find(name);
  return it == options.end() ? fallback : it->second;
}

bool Arguments::HasFlag(const std::string& name) const {
  return std::find(flags.begin(), flags.end(), name) != flags.end();
}

Arguments ReadArguments(int argc, char** argv, const std::vector<std::string>& known,
                        const std::vector<std::string>& knownFlags) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only words starting with "--" are options, so "-x" or a lone "-" stays positional.
    if (arg.rfind("--", 0) != 0) {
      args.positional.push_back(arg);
      continue;
    }
    if (std::find(knownFlags.begin(), knownFlags.end(), arg) != knownFlags.end()) {
      if (!args.HasFlag(arg)) {
        args.flags.push_back(arg);
        continue;
      }
      // Reached only by a repeated flag, which then falls through to the return below.
      args.error = arg + " given twice";
    } else if (std::find(known.begin(), known.end(), arg) == known.end()) {
      args.error = "unknown option " + arg;
    } else if (i + 1 >= argc) {
      args.error = arg + " needs a value";
    } else if (args.Has(arg)) {
      args.error = arg + " given twice";
    } else {
      // The next word is taken as the value even if it starts with "--", and ++i skips past it.
      args.options[arg] = argv[++i];
      continue;
    }
    return args;
  }
  return args;
}

int BadArguments(const std::string& tool, const std::string& message, const std::string& usage) {
  std::fprintf(stderr, "%s: %s\n%s", tool.c_str(), message.c_str(), usage.c_str());
  return 2;
}

std::optional<std::string> ReadFile(const std::string& path) {
  auto text = ReadWholeText(std::filesystem::path(path));
  if (!text) return text;
  return UserFileTextWithCrLf(*text);
}

void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

std::string RowLine(const TextTable::Row& row) {
  std::string line;
  for (size_t col = 0; col < row.size(); ++col) {
    if (col) line += '\t';
    std::string text = GbkToUtf8(row[col]);
    for (char& c : text) {
      // Blanking these keeps exactly one TAB between neighbouring cells, so a row of n cells
      // prints as n fields.
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    line += text;
  }
  return line;
}

}  // namespace zentrova::tools
