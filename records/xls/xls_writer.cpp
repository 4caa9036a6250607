#include "records/xls/xls_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "records/xls/compound_file.h"
#include "records/xls/little_endian.h"

namespace zentrova {
namespace {

constexpr size_t kMaxRecordData = 8224;

// Record types.
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kWindow1 = 0x003D;
constexpr uint16_t kDateMode = 0x0022;
constexpr uint16_t kPrecision = 0x000E;
constexpr uint16_t kFont = 0x0031;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kStyle = 0x0293;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kExtSst = 0x00FF;
constexpr uint16_t kDimensions = 0x0200;
constexpr uint16_t kLabelSst = 0x00FD;
constexpr uint16_t kWindow2 = 0x023E;

constexpr uint16_t kDefaultCellXf = 15;
constexpr size_t kLabelSize = 14;  // a LABELSST record with its header

class Bytes {
 public:
  Bytes& U8(uint8_t v) { data_.push_back(static_cast<char>(v)); return *this; }
  Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  const std::string& str() const { return data_; }
 private:
  std::string data_;
};

void PutRecord(std::string& out, uint16_t type, std::string_view data) {
  Bytes header;
  header.U16(type).U16(static_cast<uint16_t>(data.size()));
  out += header.str();
  out += data;
}

// A string as BIFF8 stores it: one byte per character when every character
// fits (the "compressed" form), two otherwise.
struct StoredText {
  std::u16string chars;
  bool compressed = true;
};

// Strings long enough to run through three records are stored two bytes per
// character, as some readers misread one-byte strings that span more than
// two records.
constexpr size_t kLongestCompressed = 8000;

StoredText ToStored(std::u16string chars) {
  StoredText text{std::move(chars), true};
  if (text.chars.size() > kLongestCompressed) {
    text.compressed = false;
    return text;
  }
  for (char16_t c : text.chars) {
    if (c > 0xFF) {
      text.compressed = false;
      break;
    }
  }
  return text;
}

void AppendChars(std::string& out, const StoredText& text, size_t from, size_t count) {
  const size_t at = out.size();
  out.resize(at + count * (text.compressed ? 1 : 2));
  char* p = out.data() + at;
  for (size_t i = from; i < from + count; ++i) {
    const char16_t c = text.chars[i];
    *p++ = static_cast<char>(c & 0xFF);
    if (!text.compressed) *p++ = static_cast<char>(c >> 8);
  }
}

std::string Bof(uint16_t kind) {
  return Bytes().U16(0x0600).U16(kind).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x0006).str();
}

std::string Font() {
  // 宋体, 12 points, GB2312 character set.
  return Bytes().U16(240).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(0x86).U8(0)
      .U8(2).U8(1).U16(0x5B8B).U16(0x4F53).str();
}

std::string Xf(uint16_t font, uint16_t format, bool style, uint8_t used) {
  return Bytes().U16(font).U16(format).U16(style ? 0xFFF5 : 0x0001).U8(0x20).U8(0).U8(0).U8(used)
      .U32(0).U32(0).U16(0x20C0).str();
}

// True when every byte is below 0x80.
bool IsAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; n > 0; ++p, --n) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

// Equality of two texts, word by word: most cell texts are short, and this
// is asked of nearly every cell.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  size_t n = a.size();
  for (; n >= 8; p += 8, q += 8, n -= 8) {
    uint64_t x, y;
    std::memcpy(&x, p, 8);
    std::memcpy(&y, q, 8);
    if (x != y) return false;
  }
  for (; n > 0; ++p, ++q, --n) {
    if (*p != *q) return false;
  }
  return true;
}

uint64_t HashText(std::string_view text) {
  constexpr uint64_t kMultiplier = 0xBF58476D1CE4E5B9ull;
  uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  const char* p = text.data();
  size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 31;
  }
  if (n > 0) {
    uint64_t word = 0;
    for (size_t i = 0; i < n; ++i) word |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 31;
  }
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

// The shared-string table: every distinct cell text once, in the order first
// met, kept in its stored form (the characters' bytes, one or two per
// character) in one buffer. Texts are found by their GBK bytes, which the
// caller's sheets keep for the whole build, through an open-addressing table
// of (hash, index) pairs: one lookup per cell, and a text repeated in many
// cells is converted once.
class SharedStrings {
 public:
  SharedStrings() : slots_(1024, 0) {}

