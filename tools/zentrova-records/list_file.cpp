/*
 * Streams a LIST file a row at a time and writes one the same way. ListReader pulls bytes from the
 * source into a fixed 64 KiB buffer and parses with Peek/Take over it, so it never holds more than
 * one piece of the file and the current row's cells. It hands each finished row to the sink and
 * stops at the first fault, remembering only that first error text. ListWriter builds compact JSON
 * in a string buffer and passes it to its sink whenever a whole row has pushed it past 1 MiB;
 * Finish sends the rest.
 */
#include "list_file.h"

#include <memory>
#include <vector>

namespace zentrova::records_tool {
namespace {

// Bytes asked of the source per call, and the buffer size at which the writer passes its bytes on.
constexpr size_t kReadPiece = size_t{64} << 10;
constexpr size_t kWritePiece = size_t{1} << 20;

// A pull reader over the source's pieces; every fault is kept as the first
// error text, and the reader then stops.
class ListReader {
 public:
  // p_ and end_ start equal, so the first Peek calls Refill before any byte is looked at.
  ListReader(const ListByteSource& source, const ListRowSink& sink)
      : source_(source), sink_(sink), buffer_(new char[kReadPiece]), p_(buffer_.get()), end_(buffer_.get()) {}

  bool Run(std::string& error) {
    const bool ok = List();
    if (!ok) error = error_;
    return ok;
  }

 private:
  // The next byte without taking it; -1 at the end of the bytes (or a read fault).
  int Peek() {
    if (p_ == end_ && !Refill()) return -1;
    return static_cast<unsigned char>(*p_);
  }
  int Take() {
    const int c = Peek();
    if (c >= 0) ++p_;
    return c;
  }
  bool Refill() {
    if (readFailed_) return false;
    // The whole previous piece has been consumed by now, so its length moves the file offset of
    // the buffer's first byte; Offset() then adds the position inside the buffer.
    offset_ += static_cast<uint64_t>(end_ - buffer_.get());
    const long n = source_(buffer_.get(), kReadPiece);
    p_ = buffer_.get();
    end_ = p_ + (n > 0 ? n : 0);
    // After a read fault Refill returns false at once, so Peek reports -1 as if at the end; the
    // fault's text stays as the first error.
    if (n < 0) {
      readFailed_ = true;
      Fail("the file cannot be read");
    }
    return n > 0;
  }
  uint64_t Offset() const { return offset_ + static_cast<uint64_t>(p_ - buffer_.get()); }

  // Only the first fault is kept, with the byte offset where reading stood and, inside the rows,
  // the row number; later faults return false without changing the text.
  bool Fail(const std::string& what) {
    if (error_.empty()) {
      error_ = "byte " + std::to_string(Offset());
      if (row_ > 0) error_ += ", row " + std::to_string(row_);
      error_ += ": " + what;
    }
    return false;
  }
  // What stands at the reader: a byte, or the end.
  std::string Found() {
    const int c = Peek();
    if (c < 0) return "the end of the file";
    if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02X", c);
    return std::string("byte ") + hex;
  }

  void SkipBlanks() {
    for (int c = Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = Peek()) ++p_;
  }

  bool List() {
    // A byte order mark in front is allowed, as JSON readers allow it.
    if (Peek() == 0xEF) {
      ++p_;
      if (Take() != 0xBB || Take() != 0xBF) return Fail("the file begins with a broken byte order mark");
    }
    SkipBlanks();
    if (Peek() != '[') return Fail("a LIST is a JSON array of rows, so it begins with '[', not " + Found());
    ++p_;
    SkipBlanks();
    if (Peek() == ']') {
      ++p_;
    } else {
      for (;;) {
        if (!Row()) return false;
        SkipBlanks();
        const int c = Take();
        if (c == ']') break;
        if (c != ',') {
          // Take only moved p_ forward within the current buffer, so stepping back is in bounds
          // and lets Found and the offset name the wrong byte itself.
          if (c >= 0) --p_;
          return Fail("expected ',' or ']' after a row, found " + Found());
        }
        SkipBlanks();
      }
    }
    // Faults after the closing ']' concern the whole file, so they carry no row number.
    row_ = 0;
    SkipBlanks();
    if (Peek() >= 0) return Fail("nothing may follow the list's closing ']', found " + Found());
    // A read fault makes Peek return -1 just as the end does, so the stored error decides the
    // result here.
    return error_.empty();
  }

  bool Row() {
    ++row_;
    if (Peek() != '[') return Fail("a row is an array of texts, so it begins with '[', not " + Found());
    ++p_;
    size_t used = 0;
    SkipBlanks();
    if (Peek() == ']') {
      ++p_;
    } else {
      for (;;) {
        if (Peek() != '"') return Fail("a cell is a text in double quotes, not " + Found());
        ++p_;
        // cells_ only grows; a row with fewer cells than an earlier one reuses the front strings
        // and `used` marks how many belong to this row.
        if (used == cells_.size()) cells_.emplace_back();
        std::string& cell = cells_[used++];
        cell.clear();
        if (!Text(cell)) return false;
        SkipBlanks();
        const int c = Take();
        if (c == ']') break;
        if (c != ',') {
          if (c >= 0) --p_;
          return Fail("expected ',' or ']' after a text, found " + Found());
        }
        SkipBlanks();
      }
    }
    // An empty row "[]" reaches the sink as a span of zero cells.
    sink_(std::span<const std::string>(cells_.data(), used));
    return true;
  }

