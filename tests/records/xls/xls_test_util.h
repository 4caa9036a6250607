// Shared bits of the xls tests, and of the records tests beside them: a
// temporary folder, text helpers and the format's fixture files.
#pragma once

#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/gbk.h"

namespace zentrova::xls_test {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zentrova-xls-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// GBK text from UTF-8 source text, so the tests read as they mean.
inline std::string G(std::string_view utf8) { return Utf8ToGbk(utf8); }

inline std::filesystem::path DataFile(std::string_view name) {
  return std::filesystem::path(ZENTROVA_TEST_DATA_DIR) / name;
}

// A fixture of the format (tests/records/xls/data), from the tests of the
// features that read workbooks as well as from the format's own.
inline std::filesystem::path XlsFixture(std::string_view name) {
  return std::filesystem::path(ZENTROVA_XLS_FIXTURE_DIR) / name;
}

// Runs `body` as a user without privileges and gives what it returned (0 to
// 255). Root reads any file whatever its mode, so there `body` runs in a child
// process that has become the user nobody; 256 when that could not be done.
inline int RunUnprivileged(const std::function<int()>& body) {
  if (geteuid() != 0) return body();
  const pid_t child = fork();
  if (child < 0) return 256;
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(255);
    _exit(body() & 0xFF);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return 256;
  return WEXITSTATUS(status);
}

}  // namespace zentrova::xls_test
