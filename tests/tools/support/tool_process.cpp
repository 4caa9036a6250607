#include "support/tool_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/file_io.h"

extern char** environ;

namespace zentrova::testing {

Finished RunTool(const std::string& tool, const std::vector<std::string>& args,
                 const std::filesystem::path& folder) {
  const std::filesystem::path outFile = folder / "tool.out";
  const std::filesystem::path errFile = folder / "tool.err";
  std::vector<std::string> all = {std::string(ZENTROVA_BUILD_DIR) + "/" + tool};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  Finished f;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return f;
  int status = 0;
  waitpid(pid, &status, 0);
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  f.out = ReadWholeFile(outFile).value_or("");
  f.err = ReadWholeFile(errFile).value_or("");
  return f;
}

void ExpectEachRefused(const std::string& tool, const std::string& name,
                       const std::vector<std::vector<std::string>>& cases, const std::filesystem::path& folder) {
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Finished f = RunTool(tool, args, folder);
    EXPECT_EQ(f.status, 2);
    EXPECT_NE(f.err.find(name + ":"), std::string::npos) << f.err;
    EXPECT_EQ(f.out, "");
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

}  // namespace zentrova::testing