  uint32_t Add(std::string_view gbk) {
    ++references_;
    const uint64_t hash = HashText(gbk);
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    size_t mask = slots_.size() - 1;
    for (size_t at = tag & mask;; at = (at + 1) & mask) {
      const uint64_t slot = slots_[at];
      if (slot == 0) break;
      if (static_cast<uint32_t>(slot >> 32) == tag) {
        const uint32_t id = static_cast<uint32_t>(slot) - 1;
        if (SameText(keys_[id], gbk)) return id;
      }
    }
    const uint32_t id = static_cast<uint32_t>(keys_.size());
    keys_.push_back(gbk);
    texts_.push_back(Store(gbk));
    if (2 * keys_.size() > slots_.size()) Grow();
    mask = slots_.size() - 1;
    size_t at = tag & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = uint64_t{tag} << 32 | (id + 1);
    return id;
  }

  // A cell that takes the entry of an equal text without a lookup.
  void CountReference() { ++references_; }

  // Bytes Write appends at most.
  size_t MaxWrittenSize() const {
    const size_t payload = 8 + 3 * texts_.size() + chars_.size();
    return payload + 5 * (payload / 4096 + 2) + 16 + 8 * (texts_.size() / 8 + 2);
  }

  // The SST record, the CONTINUE records it needs and the EXTSST index, at the
  // end of `out`, whose workbook stream starts at `stream_start`.
  void Write(std::string& out, size_t stream_start) const {
    const size_t count = texts_.size();
    const size_t bucket = count / 128 + 1 < 8 ? 8 : count / 128 + 1;
    std::string ext = Bytes().U16(static_cast<uint16_t>(bucket)).str();
    ext.reserve(2 + 8 * (count / bucket + 1));
    size_t record = out.size();  // where the open record's header starts
    auto open = [&](uint16_t type) {
      record = out.size();
      const char header[4] = {static_cast<char>(type & 0xFF), static_cast<char>(type >> 8), 0, 0};
      out.append(header, 4);
    };
    auto close = [&] { little_endian::Put16(out, record + 2, static_cast<uint16_t>(out.size() - record - 4)); };
    auto used = [&] { return out.size() - record - 4; };
    open(kSst);
    out += Bytes().U32(references_).U32(static_cast<uint32_t>(count)).str();
    for (size_t i = 0; i < count; ++i) {
      const Stored& text = texts_[i];
      const size_t char_size = text.compressed ? 1 : 2;
      // A string's header is never split from its first character.
      if (used() + 3 + (text.length == 0 ? 0 : char_size) > kMaxRecordData) {
        close();
        open(kContinue);
      }
      if (i % bucket == 0) {
        ext += Bytes().U32(static_cast<uint32_t>(out.size() - stream_start)).U16(static_cast<uint16_t>(4 + used()))
                   .U16(0).str();
      }
      const char header[3] = {static_cast<char>(text.length & 0xFF), static_cast<char>(text.length >> 8),
                              static_cast<char>(text.compressed ? 0 : 1)};
      out.append(header, 3);
      const char* chars = chars_.data() + text.offset;
      size_t left = text.length;
      while (left > 0) {
        size_t room = (kMaxRecordData - used()) / char_size;
        if (room == 0) {
          // The rest continues in the next record, which first repeats the form.
          close();
          open(kContinue);
          out.push_back(static_cast<char>(text.compressed ? 0 : 1));
          room = (kMaxRecordData - 1) / char_size;
        }
        const size_t now = std::min(room, left);
        out.append(chars, now * char_size);
        chars += now * char_size;
        left -= now;
      }
    }
    close();
    PutRecord(out, kExtSst, ext);
  }

 private:
  struct Stored {
    size_t offset;    // of the first character's bytes in chars_
    uint32_t length;  // characters
    bool compressed;  // one byte per character
  };

  Stored Store(std::string_view gbk) {
    Stored text{chars_.size(), 0, true};
    if (IsAscii(gbk)) {  // as ToStored has it, without the conversion
      text.length = static_cast<uint32_t>(gbk.size());
      if (gbk.size() <= kLongestCompressed) {
        chars_.append(gbk);
      } else {
        text.compressed = false;
        for (char c : gbk) {
          chars_.push_back(c);
          chars_.push_back('\0');
        }
      }
      return text;
    }
    const StoredText stored = ToStored(GbkToUtf16(gbk));
    text.length = static_cast<uint32_t>(stored.chars.size());
    text.compressed = stored.compressed;
    AppendChars(chars_, stored, 0, stored.chars.size());
    return text;
  }

