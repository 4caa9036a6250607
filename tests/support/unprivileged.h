// Test support: runs a step of a test as an ordinary user. Root reads every
// file whatever its permissions, so a check that a file cannot be read would
// pass unseen when the suite runs as root (as it does in CI containers); run
// through here, the step meets the permissions a user would.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace zentrova::test_support {

struct UnprivilegedResult {
  bool ran = false;    // false: the step could not be run; `error` says why
  std::string error;
  std::string output;  // what the step returned
};

// Runs `step` and returns what it returned. As root, `folder` and everything
// in it are first handed to the user "nobody", and the step runs in a child
// process that has dropped to that user and its group with no other groups.
// Otherwise it runs here, as the user the test already is.
inline UnprivilegedResult RunUnprivileged(const std::filesystem::path& folder,
                                          const std::function<std::string()>& step) {
  UnprivilegedResult result;
  if (::geteuid() != 0) {
    result.output = step();
    result.ran = true;
    return result;
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) {
    result.error = "no user \"nobody\" to run the step as";
    return result;
  }
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  std::error_code ec;
  if (::lchown(folder.c_str(), uid, gid) != 0) {
    result.error = "cannot hand " + folder.string() + " to nobody";
    return result;
  }
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (::lchown(it->path().c_str(), uid, gid) != 0) {
      result.error = "cannot hand " + it->path().string() + " to nobody";
      return result;
    }
  }
  if (ec) {
    result.error = "cannot list " + folder.string() + ": " + ec.message();
    return result;
  }

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.error = "no pipe";
    return result;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    result.error = "cannot fork";
    return result;
  }
  if (child == 0) {
    ::close(fds[0]);
    // Group first: once the user is dropped, the group can no longer be changed.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0 ||
        ::geteuid() == 0) {
      ::_exit(3);
    }
    const std::string out = step();
    size_t written = 0;
    while (written < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + written, out.size() - written);
      if (n <= 0) ::_exit(4);
      written += static_cast<size_t>(n);
    }
    // _exit: the child leaves the parent's exit handlers (the test framework's, the leak check's) alone.
    ::_exit(0);
  }
  ::close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool timedOut = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (timedOut) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    result.error = "the step as nobody did not end within 60 s";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.error = WIFEXITED(status) && WEXITSTATUS(status) == 3
                       ? "cannot become nobody"
                       : "the step as nobody ended with status " + std::to_string(status);
  } else {
    result.ran = true;
  }
  return result;
}

}  // namespace zentrova::test_support
