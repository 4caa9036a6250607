// zentrova-records: the records layer without windows, for tests and scripts.
//   zentrova-records COMMAND [--option VALUE ...] FILE ...
// LIST files are JSON arrays of rows, each an array of UTF-8 texts; --list
// names the list (result, subscription or numbers). Exit status: 0 on
// success, 1 with the failure text on stderr, 2 on bad arguments.
//
// Each subcommand is one function in a source file of its own (commands.h);
// adding one means adding its file and its line in the table below.
#include <cstdio>
#include <string>

#include "commands.h"

namespace zentrova::records_tool {
namespace {

struct Command {
  const char* name;
  const char* usage;
  int (*run)(const Arguments& args);
};

const Command kCommands[] = {
    {"snapshot-save", "snapshot-save --list L LIST OUT", SnapshotSave},
    {"snapshot-load", "snapshot-load --list L [--size BYTES] IN", SnapshotLoad},
    {"filter", "filter --list L --by ENTRY LIST", Filter},
    {"rerun", "rerun --list L --by ENTRY --snapshot FILE LIST ANSWERS", Rerun},
    {"export-txt", "export-txt --list L LIST OUT", ExportTxt},
    {"export-html", "export-html --list L LIST OUT", ExportHtml},
    {"library-save", "library-save LIST FILE", LibrarySave},
    {"library-load", "library-load FILE", LibraryLoad},
    {"export-xls", "export-xls --road db|template --list L --folder DIR LIST OUT", ExportXls},
    {"import-xls", "import-xls --folder DIR WORKBOOK", ImportXls},
};

std::string AllUsage() {
  std::string text = "zentrova-records COMMAND ...; commands:";
  for (const Command& command : kCommands) text += std::string("\n  ") + command.usage;
  return text;
}

int Main(int argc, char** argv) {
  Arguments args;
  if (argc < 2) {
    std::fprintf(stderr, "zentrova-records: no command\nusage: %s\n", AllUsage().c_str());
    return kExitBadArguments;
  }
  args.command = argv[1];
  const Command* command = nullptr;
  for (const Command& candidate : kCommands) {
    if (args.command == candidate.name) command = &candidate;
  }
  if (!command) return BadArguments(args, "unknown command");
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return BadArguments(args, arg + " needs a value");
      if (args.options.count(arg)) return BadArguments(args, arg + " given twice");
      args.options[arg] = argv[++i];
    } else {
      args.positional.push_back(arg);
    }
  }
  return command->run(args);
}

}  // namespace

std::string CommandUsage(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return std::string("zentrova-records ") + command.usage;
  }
  return AllUsage();
}

}  // namespace zentrova::records_tool

int main(int argc, char** argv) { return zentrova::records_tool::Main(argc, argv); }