  void Grow() {
    std::vector<uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (uint64_t slot : old) {
      if (slot == 0) continue;
      size_t at = (slot >> 32) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  // The hash's high half (which also picks the slot) << 32 | index + 1; 0 = free.
  std::vector<uint64_t> slots_;
  std::vector<std::string_view> keys_;
  std::vector<Stored> texts_;
  std::string chars_;
  uint32_t references_ = 0;
};

bool ForbiddenInSheetName(char16_t c) {
  return c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' || c == u']';
}

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Sheet contents converted to UTF-16, with the used range.
struct PreparedSheet {
  StoredText name;
  size_t used_rows = 0;
  size_t used_columns = 0;
};

XlsWriteResult Fail(XlsWriteError error, std::string message) {
  return XlsWriteResult{error, std::move(message)};
}

std::string Where(size_t sheet, size_t row, size_t column) {
  return "sheet " + std::to_string(sheet + 1) + ", row " + std::to_string(row + 1) + ", column " +
         std::to_string(column + 1);
}

// The two kinds of sheets the writer takes, seen the same way: a name and
// rows of cell texts.
class DataRows {
 public:
  explicit DataRows(const XlsSheetData& sheet) : sheet_(sheet) {}
  std::string_view Name() const { return sheet_.name; }
  size_t RowCount() const { return sheet_.rows.size(); }
  const std::vector<std::string>& Row(size_t r) const { return sheet_.rows[r]; }

 private:
  const XlsSheetData& sheet_;
};

class ViewRows {
 public:
  explicit ViewRows(const XlsSheetView& sheet) : sheet_(sheet) {}
  std::string_view Name() const { return sheet_.name(); }
  size_t RowCount() const { return sheet_.row_count(); }
  std::span<const std::string_view> Row(size_t r) const { return sheet_.row(r); }

