// What every subcommand of zentrova-records shares: its parsed arguments,
// the exit statuses and the messages on stderr.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zentrova::records_tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadArguments = 2;

// "--name VALUE" options and the positional arguments, in order.
struct Arguments {
  std::string command;
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
};

// Checks that exactly the options in `allowed` were given, each of those in
// `required` among them, and `positionalCount` positional arguments; on a
// mismatch prints the reason and the subcommand's usage and returns false.
bool CheckArguments(const Arguments& args, const std::vector<std::string>& allowed,
                    const std::vector<std::string>& required, size_t positionalCount);

// The usage line of a subcommand (from the dispatch table in main.cpp), or
// the whole usage when the command is not known.
std::string CommandUsage(const std::string& command);

// Prints "zentrova-records: COMMAND: message" and the usage; returns kExitBadArguments.
int BadArguments(const Arguments& args, const std::string& message);

// Prints a failure text (GBK, as the program shows it) in UTF-8 on stderr;
// returns kExitFailed.
int Failed(const std::string& gbkText);
// The same for a text that is UTF-8 already.
int FailedUtf8(const std::string& utf8Text);

}  // namespace zentrova::records_tool
