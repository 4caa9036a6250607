// Runs a built command of tools/ and collects its exit status and output.
#pragma once

#include <string>
#include <vector>

namespace zentrova::tool_test {

struct ToolResult {
  int status = -1;  // the exit status, -1 when the command did not run or end normally
  std::string out;
  std::string err;
};

// Runs `executable` (a path under the build folder) with `args`, no shell in
// between, and waits for it to end.
ToolResult RunBuiltTool(const std::string& executable, const std::vector<std::string>& args);

}  // namespace zentrova::tool_test
