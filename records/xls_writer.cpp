/*
 * Turns sheets of GBK text into an Excel 97-2003 workbook file image. Prepare checks every sheet
 * against the format's limits and finds each used range. BuildSheet then writes each sheet's
 * records and puts every non-empty cell into one SharedStrings table shared by all sheets. The
 * sheets must be built before the globals, because the globals carry that string table. The
 * globals hold one BOUNDSHEET record per sheet, whose sheet offsets are filled in once the size of
 * the globals is known; the whole stream is then wrapped in a compound file.
 */
#include "records/xls_writer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "records/compound_file.h"
#include "records/little_endian.h"

namespace zentrova {
namespace {

// The largest data part any shared-string record is given; SharedStrings::Write starts a CONTINUE
// record rather than go past it.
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

// The XF written by itself after the fifteen style XFs (index 15), so it is the cell format every
// LABELSST record points at.
constexpr uint16_t kDefaultCellXf = 15;

// Appends integers little-endian, low byte first: U16(0x0809) gives 09 08, and U32 writes its low
// half first.
class Bytes {
 public:
  Bytes& U8(uint8_t v) { data_.push_back(static_cast<char>(v)); return *this; }
  Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  const std::string& str() const { return data_; }
 private:
  std::string data_;
};

// The header is the type, then the data length as 16 bits, so a caller's data must stay below
// 65536 bytes.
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
// character: FreeXL misreads one-byte strings that span more than two records.
constexpr size_t kLongestCompressed = 8000;

// Longer than kLongestCompressed: always two bytes. Otherwise one byte only if no unit passes
// 0xFF, so "abc" is compressed while any CJK character, such as U+5B8B, forces two bytes.
StoredText Store(std::u16string chars) {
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

// Grows `out` once, then writes units [from, from + count): the low byte, and the high byte as
// well for the two-byte form.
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

// `kind` is 0x0005 for the globals and 0x0010 for a worksheet, as the callers below pass it.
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

// Shared-string table with the CONTINUE records it needs and the EXTSST
// index; `sst_offset` is the stream position where the SST record starts.
// Cells are looked up by their GBK bytes, which the caller's sheets keep for
// the whole build, so a text repeated in many cells is converted once.
struct SharedStrings {
  // Distinct texts in first-seen order; a text's place here is its SST index.
  std::vector<StoredText> texts;
  // Keys are views into the caller's GBK strings, so those strings must outlive every Add and
  // Write.
  std::unordered_map<std::string_view, uint32_t> index;
  // Every Add counts, duplicates included; written as the SST's total, while texts.size() is the
  // count of distinct strings.
  uint32_t references = 0;

  // Add("a"), Add("b"), Add("a") returns 0, 1, 0 and leaves references 3 and texts 2; a repeated
  // text is neither converted nor stored again.
  uint32_t Add(std::string_view gbk) {
    ++references;
    auto [found, added] = index.try_emplace(gbk, static_cast<uint32_t>(texts.size()));
    if (added) texts.push_back(Store(GbkToUtf16(gbk)));
    return found->second;
  }

  // Builds every record's data in memory first, so the EXTSST can point at the absolute position
  // of each string's start.
  void Write(std::string& out) const {
    // One EXTSST mark per `bucket` strings, at least 8: 100 texts give 100/128 + 1 = 1, so 8; 5000
    // texts give 39 + 1 = 40.
    const size_t bucket = texts.size() / 128 + 1 < 8 ? 8 : texts.size() / 128 + 1;
    struct Mark { size_t record; size_t offset; };
    std::vector<Mark> marks;
    marks.reserve(texts.size() / bucket + 1);
    std::vector<std::string> records(1);
    records[0] = Bytes().U32(references).U32(static_cast<uint32_t>(texts.size())).str();
    records[0].reserve(kMaxRecordData);
    for (size_t i = 0; i < texts.size(); ++i) {
      const StoredText& text = texts[i];
      const size_t char_size = text.compressed ? 1 : 2;
      // A string's header is never split from its first character.
      if (records.back().size() + 3 + (text.chars.empty() ? 0 : char_size) > kMaxRecordData) {
        records.emplace_back();
        records.back().reserve(kMaxRecordData);
      }
      // Taken after any new record is begun, so the mark names the record and offset where this
      // string's header really starts.
      if (i % bucket == 0) marks.push_back({records.size() - 1, records.back().size()});
      std::string& record = records.back();
      const size_t length = text.chars.size();
      record.push_back(static_cast<char>(length & 0xFF));
      record.push_back(static_cast<char>(length >> 8));
      record.push_back(static_cast<char>(text.compressed ? 0 : 1));
      size_t done = 0;
      while (done < text.chars.size()) {
        // How many characters still fit: uncompressed with 8223 bytes used gives 1/2 = 0, so a
        // CONTINUE record holding only the form byte starts, with room (8223)/2 = 4111.
        size_t room = (kMaxRecordData - records.back().size()) / char_size;
        if (room == 0) {
          // The rest continues in the next record, which first repeats the form.
          records.emplace_back(1, static_cast<char>(text.compressed ? 0 : 1));
          records.back().reserve(kMaxRecordData);
          room = (kMaxRecordData - 1) / char_size;
        }
        size_t count = std::min(room, text.chars.size() - done);
        AppendChars(records.back(), text, done, count);
        done += count;
      }
    }
    // Stream offset of each record's header; the data begins 4 bytes after it.
    std::vector<size_t> record_starts;
    size_t total = 0;
    for (const std::string& record : records) total += 4 + record.size();
    out.reserve(out.size() + total + 8 * marks.size() + 16);
    for (size_t r = 0; r < records.size(); ++r) {
      record_starts.push_back(out.size());
      PutRecord(out, r == 0 ? kSst : kContinue, records[r]);
    }
    Bytes ext;
    // The bucket size, then for each mark its absolute stream position, its offset inside the
    // record counting the 4-byte header, and a zero field.
    ext.U16(static_cast<uint16_t>(bucket));
    for (const Mark& m : marks) {
      ext.U32(static_cast<uint32_t>(record_starts[m.record] + 4 + m.offset))
          .U16(static_cast<uint16_t>(4 + m.offset)).U16(0);
    }
    PutRecord(out, kExtSst, ext.str());
  }
};

bool ForbiddenInSheetName(char16_t c) {
  return c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' || c == u']';
}

// Only A-Z are lowered, so "Sheet1" and "SHEET1" clash as names while letters outside ASCII are
// compared exactly.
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

// Positions in messages are 1-based.
std::string Where(size_t sheet, size_t row, size_t column) {
  return "sheet " + std::to_string(sheet + 1) + ", row " + std::to_string(row + 1) + ", column " +
         std::to_string(column + 1);
}

// Checks run in order and the first failure is returned; `prepared` gets one entry for each sheet
// that passed before it.
XlsWriteResult Prepare(const std::vector<XlsSheetData>& sheets, std::vector<PreparedSheet>* prepared) {
  if (sheets.empty()) return Fail(XlsWriteError::kNoSheets, "a workbook needs at least one sheet");
  std::vector<std::u16string> folded_names;
  for (size_t s = 0; s < sheets.size(); ++s) {
    const XlsSheetData& sheet = sheets[s];
    std::u16string name = GbkToUtf16(sheet.name);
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

    if (sheet.rows.size() > kXlsMaxRows) {
      return Fail(XlsWriteError::kTooManyRows, which + ": " + std::to_string(sheet.rows.size()) +
                                                   " rows, a sheet holds at most 65536");
    }
    PreparedSheet p;
    p.name = Store(std::move(name));
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
      const std::vector<std::string>& row = sheet.rows[r];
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
      // Rows {"a",""}, {}, {"","b",""} give last = 1, 0, 2, so used_rows 3 and used_columns 2.
      if (last > 0) {
        p.used_rows = r + 1;
        if (last > p.used_columns) p.used_columns = last;
      }
    }
    prepared->push_back(std::move(p));
  }
  return XlsWriteResult{};
}

// Each non-empty cell becomes one 14-byte LABELSST record (4 header + 10 data), which is the size
// the reserve counts on.
std::string BuildSheet(const XlsSheetData& sheet, const PreparedSheet& prepared, bool first,
                       SharedStrings& strings) {
  std::string out;
  size_t cells = 0;
  for (size_t r = 0; r < prepared.used_rows; ++r) cells += sheet.rows[r].size();
  out.reserve(64 + cells * 14);
  PutRecord(out, kBof, Bof(0x0010));
  // First row 0, used_rows as the row after the last, a zero field, then first column 0 and
  // used_columns as the column after the last.
  PutRecord(out, kDimensions, Bytes().U32(0).U32(static_cast<uint32_t>(prepared.used_rows)).U16(0)
                                  .U16(static_cast<uint16_t>(prepared.used_columns)).U16(0).str());
  // LABELSST: row, column, cell format, string index.
  char label[14] = {static_cast<char>(kLabelSst & 0xFF), static_cast<char>(kLabelSst >> 8), 10, 0};
  label[8] = static_cast<char>(kDefaultCellXf & 0xFF);
  label[9] = static_cast<char>(kDefaultCellXf >> 8);
  for (size_t r = 0; r < prepared.used_rows; ++r) {
    const std::vector<std::string>& row = sheet.rows[r];
    label[4] = static_cast<char>(r & 0xFF);
    label[5] = static_cast<char>((r >> 8) & 0xFF);
    // Only the row and column bytes and the string index change between cells; r stays below 65536
    // because Prepare caps the rows.
    for (size_t c = 0; c < row.size() && c < kXlsMaxColumns; ++c) {
      if (row[c].empty()) continue;
      const uint32_t id = strings.Add(row[c]);
      label[6] = static_cast<char>(c & 0xFF);
      label[7] = static_cast<char>((c >> 8) & 0xFF);
      for (int i = 0; i < 4; ++i) label[10 + i] = static_cast<char>((id >> (8 * i)) & 0xFF);
      out.append(label, sizeof label);
    }
  }
  // Grid lines, headers, zeros shown; the first sheet is the selected one.
  uint16_t flags = first ? 0x06B6 : 0x00B6;
  PutRecord(out, kWindow2, Bytes().U16(flags).U16(0).U16(0).U16(0x40).U16(0).U16(0).U16(0).U32(0).str());
  PutRecord(out, kEof, "");
  return out;
}

}  // namespace

