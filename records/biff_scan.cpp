/*
 * Finds the workbook stream inside a compound file and walks its records in two phases. The first
 * phase covers the globals, collecting each sheet's start offset and the SST record together with
 * the CONTINUE records that directly follow it. The second phase runs from each sheet start
 * through its matching EOF, collecting boolean, error and shared-string cells keyed by row << 16 |
 * column. SstReader treats the collected record bodies as one byte stream, except that string
 * characters resume after a width byte at each record boundary.
 */
#include "records/biff_scan.h"

#include <algorithm>

#include "records/compound_file.h"
#include "records/little_endian.h"

namespace zentrova::biff_scan {
namespace {

using little_endian::Get16;
using little_endian::Get32;

constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kBoolErr = 0x0205;
constexpr uint16_t kSst = 0x00FC, kContinue = 0x003C, kLabelSst = 0x00FD;

// Reads the shared-string table across its SST and CONTINUE records. Where
// a string's characters go on in the next record, that record starts with a
// byte giving their width again; headers and formatting data just go on.
class SstReader {
 public:
  explicit SstReader(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {}

  // With `keep`, every string of the table in order; without, none. Says
  // whether some string is longer than kLongText.
  bool Read(bool keep, std::vector<std::u16string>& found) {
    bool has_long = false;
    uint32_t unique = 0;
    // The first four bytes are skipped, and the next four give how many strings follow.
    if (!Skip(4) || !U32(unique)) return false;
    for (uint32_t i = 0; i < unique; ++i) {
      uint16_t length = 0;
      uint8_t flags = 0;
      // A truncated table stops the loop and keeps the strings read so far. The long-text answer
      // gathered up to that point is still returned.
      if (!U16(length) || !Byte(flags)) break;
      uint16_t runs = 0;
      uint32_t extended = 0;
      // With flag 0x08, a two-byte count of four-byte runs follows. With flag 0x04, a four-byte
      // byte count follows. Both are skipped after the characters.
      if ((flags & 0x08) && !U16(runs)) break;
      if ((flags & 0x04) && !U32(extended)) break;
      bool wide = flags & 0x01;
      if (length > kLongText) has_long = true;
      std::u16string text;
      size_t done = 0;
      bool ok = true;
      while (done < length) {
        // Only character data treats a record boundary specially. Byte, U16 and Skip simply run on
        // into the next piece.
        if (at_ == Current().size()) {
          // The characters go on in the next record, after their width byte.
          uint8_t width = 0;
          if (!Next() || !Byte(width)) { ok = false; break; }
          wide = width & 0x01;
        }
        size_t available = (Current().size() - at_) / (wide ? 2 : 1);
        // A single leftover byte in wide mode gives zero characters, so decoding stops there
        // rather than reading a split character.
        if (available == 0) { ok = false; break; }
        // For example, with length 10, done 4 and 100 narrow bytes left, take is 6.
        size_t take = std::min(available, static_cast<size_t>(length) - done);
        if (keep) {
          for (size_t k = 0; k < take; ++k) {
            char16_t c = static_cast<unsigned char>(Current()[at_ + k * (wide ? 2 : 1)]);
            // Wide characters are little-endian, while narrow bytes are widened unchanged.
            if (wide) c |= static_cast<char16_t>(static_cast<unsigned char>(Current()[at_ + 2 * k + 1]) << 8);
            text += c;
          }
        }
        at_ += take * (wide ? 2 : 1);
        done += take;
      }
      if (!ok) break;
      if (keep) found.push_back(std::move(text));
      if (!Skip(size_t{runs} * 4) || !Skip(extended)) break;
    }
    return has_long;
  }

 private:
  std::string_view Current() const { return pieces_[piece_]; }
  bool Next() {
    if (piece_ + 1 >= pieces_.size()) return false;
    ++piece_;
    at_ = 0;
    return true;
  }
  // Plain bytes, which may run on into the next record.
  bool Byte(uint8_t& value) {
    // The loop passes over empty pieces as well.
    while (at_ == Current().size()) {
      if (!Next()) return false;
    }
    value = static_cast<uint8_t>(Current()[at_++]);
    return true;
  }
  bool U16(uint16_t& value) {
    uint8_t a = 0, b = 0;
    if (!Byte(a) || !Byte(b)) return false;
    value = static_cast<uint16_t>(a | b << 8);
    return true;
  }
  bool U32(uint32_t& value) {
    uint16_t a = 0, b = 0;
    if (!U16(a) || !U16(b)) return false;
    value = a | static_cast<uint32_t>(b) << 16;
    return true;
  }
  bool Skip(size_t count) {
    while (count > 0) {
      while (at_ == Current().size()) {
        if (!Next()) return false;
      }
      size_t step = std::min(count, Current().size() - at_);
      at_ += step;
      count -= step;
    }
    return true;
  }

  std::vector<std::string_view> pieces_;
  size_t piece_ = 0;
  size_t at_ = 0;
};

}  // namespace

std::optional<Workbook> Scan(std::string_view file) {
  std::string copy;
  std::optional<std::string_view> stream = ReadCompoundStreamView(file, "Workbook", copy);
  // When the stream named "Workbook" cannot be read, the one named "Book" is tried.
  if (!stream) stream = ReadCompoundStreamView(file, "Book", copy);
  if (!stream) return std::nullopt;
  const std::string_view s = *stream;

  std::vector<uint32_t> sheet_starts;
  std::vector<std::string_view> sst_pieces;
  size_t pos = 0;
  if (s.size() < 4 || Get16(s, 0) != kBof) return std::nullopt;
  uint16_t previous = 0;
  while (pos + 4 <= s.size()) {
    uint16_t type = Get16(s, pos), length = Get16(s, pos + 2);
    // Any record running past the end rejects the whole file.
    if (pos + 4 + length > s.size()) return std::nullopt;
    std::string_view data = s.substr(pos + 4, length);
    // The record's first four data bytes give the sheet's offset in the stream.
    if (type == kBoundSheet && length >= 6) sheet_starts.push_back(Get32(s, pos + 4));
    if (type == kSst && sst_pieces.empty()) sst_pieces.push_back(data);
    // Only a CONTINUE that directly follows the SST or another such CONTINUE is kept. Because
    // previous never records CONTINUE, any other record breaks the chain.
    if (type == kContinue && !sst_pieces.empty() && (previous == kSst || previous == kContinue)) {
      sst_pieces.push_back(data);
    } else if (type != kContinue) {
      previous = type;
    }
    pos += 4 + length;
    if (type == kEof) break;
  }
  Workbook book;
  // The first pass keeps nothing, and the table is decoded a second time only when some string is
  // longer than kLongText.
  if (!sst_pieces.empty() && SstReader(sst_pieces).Read(false, book.shared_strings)) {
    SstReader(sst_pieces).Read(true, book.shared_strings);
  }
  const bool texts = !book.shared_strings.empty();

  std::vector<SheetExtras>& sheets = book.sheets;
  sheets.resize(sheet_starts.size());
  for (size_t i = 0; i < sheet_starts.size(); ++i) {
    // A start at or past the end skips the walk, which leaves that sheet's extras empty.
    pos = sheet_starts[i];
    int depth = 0;
    while (pos + 4 <= s.size()) {
      uint16_t type = Get16(s, pos), length = Get16(s, pos + 2);
      if (pos + 4 + length > s.size()) break;
      // Nested BOF records raise the depth, and only depth-1 cells are recorded. The sheet ends at
      // the EOF that brings the depth back to zero.
      if (type == kBof) {
        ++depth;
      } else if (depth == 0) {
        break;  // the sheet does not start with its BOF
      } else if (type == kEof) {
        if (--depth == 0) break;
      } else if (depth == 1 && length >= 8 && (type == kBoolErr || type == kLabelSst)) {
        // For example, row 3 and column 2 give the key 0x00030002.
        uint32_t key = (static_cast<uint32_t>(Get16(s, pos + 4)) << 16) | Get16(s, pos + 6);
        if (type == kBoolErr) {
          // Data bytes 6 and 7 hold the value and the error flag, and an error is stored as 2.
          uint8_t value = static_cast<uint8_t>(s[pos + 10]);
          bool error = s[pos + 11] != 0;
          sheets[i].bool_err[key] = error ? 2 : (value != 0 ? 1 : 0);
        } else if (length >= 10 && texts) {
          // The string index sits at data offset 6.
          sheets[i].shared_cells[key] = Get32(s, pos + 10);
        }
      }
      pos += 4 + length;
    }
  }
  return book;
}

}  // namespace zentrova::biff_scan