 private:
  const XlsSheetView& sheet_;
};

template <class Sheet>
XlsWriteResult Prepare(const std::vector<Sheet>& sheets, std::vector<PreparedSheet>* prepared) {
  if (sheets.empty()) return Fail(XlsWriteError::kNoSheets, "a workbook needs at least one sheet");
  std::vector<std::u16string> folded_names;
  for (size_t s = 0; s < sheets.size(); ++s) {
    const Sheet& sheet = sheets[s];
    std::u16string name = GbkToUtf16(sheet.Name());
    const std::string which = "sheet " + std::to_string(s + 1);
    if (name.empty() || name.size() > kXlsMaxSheetNameChars) {
      return Fail(XlsWriteError::kBadSheetName, which + ": a sheet name has 1 to 31 characters");
    }
    for (char16_t c : name) {
      if (ForbiddenInSheetName(c)) {
        return Fail(XlsWriteError::kBadSheetName, which + ": a sheet name holds none of : \\ / ? * [ ]");
      }
    }
    std::u16string folded = name;
    for (char16_t& c : folded) c = FoldAscii(c);
    for (const std::u16string& other : folded_names) {
      if (other == folded) return Fail(XlsWriteError::kBadSheetName, which + ": two sheets have the same name");
    }
    folded_names.push_back(folded);

    if (sheet.RowCount() > kXlsMaxRows) {
      return Fail(XlsWriteError::kTooManyRows, which + ": " + std::to_string(sheet.RowCount()) +
                                                   " rows, a sheet holds at most 65536");
    }
    PreparedSheet p;
    p.name = ToStored(std::move(name));
    for (size_t r = 0; r < sheet.RowCount(); ++r) {
      const auto& row = sheet.Row(r);
      size_t last = row.size();
      while (last > 0 && row[last - 1].empty()) --last;
      if (last > kXlsMaxColumns) {
        return Fail(XlsWriteError::kTooManyColumns,
                    Where(s, r, last - 1) + ": a sheet holds at most 256 columns");
      }
      for (size_t c = 0; c < last; ++c) {
        // A GBK character is one UTF-16 unit, so the byte count bounds the length.
        if (row[c].size() > kXlsMaxCellChars && GbkToUtf16(row[c]).size() > kXlsMaxCellChars) {
          return Fail(XlsWriteError::kCellTooLong, Where(s, r, c) + ": a cell holds at most 32767 characters");
        }
      }
      if (last > 0) {
        p.used_rows = r + 1;
        if (last > p.used_columns) p.used_columns = last;
      }
    }
    prepared->push_back(std::move(p));
  }
  return XlsWriteResult{};
}

// The cells of the sheets in the order they are written, each as its index in
// the shared-string table.
template <class Sheet>
std::vector<uint32_t> InternCells(const std::vector<Sheet>& sheets, const std::vector<PreparedSheet>& prepared,
                                  SharedStrings& strings) {
  size_t cells = 0;
  for (size_t s = 0; s < sheets.size(); ++s) {
    for (size_t r = 0; r < prepared[s].used_rows; ++r) {
      cells += std::min(sheets[s].Row(r).size(), prepared[s].used_columns);
    }
  }
  std::vector<uint32_t> ids;
  ids.reserve(cells);
  // A column often repeats the text of the row above (a company, a state, a
  // date): that cell takes the same entry without a lookup.
  struct Last {
    std::string_view text;
    uint32_t id = 0;
  };
  std::vector<Last> above;
  for (size_t s = 0; s < sheets.size(); ++s) {
    above.assign(prepared[s].used_columns, Last{});
    for (size_t r = 0; r < prepared[s].used_rows; ++r) {
      const auto& row = sheets[s].Row(r);
      const size_t columns = std::min(row.size(), prepared[s].used_columns);
      for (size_t c = 0; c < columns; ++c) {
        const std::string_view text = row[c];
        if (text.empty()) continue;
        Last& last = above[c];
        if (!SameText(text, last.text)) last = {text, strings.Add(text)};
        else strings.CountReference();
        ids.push_back(last.id);
      }
    }
  }
  return ids;
}

// The records of one sheet at the end of `out`; `ids` gives its cells' string
// indexes in row order and is advanced past them.
template <class Sheet>
void WriteSheet(std::string& out, const Sheet& sheet, const PreparedSheet& prepared, bool first,
                const uint32_t*& ids) {
  PutRecord(out, kBof, Bof(0x0010));
  PutRecord(out, kDimensions, Bytes().U32(0).U32(static_cast<uint32_t>(prepared.used_rows)).U16(0)
                                  .U16(static_cast<uint16_t>(prepared.used_columns)).U16(0).str());
  // LABELSST: row, column, cell format, string index.
  char label[kLabelSize] = {static_cast<char>(kLabelSst & 0xFF), static_cast<char>(kLabelSst >> 8), 10, 0};
  label[8] = static_cast<char>(kDefaultCellXf & 0xFF);
  label[9] = static_cast<char>(kDefaultCellXf >> 8);
  for (size_t r = 0; r < prepared.used_rows; ++r) {
    const auto& row = sheet.Row(r);
    const size_t columns = std::min(row.size(), prepared.used_columns);
    size_t at = out.size();
    out.resize(at + columns * kLabelSize);  // trimmed below to the cells that hold a text
    char* p = out.data() + at;
    label[4] = static_cast<char>(r & 0xFF);
    label[5] = static_cast<char>((r >> 8) & 0xFF);
    for (size_t c = 0; c < columns; ++c) {
      if (row[c].empty()) continue;
      const uint32_t id = *ids++;
      label[6] = static_cast<char>(c & 0xFF);
      label[7] = static_cast<char>((c >> 8) & 0xFF);
      for (int i = 0; i < 4; ++i) label[10 + i] = static_cast<char>((id >> (8 * i)) & 0xFF);
      std::memcpy(p, label, kLabelSize);
      p += kLabelSize;
    }
    out.resize(static_cast<size_t>(p - out.data()));
  }
  // Grid lines, headers, zeros shown; the first sheet is the selected one.
  uint16_t flags = first ? 0x06B6 : 0x00B6;
  PutRecord(out, kWindow2, Bytes().U16(flags).U16(0).U16(0).U16(0x40).U16(0).U16(0).U16(0).U32(0).str());
  PutRecord(out, kEof, "");
}

template <class Sheet>
XlsWriteResult BuildWorkbook(const std::vector<Sheet>& sheets, std::string& bytes) {
  std::vector<PreparedSheet> prepared;
  XlsWriteResult checked = Prepare(sheets, &prepared);
  if (!checked.ok()) return checked;

  // The cells first: they fill the shared-string table that the globals hold.
  SharedStrings strings;
  const std::vector<uint32_t> ids = InternCells(sheets, prepared, strings);

  // One buffer for the whole file: the container's header, the workbook
  // stream (globals, then the sheets), then the container's tables.
  size_t stream_bound = 4096 + strings.MaxWrittenSize() + ids.size() * kLabelSize;
  for (const PreparedSheet& p : prepared) stream_bound += 256 + 2 * p.name.chars.size();
  std::string file;
  file.reserve(CompoundFileSize(stream_bound));
  file.resize(kCompoundHeaderSize);
  const size_t stream_start = file.size();

  PutRecord(file, kBof, Bof(0x0005));
  PutRecord(file, kCodePage, Bytes().U16(1200).str());
  PutRecord(file, kWindow1, Bytes().U16(360).U16(270).U16(14940).U16(9150).U16(0x0038).U16(0).U16(0)
                                .U16(1).U16(600).str());
  PutRecord(file, kDateMode, Bytes().U16(0).str());
  PutRecord(file, kPrecision, Bytes().U16(1).str());
  for (int i = 0; i < 4; ++i) PutRecord(file, kFont, Font());
  // The 16 style and cell formats every workbook carries, then the five of
  // the built-in number styles.
  PutRecord(file, kXf, Xf(0, 0, true, 0x00));
  for (uint16_t i = 1; i < 15; ++i) PutRecord(file, kXf, Xf(i <= 2 ? 1 : (i <= 4 ? 2 : 0), 0, true, 0xF4));
  PutRecord(file, kXf, Xf(0, 0, false, 0x00));
  const uint16_t builtin_formats[] = {0x2B, 0x29, 0x2C, 0x2A, 0x09};
  for (uint16_t format : builtin_formats) PutRecord(file, kXf, Xf(1, format, true, 0xF8));
  const std::pair<uint16_t, uint8_t> styles[] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};
  for (const auto& [xf, builtin] : styles) {
    PutRecord(file, kStyle, Bytes().U16(static_cast<uint16_t>(0x8000 | xf)).U8(builtin).U8(0xFF).str());
  }
  std::vector<size_t> position_fields;
  for (const PreparedSheet& p : prepared) {
    position_fields.push_back(file.size() + 4);
    std::string name = Bytes().U32(0).U8(0).U8(0).U8(static_cast<uint8_t>(p.name.chars.size()))
                           .U8(p.name.compressed ? 0 : 1).str();
    AppendChars(name, p.name, 0, p.name.chars.size());
    PutRecord(file, kBoundSheet, name);
  }
  strings.Write(file, stream_start);
  PutRecord(file, kEof, "");

