#include "records/freexl_child.h"

#include <spawn.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "records/freexl_child_protocol.h"

namespace zentrova::freexl_child {
namespace {

using namespace protocol;

// Reads the child's report from the socket as it arrives, so the parent works
// while the child still reads the workbook, and no more than a window of the
// report is held at once.
class ReportReader {
 public:
  ReportReader(int fd, int stall_seconds) : fd_(fd), stall_ms_(stall_seconds * 1000) {}
  bool stalled() const { return stalled_; }

  template <typename T>
  bool Get(T& value) {
    if (!Fill(sizeof value)) return false;
    std::memcpy(&value, buffer_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  // The next `length` bytes, valid until the next read.
  bool GetView(uint32_t length, std::string_view& view) {
    if (!Fill(length)) return false;
    view = std::string_view(buffer_.data() + at_, length);
    at_ += length;
    return true;
  }
  bool GetText(std::string& text) {
    uint32_t length = 0;
    std::string_view view;
    if (!Get(length) || !GetView(length, view)) return false;
    text.assign(view);
    return true;
  }
  bool Skip(size_t count) {
    if (!Fill(count)) return false;
    at_ += count;
    return true;
  }
  // True when the child wrote nothing more before it closed its end.
  bool AtEnd() { return !Fill(1); }

 private:
  bool Fill(size_t need) {
    while (buffer_.size() - at_ < need) {
      if (eof_) return false;
      if (at_ > 0 && at_ >= buffer_.size() / 2) {
        buffer_.erase(0, at_);
        at_ = 0;
      }
      pollfd p{fd_, POLLIN, 0};
      int ready = poll(&p, 1, stall_ms_);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        stalled_ = true;
        eof_ = true;
        return false;
      }
      const size_t old = buffer_.size();
      buffer_.resize(old + kChunk);
      ssize_t n = read(fd_, buffer_.data() + old, kChunk);
      buffer_.resize(old + static_cast<size_t>(n > 0 ? n : 0));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) eof_ = true;
    }
    return true;
  }

  static constexpr size_t kChunk = 1 << 16;
  int fd_;
  int stall_ms_;
  std::string buffer_;
  size_t at_ = 0;
  bool eof_ = false;
  bool stalled_ = false;
};

// Sends the child the sheet to read; false when it cannot be sent.
bool SendChoice(int fd, std::optional<unsigned> sheet) {
  char bytes[5] = {static_cast<char>(sheet.has_value() ? 1 : 0)};
  const uint32_t number = sheet.value_or(0);
  std::memcpy(bytes + 1, &number, sizeof number);
  size_t done = 0;
  while (done < sizeof bytes) {
    ssize_t n = send(fd, bytes + done, sizeof bytes - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Parse(ReportReader& in, int fd, const SheetChooser& choose, const std::function<void(const Cell&)>& on_cell,
           Report& report) {
  std::string_view magic;
  if (!in.GetView(sizeof kMagic, magic) || magic != std::string_view(kMagic, sizeof kMagic)) return false;
  int32_t rc = 0;
  if (!in.Get(rc)) return false;
  report.open_rc = rc;
  if (rc == FREEXL_OK) {
    uint8_t obfuscated = 0, has_sheet = 0;
    uint32_t count = 0;
    if (!in.Get(obfuscated) || !in.Get(rc) || !in.Get(count)) return false;
    report.obfuscated = obfuscated != 0;
    report.names_rc = rc;
    for (uint32_t i = 0; i < count; ++i) {
      std::string name;
      if (!in.GetText(name)) return false;
      report.sheet_names.push_back(std::move(name));
    }
    if (report.names_rc == FREEXL_OK && !report.obfuscated) {
      std::optional<unsigned> sheet;
      if (choose) sheet = choose(report.sheet_names);
      if (!SendChoice(fd, sheet)) return false;
    }
    if (!in.Get(has_sheet) || has_sheet > 1) return false;
    if (has_sheet) {
      uint32_t sheet = 0;
      if (!in.Get(sheet) || !in.Get(report.rows) || !in.Get(report.columns)) return false;
      report.sheet = sheet;
      std::vector<std::string> shared;
      for (;;) {
        uint8_t tag = 0;
        if (!in.Get(tag)) return false;
        if (tag == kEndTag) break;
        if (tag != kCellTag && tag != kSharedTextTag) return false;
        Cell cell;
        if (!in.Get(cell.row) || !in.Get(cell.column)) return false;
        if (tag == kSharedTextTag) {
          uint32_t id = 0;
          if (!in.Get(id) || id > shared.size()) return false;
          if (id == shared.size()) {
            shared.emplace_back();
            if (!in.GetText(shared.back())) return false;
          }
          cell.type = FREEXL_CELL_SST_TEXT;
          cell.text = shared[id];
          cell.text_id = static_cast<int32_t>(id);
        } else {
          uint8_t type = 0;
          if (!in.Get(type)) return false;
          cell.type = type;
          if (type == FREEXL_CELL_INT) {
            int32_t v = 0;
            if (!in.Get(v)) return false;
            cell.int_value = v;
          } else if (type == FREEXL_CELL_DOUBLE) {
            if (!in.Get(cell.double_value)) return false;
          } else {
            uint32_t length = 0;
            if (!in.Get(length) || !in.GetView(length, cell.text)) return false;
          }
        }
        if (cell.row >= report.rows || cell.column >= report.columns) return false;
        on_cell(cell);
      }
      if (!in.Get(rc)) return false;
      report.sheet_rc = rc;
    }
  }
  uint8_t end = 0;
  return in.Get(end) && end == kEndTag && in.AtEnd();
}

// The reader program: beside this program's executable, or where the build
// made it.
std::string ReaderProgram() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / "zentrova-xls-reader";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return ZENTROVA_XLS_READER;
}

}  // namespace

Report Run(const std::filesystem::path& path, const SheetChooser& choose,
           const std::function<void(const Cell&)>& on_cell, int stall_seconds) {
  Report report;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    report.failure = "cannot start the workbook reader (socket)";
    return report;
  }
  // A fresh process, not a fork: a fork of a program with several threads
  // could inherit a lock another thread held, and wait on it for ever.
  const std::string program = ReaderProgram();
  const std::string path_text = path.string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path_text.c_str()), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    report.failure = "cannot start the workbook reader " + program;
    return report;
  }

  ReportReader in(fds[0], stall_seconds);
  const bool parsed = Parse(in, fds[0], choose, on_cell, report);
  const bool stalled = in.stalled();
  // A child that sent a broken report, or stopped sending, may still run.
  if (!parsed) kill(pid, SIGKILL);
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  if (stalled) {
    report.failure = "the workbook reader stopped making progress";
  } else if (WIFSIGNALED(status) && !(WTERMSIG(status) == SIGKILL && !parsed)) {
    report.failure = "the workbook reader failed on this file (signal " + std::to_string(WTERMSIG(status)) + ")";
  } else if (!parsed) {
    report.failure = "the workbook reader's report was incomplete";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    report.failure = "the workbook reader failed on this file (exit " +
                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
  } else {
    report.completed = true;
  }
  return report;
}

}  // namespace zentrova::freexl_child
