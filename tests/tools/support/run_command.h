// Runs a command of the project (a tool or a script) as a child process and
// collects what it printed, for the tests of tools/.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zentrova::test_support {

struct Finished {
  bool exited = false;  // false when it was killed at the limit (or never started)
  int code = -1;        // its exit status when it exited
  std::string out, err;
};

// Runs `argv` (argv[0] a path) and waits up to `limit` for it to end by
// itself; a command still going then is killed.
Finished RunCommand(std::vector<std::string> argv, std::chrono::seconds limit);

}  // namespace zentrova::test_support
