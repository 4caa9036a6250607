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

namespace zentrova::freexl_child {
namespace {

// The child's report: fixed-size fields in this machine's byte order (the
// same program reads them), each part tagged so a cut report is noticed.
constexpr char kMagic[4] = {'Z', 'X', 'L', '1'};
constexpr uint8_t kCellTag = 'C';
constexpr uint8_t kEndTag = 'E';

class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  template <typename T>
  void Put(T value) {
    buffer_.append(reinterpret_cast<const char*>(&value), sizeof value);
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
    freexl_close(xls);
  }
  out.Put<uint8_t>(kEndTag);
  bool flushed = out.Flush();
  _exit(flushed ? 0 : 3);
}

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  template <typename T>
  bool Get(T& value) {
    if (data_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, data_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  bool GetText(std::string& text) {
    uint32_t length = 0;
    if (!Get(length) || data_.size() - at_ < length) return false;
    text.assign(data_.data() + at_, length);
    at_ += length;
    return true;
  }
  bool Skip(size_t count) {
    if (data_.size() - at_ < count) return false;
    at_ += count;
    return true;
  }
  bool AtEnd() const { return at_ == data_.size(); }

 private:
  std::string_view data_;
  size_t at_ = 0;
};

bool Parse(std::string_view data, const std::function<void(const Cell&)>& on_cell, Report& report) {
  Reader in(data);
  if (data.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic) || !in.Skip(sizeof kMagic)) {
    return false;
  }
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
      for (;;) {
        uint8_t tag = 0;
        if (!in.Get(tag)) return false;
        if (tag == kEndTag) break;
        if (tag != kCellTag) return false;
        Cell cell;
        uint8_t type = 0;
        if (!in.Get(cell.row) || !in.Get(cell.column) || !in.Get(type)) return false;
        cell.type = type;
        if (type == FREEXL_CELL_INT) {
          int32_t v = 0;
          if (!in.Get(v)) return false;
          cell.int_value = v;
        } else if (type == FREEXL_CELL_DOUBLE) {
          if (!in.Get(cell.double_value)) return false;
        } else if (!in.GetText(cell.text)) {
          return false;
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

  std::string data;
  bool stalled = false;
  char buffer[1 << 16];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, stall_seconds * 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      stalled = true;
      break;
    }
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (stalled) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  if (stalled) {
    report.failure = "the workbook reader stopped making progress";
  } else if (WIFSIGNALED(status)) {
    report.failure = "the workbook reader failed on this file (signal " + std::to_string(WTERMSIG(status)) + ")";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    report.failure = "the workbook reader failed on this file (exit " +
                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
  } else if (!Parse(data, on_cell, report)) {
    report.failure = "the workbook reader's report was incomplete";
  } else {
    report.completed = true;
  }
  return report;
}

}  // namespace zentrova::freexl_child
