// Runs a built command-line tool and splits what it printed, for the tool tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zentrova::testing {

struct Finished {
  int status = -1;  // exit status; -1 when it did not start or did not exit
  std::string out;
  std::string err;
};

// Runs `tool` (a path under the build folder, e.g. "tools/zentrova-query/zentrova-query")
// with `args`; its stdout and stderr go through files in `folder`.
Finished RunTool(const std::string& tool, const std::vector<std::string>& args,
                 const std::filesystem::path& folder);

// Runs `tool` with each argument list of `cases`: each must exit with 2, name
// the tool ("NAME:") on stderr and print nothing on stdout.
void ExpectEachRefused(const std::string& tool, const std::string& name,
                       const std::vector<std::vector<std::string>>& cases, const std::filesystem::path& folder);

std::vector<std::string> Lines(const std::string& text);
std::vector<std::string> Cells(const std::string& line);  // TAB-separated

}  // namespace zentrova::testing
