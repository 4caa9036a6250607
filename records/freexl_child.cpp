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
#include <memory>
#include <string_view>
#include <thread>

#include "records/freexl_child_protocol.h"
#include "records/xls_cell.h"

namespace zentrova::freexl_child {
namespace {

using namespace protocol;

// Reads the child's report from the socket as it arrives, in big reads, so
// the parent works while the child still reads the workbook, and no more than
// a frame or two of the report is held at once.
class ReportReader {
 public:
  ReportReader(int fd, int stall_seconds)
      : fd_(fd), stall_ms_(stall_seconds * 1000), buffer_(new char[kCapacity]) {}
  bool stalled() const { return stalled_; }

  template <typename T>
  bool Get(T& value) {
    if (!Fill(sizeof value)) return false;
    std::memcpy(&value, buffer_.get() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  // The next `length` bytes (at most kMaxFrameBytes), valid until the next read.
  bool GetView(uint32_t length, std::string_view& view) {
    if (length > kMaxFrameBytes || !Fill(length)) return false;
    view = std::string_view(buffer_.get() + at_, length);
    at_ += length;
    return true;
  }
  // True when the child wrote nothing more before it closed its end.
  bool AtEnd() { return !Fill(1); }

 private:
  bool Fill(size_t need) {
    while (end_ - at_ < need) {
      if (eof_) return false;
      if (kCapacity - at_ < need + kMinRead) {
        std::memmove(buffer_.get(), buffer_.get() + at_, end_ - at_);
        end_ -= at_;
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
      ssize_t n = read(fd_, buffer_.get() + end_, kCapacity - end_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        eof_ = true;
        return false;
      }
      end_ += static_cast<size_t>(n);
    }
    return true;
  }

  // Room for the largest frame with its header and a read beside it.
  static constexpr size_t kMinRead = 1 << 16;
  static constexpr size_t kCapacity = 2 * size_t{kMaxFrameBytes} + kMinRead;
  int fd_;
  int stall_ms_;
  std::unique_ptr<char[]> buffer_;
  size_t at_ = 0;
  size_t end_ = 0;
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

// A sheet name: a length of at most kMaxNameBytes and its bytes.
bool GetName(ReportReader& in, std::string& name) {
  uint32_t length = 0;
  std::string_view view;
  if (!in.Get(length) || length > kMaxNameBytes || !in.GetView(length, view)) return false;
  name.assign(view);
  return true;
}

// The texts of one frame; false when its counts and lengths do not add up to
// its size.
bool SplitTexts(std::string_view payload, std::vector<std::string_view>& texts) {
  uint32_t count = 0;
  if (payload.size() < sizeof count) return false;
  std::memcpy(&count, payload.data(), sizeof count);
  const uint64_t header = sizeof count + uint64_t{4} * count;
  if (header > payload.size()) return false;
  texts.clear();
  texts.reserve(count);  // at most a quarter of the frame, which is here
  uint64_t at = header;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    std::memcpy(&length, payload.data() + sizeof count + 4 * size_t{i}, sizeof length);
    if (length > payload.size() - at) return false;
    texts.push_back(payload.substr(at, length));
    at += length;
  }
  return at == payload.size();
}

bool IsKnownCellType(uint8_t type) {
  switch (type) {
    case FREEXL_CELL_INT:
    case FREEXL_CELL_DOUBLE:
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      return true;
    default:
      return false;
  }
}

// The frames of the chosen sheet up to its end frame, checked before `sink`
// sees them: cells inside the used range, in order (so no more of them than
// the range holds), of a known kind, naming texts already sent; no more texts
// than the range has cells, and not more than kMaxSheetTextBytes of them. A
// used range larger than the format's sheet is a forged size: its frames are
// checked but `sink` gets none of them.
bool ParseSheet(ReportReader& in, Sink& sink, Report& report) {
  const bool deliver = report.rows <= kXlsMaxRows && report.columns <= kXlsMaxColumns;
  if (deliver) sink.UsedRange(report.rows, report.columns);
  const uint64_t places = uint64_t{report.rows} * report.columns;
  uint64_t next_place = 0;  // the first place the next cell may take
  uint64_t text_count = 0, text_bytes = 0;
  std::vector<std::string_view> texts;
  std::vector<Cell> cells;
  for (;;) {
    uint8_t tag = 0;
    uint32_t size = 0;
    std::string_view payload;
    if (!in.Get(tag) || !in.Get(size) || !in.GetView(size, payload)) return false;
    switch (tag) {
      case kTextsFrame:
        if (!SplitTexts(payload, texts)) return false;
        text_count += texts.size();
        text_bytes += payload.size() - 4 - 4 * texts.size();
        if (text_count > places || text_bytes > kMaxSheetTextBytes) return false;
        if (deliver) sink.Texts(texts);
        break;
      case kCellsFrame: {
        if (size % sizeof(Cell) != 0) return false;
        cells.resize(size / sizeof(Cell));
        std::memcpy(cells.data(), payload.data(), size);
        for (const Cell& cell : cells) {
          if (cell.row >= report.rows || cell.column >= report.columns) return false;
          const uint64_t place = uint64_t{cell.row} * report.columns + cell.column;
          if (place < next_place || !IsKnownCellType(cell.type)) return false;
          next_place = place + 1;
          if (cell.type != FREEXL_CELL_INT && cell.type != FREEXL_CELL_DOUBLE && cell.value >= text_count) {
            return false;
          }
        }
        if (deliver) sink.Cells(cells.data(), cells.size());
        break;
      }
      case kEndFrame: {
        int32_t rc = 0;
        if (size != sizeof rc) return false;
        std::memcpy(&rc, payload.data(), sizeof rc);
        report.sheet_rc = rc;
        return true;
      }
      default:
        return false;
    }
  }
}

bool Parse(ReportReader& in, int fd, const SheetChooser& choose, Sink& sink, Report& report) {
  std::string_view magic;
  if (!in.GetView(sizeof kMagic, magic) || magic != std::string_view(kMagic, sizeof kMagic)) return false;
  int32_t rc = 0;
  if (!in.Get(rc)) return false;
  report.open_rc = rc;
  if (rc == FREEXL_OK) {
    uint8_t obfuscated = 0, has_sheet = 0;
    uint32_t count = 0;
    if (!in.Get(obfuscated) || !in.Get(rc) || !in.Get(count) || count > kMaxSheets) return false;
    report.obfuscated = obfuscated != 0;
    report.names_rc = rc;
    for (uint32_t i = 0; i < count; ++i) {
      std::string name;
      if (!GetName(in, name)) return false;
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
      if (!ParseSheet(in, sink, report)) return false;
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

bool ReadReport(int fd, const SheetChooser& choose, Sink& sink, int stall_seconds, Report& report, bool& stalled) {
  ReportReader in(fd, stall_seconds);
  const bool parsed = Parse(in, fd, choose, sink, report);
  stalled = in.stalled();
  return parsed;
}

Report Run(const std::filesystem::path& path, const SheetChooser& choose, Sink& sink, int stall_seconds) {
  Report report;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    report.failure = "cannot start the workbook reader (socket)";
    return report;
  }
  // Room for a few frames in flight, so the child reads on while the
  // parent takes in what came before (the system may grant less).
  const int room = 4 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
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

  sink.Started();
  bool stalled = false;
  const bool parsed = ReadReport(fds[0], choose, sink, stall_seconds, report, stalled);
  // A child that sent a broken report, or stopped sending, may still run.
  if (!parsed) kill(pid, SIGKILL);
  close(fds[0]);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, parsed ? WNOHANG : 0)) < 0 && errno == EINTR) {
  }
  if (ended == 0) {
    // The whole report came and the child closed its end: it is ending, and
    // the system is taking back its memory. That is not waited for here.
    std::thread([pid] {
      int ignored = 0;
      while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    status = 0;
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
