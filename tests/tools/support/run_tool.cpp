/*
 * Runs a built executable directly through posix_spawn, with its standard output and error sent to
 * two files in a fresh private temporary folder. It waits with no time limit, then reads both
 * files back into a ToolResult and deletes the folder. If the folder cannot be made or the spawn
 * fails, the result keeps status -1 and empty output.
 */
#include "support/run_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/file_io.h"

extern char** environ;

namespace zentrova::tool_test {

ToolResult RunBuiltTool(const std::string& executable, const std::vector<std::string>& args) {
  ToolResult result;
  std::string pattern = (std::filesystem::temp_directory_path() / "zentrova-tool-run-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of `pattern` in place, so `pattern` then names the new folder.
  if (mkdtemp(pattern.data()) == nullptr) return result;
  const std::filesystem::path folder = pattern;
  const std::filesystem::path outFile = folder / "out";
  const std::filesystem::path errFile = folder / "err";
  std::vector<std::string> all = {executable};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The argv pointers point into `all`, so `all` must stay alive until posix_spawn returns.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions open the files in the child as descriptors 1 and 2 before the executable starts.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A command ended by a signal gets status -1, the same as one that never ran.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadWholeFile(outFile).value_or("");
    result.err = ReadWholeFile(errFile).value_or("");
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}

}  // namespace zentrova::tool_test