// Runs the same checks as BuildXlsWorkbook without building; the 2 GiB limit is only found while
// building.
XlsWriteResult CheckXlsWorkbook(const std::vector<XlsSheetData>& sheets) {
  std::vector<PreparedSheet> prepared;
  return Prepare(sheets, &prepared);
}

XlsWriteResult BuildXlsWorkbook(const std::vector<XlsSheetData>& sheets, std::string& bytes) {
  std::vector<PreparedSheet> prepared;
  XlsWriteResult checked = Prepare(sheets, &prepared);
  if (!checked.ok()) return checked;

  // Sheets first: their cells fill the shared-string table that the globals hold.
  SharedStrings strings;
  size_t all_cells = 0;
  for (const XlsSheetData& sheet : sheets) {
    for (const auto& row : sheet.rows) all_cells += row.size();
  }
  // Every cell counts, empty ones too, so this bounds the distinct strings; the cap stops a huge
  // input from reserving past 2^22 slots up front.
  strings.index.reserve(std::min<size_t>(all_cells, size_t{1} << 22));
  std::vector<std::string> sheet_streams;
  for (size_t s = 0; s < sheets.size(); ++s) {
    sheet_streams.push_back(BuildSheet(sheets[s], prepared[s], s == 0, strings));
  }

  std::string stream;
  PutRecord(stream, kBof, Bof(0x0005));
  // 1200 is the UTF-16 code page; every string here is written as UTF-16 units, compressed or not.
  PutRecord(stream, kCodePage, Bytes().U16(1200).str());
  PutRecord(stream, kWindow1, Bytes().U16(360).U16(270).U16(14940).U16(9150).U16(0x0038).U16(0).U16(0)
                                  .U16(1).U16(600).str());
  PutRecord(stream, kDateMode, Bytes().U16(0).str());
  PutRecord(stream, kPrecision, Bytes().U16(1).str());
  for (int i = 0; i < 4; ++i) PutRecord(stream, kFont, Font());
  // The 16 style and cell formats every workbook carries, then the five of
  // the built-in number styles.
  PutRecord(stream, kXf, Xf(0, 0, true, 0x00));
  for (uint16_t i = 1; i < 15; ++i) PutRecord(stream, kXf, Xf(i <= 2 ? 1 : (i <= 4 ? 2 : 0), 0, true, 0xF4));
  PutRecord(stream, kXf, Xf(0, 0, false, 0x00));
  const uint16_t builtin_formats[] = {0x2B, 0x29, 0x2C, 0x2A, 0x09};
  for (uint16_t format : builtin_formats) PutRecord(stream, kXf, Xf(1, format, true, 0xF8));
  // Each pair is an XF index and a built-in style number; the high bit is set beside the XF index
  // in the record's first field.
  const std::pair<uint16_t, uint8_t> styles[] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};
  for (const auto& [xf, builtin] : styles) {
    PutRecord(stream, kStyle, Bytes().U16(static_cast<uint16_t>(0x8000 | xf)).U8(builtin).U8(0xFF).str());
  }
  // Offset of each BOUNDSHEET's 32-bit sheet position, 4 bytes past its record header; written as
  // 0 here and filled in below.
  std::vector<size_t> position_fields;
  for (const PreparedSheet& p : prepared) {
    position_fields.push_back(stream.size() + 4);
    // The name length goes in one byte, which holds because Prepare limits names to 31 characters.
    std::string name = Bytes().U32(0).U8(0).U8(0).U8(static_cast<uint8_t>(p.name.chars.size()))
                           .U8(p.name.compressed ? 0 : 1).str();
    AppendChars(name, p.name, 0, p.name.chars.size());
    PutRecord(stream, kBoundSheet, name);
  }
  strings.Write(stream);
  PutRecord(stream, kEof, "");

  size_t total = stream.size();
  for (const std::string& sheet : sheet_streams) total += sheet.size();
  // Checked before any offset is filled in, so every sheet position fits in 32 bits; on failure
  // `bytes` is left untouched.
  if (total > 0x7FFFFFFF) return Fail(XlsWriteError::kTooLarge, "the workbook would pass 2 GiB");
  for (size_t s = 0; s < sheet_streams.size(); ++s) {
    // Each sheet starts where the stream ends before it is appended: the globals, then every
    // earlier sheet.
    little_endian::Put32(stream, position_fields[s], static_cast<uint32_t>(stream.size()));
    stream += sheet_streams[s];
  }
  bytes = BuildCompoundFile("Workbook", stream);
  return XlsWriteResult{};
}

// Nothing is written when the sheets fail their checks or the build fails.
XlsWriteResult WriteXlsWorkbook(const std::filesystem::path& path, const std::vector<XlsSheetData>& sheets) {
  std::string bytes;
  XlsWriteResult built = BuildXlsWorkbook(sheets, bytes);
  if (!built.ok()) return built;
  std::string error;
  if (!WriteWholeFile(path, bytes, &error)) {
    return Fail(XlsWriteError::kWriteFailed, "cannot write " + path.string() + ": " + error);
  }
  return XlsWriteResult{};
}

}  // namespace zentrova