  const uint32_t* next_id = ids.data();
  for (size_t s = 0; s < sheets.size(); ++s) {
    if (file.size() - stream_start > 0x7FFFFFFF) break;
    little_endian::Put32(file, position_fields[s], static_cast<uint32_t>(file.size() - stream_start));
    WriteSheet(file, sheets[s], prepared[s], s == 0, next_id);
  }
  if (file.size() - stream_start > 0x7FFFFFFF) {
    return Fail(XlsWriteError::kTooLarge, "the workbook would pass 2 GiB");
  }
  FinishCompoundFile(file, "Workbook");
  bytes = std::move(file);
  return XlsWriteResult{};
}

template <class Rows, class Input>
std::vector<Rows> Adapt(const std::vector<Input>& sheets) {
  std::vector<Rows> rows;
  rows.reserve(sheets.size());
  for (const Input& sheet : sheets) rows.emplace_back(sheet);
  return rows;
}

XlsWriteResult WriteFile(const std::filesystem::path& path, const XlsWriteResult& built, const std::string& bytes) {
  if (!built.ok()) return built;
  std::string error;
  if (!WriteWholeFile(path, bytes, &error)) {
    return Fail(XlsWriteError::kWriteFailed, "cannot write " + path.string() + ": " + error);
  }
  return XlsWriteResult{};
}

}  // namespace

XlsSheetView::XlsSheetView(std::string name) : name_(std::move(name)) {}

void XlsSheetView::Reserve(size_t rows, size_t cells) {
  row_ends_.reserve(rows);
  cells_.reserve(cells);
}

std::span<const std::string_view> XlsSheetView::row(size_t r) const {
  const size_t begin = r == 0 ? 0 : row_ends_[r - 1];
  return {cells_.data() + begin, row_ends_[r] - begin};
}

XlsWriteResult CheckXlsWorkbook(const std::vector<XlsSheetData>& sheets) {
  std::vector<PreparedSheet> prepared;
  return Prepare(Adapt<DataRows>(sheets), &prepared);
}

XlsWriteResult BuildXlsWorkbook(const std::vector<XlsSheetData>& sheets, std::string& bytes) {
  return BuildWorkbook(Adapt<DataRows>(sheets), bytes);
}

XlsWriteResult BuildXlsWorkbookFromViews(const std::vector<XlsSheetView>& sheets, std::string& bytes) {
  return BuildWorkbook(Adapt<ViewRows>(sheets), bytes);
}

XlsWriteResult WriteXlsWorkbook(const std::filesystem::path& path, const std::vector<XlsSheetData>& sheets) {
  std::string bytes;
  XlsWriteResult built = BuildXlsWorkbook(sheets, bytes);
  return WriteFile(path, built, bytes);
}

XlsWriteResult WriteXlsWorkbookFromViews(const std::filesystem::path& path, const std::vector<XlsSheetView>& sheets) {
  std::string bytes;
  XlsWriteResult built = BuildXlsWorkbookFromViews(sheets, bytes);
  return WriteFile(path, built, bytes);
}

}  // namespace zentrova
