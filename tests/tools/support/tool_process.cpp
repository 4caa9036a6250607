/*
 * Runs commands as child processes and captures their standard output and error through pipes. It
 * reads both pipes until each closes or a deadline passes, and kills the child at the deadline.
 * RunTool runs a tool from the build folder with a five-minute limit. ExpectEachRefused uses
 * RunTool to check that each argument list exits with 2, prints nothing on standard output, and
 * names the tool on standard error. Lines and Cells split captured text into lines and
 * tab-separated fields.
 */
#include "support/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

extern char** environ;

namespace zentrova::testing {

Finished RunCommand(std::vector<std::string> args, std::chrono::seconds limit) {
  Finished f;
  int out[2], err[2];
  // O_CLOEXEC keeps the pipe ends from passing into the command; the dup2 actions give the child
  // its own descriptors 1 and 2.
  if (pipe2(out, O_CLOEXEC) != 0) return f;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return f;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write ends so that a read returns 0 once the child side closes;
  // otherwise neither pipe would ever close and the loop would run until the deadline.
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(out[0]);
    close(err[0]);
    return f;
  }
  // Both pipes are drained while the command runs, so a talkative one never
  // blocks on a full pipe.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&f.out, &f.err};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    // The remaining time is recomputed on each pass, and poll waits at most 200 ms, so the
    // deadline is checked at least that often.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // A failed poll, for example one interrupted by a signal, just loops again to the deadline
    // check.
    if (poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 200))) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP or POLLERR with nothing left to read makes read return 0 or -1, which closes that
      // pipe below.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[512];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        // Either end of stream or a read error counts as that pipe being finished.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // This closes the read ends still open when the loop stopped at the deadline.
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  // This reaps the child, including one just sent SIGKILL; a killed or signalled command leaves
  // status as Finished sets it.
  waitpid(pid, &status, 0);
  if (!killed && WIFEXITED(status)) f.status = WEXITSTATUS(status);
  return f;
}

Finished RunTool(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {std::string(ZENTROVA_BUILD_DIR) + "/" + tool};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(std::move(argv), std::chrono::minutes(5));
}

void ExpectEachRefused(const std::string& tool, const std::string& name,
                       const std::vector<std::vector<std::string>>& cases) {
  for (const auto& args : cases) {
    std::string joined;
    // The joined arguments appear in each failure's trace so the failing case can be seen; each
    // argument is followed by a space.
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Finished f = RunTool(tool, args);
    EXPECT_EQ(f.status, 2);
    EXPECT_NE(f.err.find(name + ":"), std::string::npos) << f.err;
    EXPECT_EQ(f.out, "");
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline: "a\nb" gives two lines, "a\n" gives one, and empty text gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // An empty field is kept: "a\t\tb" gives "a", "", "b", and an empty line gives one empty cell.
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

}  // namespace zentrova::testing
