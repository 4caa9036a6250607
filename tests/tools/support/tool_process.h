// Runs a command of the project (a built tool, a script) and splits what it
// printed, for the tool tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zentrova::testing {

struct Finished {
  int status = -1;  // exit status; -1 when it did not start, did not exit or was killed at the limit
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] a path) and waits up to `limit` for it to end by
// itself; a command still going then is killed.
Finished RunCommand(std::vector<std::string> argv, std::chrono::seconds limit);

// Runs `tool` (a path under the build folder, e.g. "tools/zentrova-query/zentrova-query")
// with `args`.
Finished RunTool(const std::string& tool, const std::vector<std::string>& args);

// Runs `tool` with each argument list of `cases`: each must exit with 2, name
// the tool ("NAME:") on stderr and print nothing on stdout.
void ExpectEachRefused(const std::string& tool, const std::string& name,
                       const std::vector<std::vector<std::string>>& cases);

std::vector<std::string> Lines(const std::string& text);
std::vector<std::string> Cells(const std::string& line);  // TAB-separated

}  // namespace zentrova::testing