  // The rest of a text after its opening quote, decoded into `out`.
  bool Text(std::string& out) {
    for (;;) {
      // Plain ASCII runs are copied as they stand.
      const char* run = p_;
      // The scan stops at the buffer's end and the run is appended before Peek, because a Refill
      // would overwrite the bytes `run` points at.
      while (p_ < end_) {
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
        ++p_;
      }
      out.append(run, p_);
      const int c = Peek();
      if (c < 0) return Fail("the file ends inside a text");
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        ++p_;
        if (!Escape(out)) return false;
      } else if (c < 0x20) {
        return Fail("a control character must be written as an escape inside a text, found " + Found());
      } else if (c >= 0x80) {
        if (!Utf8Character(out)) return false;
      }
    }
  }

  // One well-formed UTF-8 character (RFC 3629: no overlong forms, no
  // surrogates, nothing past U+10FFFF).
  bool Utf8Character(std::string& out) {
    const int lead = Peek();
    int length;
    int low = 0x80, high = 0xBF;  // the second byte's range
    // C0 and C1 would start overlong two-byte forms and F5 to FF lie past U+10FFFF, so they start
    // no character; for E0, ED, F0 and F4 only the second byte's range is narrowed, so "E0 9F 80"
    // is refused because 0x9F is below 0xA0.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return Fail("the text is not UTF-8: " + Found() + " starts no character");
    }
    out.push_back(static_cast<char>(Take()));
    for (int i = 1; i < length; ++i) {
      const int next = Peek();
      // Bytes after the second must all be continuation bytes 0x80 to 0xBF.
      if (next < 0 || next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
        return Fail("the text is not UTF-8: a character is cut short or malformed at " + Found());
      }
      out.push_back(static_cast<char>(Take()));
    }
    return true;
  }

  // Four hex digits after "\u"; -1 when they are not.
  int Hex4() {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = Peek();
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return -1;
      // A digit is taken only once it is known good, so on a bad one p_ stands at it and the error
      // names it.
      ++p_;
      value = value << 4 | digit;
    }
    return value;
  }

  bool Escape(std::string& out) {
    const int c = Take();
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default:
        if (c >= 0) --p_;
        return Fail("unknown escape in a text: '\\' followed by " + Found());
    }
    int code = Hex4();
    if (code < 0) return Fail("\\u takes four hex digits, found " + Found());
    // A high surrogate combines with the low one after it: D83D and DE00 give 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (code >= 0xDC00 && code <= 0xDFFF) return Fail("\\u escape of a low surrogate with no high one before it");
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (Take() != '\\' || Take() != 'u') {
        return Fail("\\u escape of a high surrogate not followed by the \\u escape of a low one");
      }
      const int low = Hex4();
      if (low < 0) return Fail("\\u takes four hex digits, found " + Found());
      if (low < 0xDC00 || low > 0xDFFF) {
        return Fail("\\u escape of a high surrogate not followed by the \\u escape of a low one");
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    // The code point is written as UTF-8 of one to four bytes; 0x1F600 falls in the last branch
    // and takes four.
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | code >> 6));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | code >> 12));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | code >> 18));
      out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return true;
  }

  const ListByteSource& source_;
  const ListRowSink& sink_;
  std::unique_ptr<char[]> buffer_;  // not cleared: only the bytes read are looked at
  const char* p_;
  const char* end_;
  uint64_t offset_ = 0;  // of buffer_'s first byte in the file
  bool readFailed_ = false;
  size_t row_ = 0;  // the row being read, from 1; 0 outside the rows
  std::vector<std::string> cells_;  // kept from row to row, so their room is reused
  std::string error_;
};

}  // namespace

bool ReadListRows(const ListByteSource& source, const ListRowSink& sink, std::string& error) {
  ListReader reader(source, sink);
  return reader.Run(error);
}

// Flushing happens only after a whole row, so the buffer can run past kWritePiece by one row; the
// extra room keeps most rows from growing it again.
ListWriter::ListWriter(std::function<bool(std::string_view bytes)> sink) : sink_(std::move(sink)) {
  buffer_.reserve(kWritePiece + 4096);
  buffer_.push_back('[');
}

ListWriter::ListWriter(std::FILE* stream)
    : ListWriter([stream](std::string_view bytes) {
        // The write counts as done only when fwrite took every byte.
        return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
      }) {}

void ListWriter::PutText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  buffer_.push_back('"');
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Printable ASCII and every byte from 0x7F up, UTF-8 included, stay in the plain run and are
    // copied in one append.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    buffer_.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': Put("\\\""); break;
      case '\\': Put("\\\\"); break;
      case '\b': Put("\\b"); break;
      case '\f': Put("\\f"); break;
      case '\n': Put("\\n"); break;
      case '\r': Put("\\r"); break;
      case '\t': Put("\\t"); break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        Put(std::string_view(escaped, sizeof escaped));
      }
    }
  }
  buffer_.append(text.data() + plain, text.size() - plain);
  buffer_.push_back('"');
}

void ListWriter::FlushIfFull() {
  if (buffer_.size() < kWritePiece) return;
  // After the first failed hand-over ok_ stays false and later buffers are cleared without being
  // sent.
  if (ok_) ok_ = sink_(buffer_);
  buffer_.clear();
}

void ListWriter::Row(std::span<const std::string_view> cells) {
  // first_ puts the ',' only between rows, after the '[' the constructor wrote.
  if (!first_) buffer_.push_back(',');
  first_ = false;
  buffer_.push_back('[');
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) buffer_.push_back(',');
    PutText(cells[i]);
  }
  buffer_.push_back(']');
  FlushIfFull();
}

bool ListWriter::Finish() {
  buffer_.push_back(']');
  // The rest of the buffer, closing ']' included, goes to the sink only if every earlier hand-over
  // succeeded.
  if (ok_) ok_ = sink_(buffer_);
  buffer_.clear();
  return ok_;
}

}  // namespace zentrova::records_tool
