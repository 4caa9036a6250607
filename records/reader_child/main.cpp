// zentrova-xls-reader WORKBOOK: runs FreeXL on one workbook for the program,
// which starts it with one socket as standard input and output (see
// records/freexl_child.h and records/freexl_child_protocol.h). A fresh
// process: FreeXL writes outside its buffers on some damaged files, and such
// a file costs this process only.
#include <freexl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "records/freexl_child_protocol.h"

namespace {

using namespace zentrova::freexl_child::protocol;

class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  template <typename T>
  void Put(T value) {
    PutRaw(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void PutText(const char* text) {
    uint32_t length = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
    if (length > kMaxNameBytes) length = kMaxNameBytes;
    Put(length);
    PutRaw(text, length);
  }
  void PutRaw(const char* data, size_t size) {
    buffer_.append(data, size);
    if (buffer_.size() >= kFlushBytes) Flush();
  }
  bool Flush() {
    size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
      ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failed_ = true;
      if (n > 0) done += static_cast<size_t>(n);
    }
    buffer_.clear();
    return !failed_;
  }

 private:
  static constexpr size_t kFlushBytes = 1 << 20;
  int fd_;
  bool failed_ = false;
  std::string buffer_;
};

// The numbers of the shared strings sent so far, by the pointer FreeXL hands
// every cell of the same string. This runs once per cell, and a hash table of
// a few hundred thousand strings costs a cache miss a lookup: FreeXL
// allocates the strings one after the other, so a table indexed by the
// pointer's distance from the lowest one (found by a first walk over the
// cells, which costs little) finds them without hashing and, as cells mostly
// use new strings in the order they were allocated, in order. Strings spread
// too far for such a table go through a hash table.
class SharedIds {
 public:
  SharedIds(const void* xls, unsigned int rows, unsigned short columns) {
    uintptr_t low = UINTPTR_MAX, high = 0;
    size_t cells = 0;
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(xls, r, c, &value) != FREEXL_OK) return;
        if (value.type != FREEXL_CELL_SST_TEXT || value.value.text_value == nullptr) continue;
        const uintptr_t at = reinterpret_cast<uintptr_t>(value.value.text_value);
        low = std::min(low, at);
        high = std::max(high, at);
        ++cells;
      }
    }
    if (low <= high && (high - low) / kGrain < 4 * cells + (1 << 16)) {
      low_ = low;
      direct_.assign((high - low) / kGrain + 1, 0);
    }
  }

  // The string's number, and whether it is new (then numbered `next`).
  std::pair<uint32_t, bool> Find(const char* text, uint32_t next) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(text);
    if (at >= low_ && (at - low_) % kGrain == 0 && (at - low_) / kGrain < direct_.size()) {
      uint32_t& slot = direct_[(at - low_) / kGrain];
      if (slot != 0) return {slot - 1, false};
      slot = next + 1;
      return {next, true};
    }
    return FindHashed(text, next);
  }

 private:
  // malloc's alignment: no two strings start within it.
  static constexpr uintptr_t kGrain = 16;
  struct Slot {
    const char* text = nullptr;
    uint32_t id = 0;
  };
  std::pair<uint32_t, bool> FindHashed(const char* text, uint32_t next) {
    if (slots_.empty()) slots_.assign(size_t{1} << bits_, Slot{});
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Hash(text);
    while (slots_[i].text != nullptr) {
      if (slots_[i].text == text) return {slots_[i].id, false};
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = {text, next};
    ++used_;
    return {next, true};
  }
  // Fibonacci hashing: the product's top bits.
  size_t Hash(const char* text) const {
    return static_cast<size_t>(reinterpret_cast<uintptr_t>(text) * 0x9E3779B97F4A7C15ull >> (64 - bits_));
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size_t{1} << ++bits_, Slot{});
    for (const Slot& slot : old) {
      if (slot.text == nullptr) continue;
      size_t i = Hash(slot.text);
      while (slots_[i].text != nullptr) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }
  uintptr_t low_ = 0;
  std::vector<uint32_t> direct_;  // number + 1, 0 for a string not met yet
  unsigned bits_ = 10;
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// Gathers the sheet's cells and their new texts into frames: the texts of a
// batch go out in a frame before the frame of the cells that use them.
class SheetFrames {
 public:
  explicit SheetFrames(Writer& out) : out_(out) {}

  // A new text (UTF-8; nullptr for none); its number. False when it is too
  // long for a frame.
  bool AddText(const char* text, uint32_t& id) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length + 8 > kMaxFrameBytes) return false;
    if (4 + 4 * (lengths_.size() + 1) + text_bytes_.size() + length > kMaxFrameBytes) Flush();
    lengths_.push_back(static_cast<uint32_t>(length));
    text_bytes_.append(text != nullptr ? text : "", length);
    id = next_id_++;
    return true;
  }
  uint32_t next_id() const { return next_id_; }

  void AddCell(const WireCell& cell) {
    if ((cells_.size() + 1) * sizeof(WireCell) > kMaxFrameBytes) Flush();
    cells_.push_back(cell);
  }

  void Flush() {
    if (!lengths_.empty()) {
      const uint32_t count = static_cast<uint32_t>(lengths_.size());
      out_.Put<uint8_t>(kTextsFrame);
      out_.Put<uint32_t>(static_cast<uint32_t>(4 + 4 * lengths_.size() + text_bytes_.size()));
      out_.Put<uint32_t>(count);
      out_.PutRaw(reinterpret_cast<const char*>(lengths_.data()), 4 * lengths_.size());
      out_.PutRaw(text_bytes_.data(), text_bytes_.size());
      lengths_.clear();
      text_bytes_.clear();
    }
    if (!cells_.empty()) {
      out_.Put<uint8_t>(kCellsFrame);
      out_.Put<uint32_t>(static_cast<uint32_t>(cells_.size() * sizeof(WireCell)));
      out_.PutRaw(reinterpret_cast<const char*>(cells_.data()), cells_.size() * sizeof(WireCell));
      cells_.clear();
    }
  }

 private:
  Writer& out_;
  uint32_t next_id_ = 0;
  std::vector<uint32_t> lengths_;
  std::string text_bytes_;
  std::vector<WireCell> cells_;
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

