/*
 * Argument checks and the two ways a zentrova-records subcommand reports trouble on stderr: a
 * bad-arguments line with the usage (exit 2), or a failure text in UTF-8 (exit 1).
 */
#include "tool.h"

#include <algorithm>
#include <cstdio>

#include "foundation/gbk.h"

namespace zentrova::records_tool {

bool CheckArguments(const Arguments& args, const std::vector<std::string>& allowed,
                    const std::vector<std::string>& required, size_t positionalCount) {
  // Options are checked before required ones, so an unknown option is the one reported even when a
  // required option is also missing; only the first problem is printed.
  for (const auto& [name, value] : args.options) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      BadArguments(args, "unknown option " + name);
      return false;
    }
  }
  for (const std::string& name : required) {
    if (!args.options.count(name)) {
      BadArguments(args, name + " is required");
      return false;
    }
  }
  // The count must match exactly: with positionalCount 2, one or three files both fail.
  if (args.positional.size() != positionalCount) {
    BadArguments(args, "expects " + std::to_string(positionalCount) + " file argument(s)");
    return false;
  }
  return true;
}

int BadArguments(const Arguments& args, const std::string& message) {
  std::fprintf(stderr, "zentrova-records: %s: %s\nusage: %s\n", args.command.c_str(), message.c_str(),
               CommandUsage(args.command).c_str());
  return kExitBadArguments;
}

// GBK texts are turned into UTF-8 before printing.
int Failed(const std::string& gbkText) { return FailedUtf8(GbkToUtf8(gbkText)); }

int FailedUtf8(const std::string& utf8Text) {
  std::fprintf(stderr, "%s\n", utf8Text.c_str());
  return kExitFailed;
}

}  // namespace zentrova::records_tool
