// zentrova-xls-reader WORKBOOK: runs FreeXL on one workbook for the program,
// which starts it with one socket as standard input and output (see
// records/freexl_child.h and records/freexl_child_protocol.h). A fresh
// process: FreeXL writes outside its buffers on some damaged files, and such
// a file costs this process only.
#include <freexl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/freexl_child_protocol.h"

namespace {

using namespace zentrova::freexl_child::protocol;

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

// Reads the parent's choice of sheet: nothing when the parent went away.
std::optional<unsigned> ReadChoice(int fd) {
  char bytes[5];
  size_t done = 0;
  while (done < sizeof bytes) {
    ssize_t n = read(fd, bytes + done, sizeof bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<size_t>(n);
  }
  if (bytes[0] == 0) return std::nullopt;
  uint32_t sheet = 0;
  std::memcpy(&sheet, bytes + 1, sizeof sheet);
  return sheet;
}

int Main(int fd, const char* path) {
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
      if (!obfuscated) {
        // The parent picks the sheet from the names.
        if (!out.Flush()) return 3;
        sheet = ReadChoice(0);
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
  return out.Flush() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  signal(SIGPIPE, SIG_DFL);
  // Ends without freeing the workbook: the system takes the memory back.
  _exit(Main(1, argv[1]));
}
