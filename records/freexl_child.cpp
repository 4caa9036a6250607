#include "records/freexl_child.h"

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

namespace zentrova::freexl_child {
namespace {

// The child's report: fixed-size fields in this machine's byte order (the
// same program reads them), each part tagged so a cut report is noticed.
constexpr char kMagic[4] = {'Z', 'X', 'L', '1'};
constexpr uint8_t kCellTag = 'C';
constexpr uint8_t kSharedTextTag = 'S';  // row, column, id, and the text when the id is new
constexpr uint8_t kEndTag = 'E';

class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  template <typename T>
  void Put(T value) {
    const size_t at = buffer_.size();
    buffer_.resize(at + sizeof value);
    std::memcpy(buffer_.data() + at, &value, sizeof value);
    if (buffer_.size() >= 1 << 16) Flush();
  }
  void PutText(const char* text) {
    uint32_t length = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
    Put(length);
    if (length > 0) buffer_.append(text, length);
    if (buffer_.size() >= 1 << 16) Flush();
  }
  void PutRaw(const char* data, size_t size) { buffer_.append(data, size); }
  bool Flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
      ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    buffer_.clear();
    return true;
  }

 private:
  int fd_;
  std::string buffer_;
};

[[noreturn]] void ChildMain(int fd, const char* path, const SheetChooser& choose) {
  Writer out(fd);
  out.PutRaw(kMagic, sizeof kMagic);
  const void* xls = nullptr;
  int rc = freexl_open(path, &xls);
  out.Put<int32_t>(rc);
  // FreeXL hands every cell of one shared string the same pointer: each
  // string crosses over once, later cells name it by its number.
  std::unordered_map<const char*, uint32_t> shared_ids;
  shared_ids.reserve(1 << 16);
  if (rc == FREEXL_OK) {
    unsigned int info = 0;
    const bool obfuscated =
        freexl_get_info(xls, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED;
    out.Put<uint8_t>(obfuscated);
    unsigned int count = 0;
    int names_rc = freexl_get_info(xls, FREEXL_BIFF_SHEET_COUNT, &count);
    if (names_rc != FREEXL_OK || count > 0xFFFF) count = 0;
    std::vector<const char*> names;
    for (unsigned int i = 0; i < count && names_rc == FREEXL_OK; ++i) {
      const char* name = nullptr;
      names_rc = freexl_get_worksheet_name(xls, static_cast<unsigned short>(i), &name);
      names.push_back(name);
    }
    out.Put<int32_t>(names_rc);
    out.Put<uint32_t>(names_rc == FREEXL_OK ? static_cast<uint32_t>(names.size()) : 0);
    std::optional<unsigned> sheet;
    if (names_rc == FREEXL_OK) {
      for (const char* name : names) out.PutText(name);
      if (!obfuscated && choose) {
        std::vector<std::string> texts;
        for (const char* name : names) texts.emplace_back(name != nullptr ? name : "");
        sheet = choose(texts);
      }
    }
    out.Put<uint8_t>(sheet.has_value());
    if (sheet) {
      out.Put<uint32_t>(*sheet);
      unsigned int rows = 0;
      unsigned short columns = 0;
      int sheet_rc = freexl_select_active_worksheet(xls, static_cast<unsigned short>(*sheet));
      if (sheet_rc == FREEXL_OK) sheet_rc = freexl_worksheet_dimensions(xls, &rows, &columns);
      if (sheet_rc != FREEXL_OK) rows = columns = 0;
      out.Put<uint32_t>(rows);
      out.Put<uint16_t>(columns);
      for (unsigned int r = 0; r < rows && sheet_rc == FREEXL_OK; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
          FreeXL_CellValue value;
          sheet_rc = freexl_get_cell_value(xls, r, c, &value);
          if (sheet_rc != FREEXL_OK) break;
          if (value.type == FREEXL_CELL_NULL) continue;
          if (value.type == FREEXL_CELL_SST_TEXT && value.value.text_value != nullptr) {
            out.Put<uint8_t>(kSharedTextTag);
            out.Put<uint32_t>(r);
            out.Put<uint16_t>(c);
            auto [found, added] =
                shared_ids.try_emplace(value.value.text_value, static_cast<uint32_t>(shared_ids.size()));
            out.Put<uint32_t>(found->second);
            if (added) out.PutText(value.value.text_value);
            continue;
          }
          out.Put<uint8_t>(kCellTag);
          out.Put<uint32_t>(r);
          out.Put<uint16_t>(c);
          out.Put<uint8_t>(value.type);
          if (value.type == FREEXL_CELL_INT) {
            out.Put<int32_t>(value.value.int_value);
          } else if (value.type == FREEXL_CELL_DOUBLE) {
            out.Put<double>(value.value.double_value);
          } else {
            out.PutText(value.value.text_value);
          }
        }
      }
      out.Put<uint8_t>(kEndTag);
      out.Put<int32_t>(sheet_rc);
    }
    // No freexl_close: the child ends next, and the system takes back the
    // workbook's memory at once instead of cell by cell.
  }
  out.Put<uint8_t>(kEndTag);
  bool flushed = out.Flush();
  _exit(flushed ? 0 : 3);
}

// Reads the child's report from the pipe as it arrives, so the parent works
// while the child still reads the workbook, and no more than a window of the
// report is held at once.
class PipeReader {
 public:
  PipeReader(int fd, int stall_seconds) : fd_(fd), stall_ms_(stall_seconds * 1000) {}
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
  // True when the child wrote nothing more before it closed the pipe.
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

bool Parse(PipeReader& in, const std::function<void(const Cell&)>& on_cell, Report& report) {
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

}  // namespace

Report Run(const std::filesystem::path& path, const SheetChooser& choose,
           const std::function<void(const Cell&)>& on_cell, int stall_seconds) {
  Report report;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    report.failure = "cannot start the workbook reader (pipe)";
    return report;
  }
  const std::string path_text = path.string();  // before fork: the child only runs FreeXL
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    report.failure = "cannot start the workbook reader (fork)";
    return report;
  }
  if (pid == 0) {
    close(fds[0]);
    signal(SIGPIPE, SIG_DFL);
    ChildMain(fds[1], path_text.c_str(), choose);
  }
  close(fds[1]);

  PipeReader in(fds[0], stall_seconds);
  const bool parsed = Parse(in, on_cell, report);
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