// Sends the chosen sheet's cells in frames; FreeXL's result.
int SendSheet(const void* xls, unsigned int rows, unsigned short columns, Writer& out) {
  // FreeXL hands every cell of one shared string the same pointer: each
  // string crosses over once, later cells name it by its number.
  SharedIds shared(xls, rows, columns);
  SheetFrames frames(out);
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      const int rc = freexl_get_cell_value(xls, r, c, &value);
      if (rc != FREEXL_OK) {
        frames.Flush();
        return rc;
      }
      WireCell cell{r, c, static_cast<uint8_t>(value.type), 0, 0};
      switch (value.type) {
        case FREEXL_CELL_INT:
          cell.value = static_cast<uint32_t>(value.value.int_value);
          break;
        case FREEXL_CELL_DOUBLE:
          std::memcpy(&cell.value, &value.value.double_value, sizeof cell.value);
          break;
        case FREEXL_CELL_SST_TEXT:
          if (value.value.text_value != nullptr) {
            auto [id, added] = shared.Find(value.value.text_value, frames.next_id());
            uint32_t sent = id;
            if (added && !frames.AddText(value.value.text_value, sent)) return FREEXL_INSUFFICIENT_MEMORY;
            cell.value = sent;
            break;
          }
          [[fallthrough]];
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
          uint32_t id = 0;
          if (!frames.AddText(value.value.text_value, id)) return FREEXL_INSUFFICIENT_MEMORY;
          cell.value = id;
          break;
        }
        default:  // FREEXL_CELL_NULL, or a kind this program does not know
          continue;
      }
      frames.AddCell(cell);
    }
  }
  frames.Flush();
  return FREEXL_OK;
}

int Main(int fd, const char* path) {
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
      if (sheet_rc == FREEXL_OK) sheet_rc = SendSheet(xls, rows, columns, out);
      out.Put<uint8_t>(kEndFrame);
      out.Put<uint32_t>(sizeof(int32_t));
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
  const int rc = Main(1, argv[1]);
  // The parent sees the report end now, not once the system has taken back
  // this process's memory; it ends without freeing the workbook.
  close(0);
  close(1);
  _exit(rc);
}
