#include "records/xls/xls_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "foundation/text.h"
#include "records/xls/compound_file.h"
#include "records/xls/little_endian.h"
#include "records/xls/xls_dates.h"

namespace zentrova {

XlsCell XlsSheet::Cell(size_t row, size_t column) const {
  XlsCell cell;
  if (row + 1 >= row_starts_.size()) return cell;
  const size_t begin = row_starts_[row];
  if (column >= row_starts_[row + 1] - begin) return cell;
  const StoredCell& stored = cells_[begin + column];
  cell.type = stored.type;
  switch (stored.type) {
    case XlsCellType::Empty: break;
    case XlsCellType::Text:
      cell.text = Text(stored.index);
      cell.text_number = stored.index;
      break;
    case XlsCellType::Number: cell.number = numbers_[stored.index]; break;
    case XlsCellType::Boolean: cell.boolean = stored.boolean; break;
    case XlsCellType::DateTime: cell.date_time = date_times_[stored.index]; break;
  }
  return cell;
}

std::string XlsSheet::CellText(size_t row, size_t column) const { return XlsCellToText(Cell(row, column)); }

std::vector<std::string> XlsSheet::Titles() const {
  std::vector<std::string> titles;
  for (size_t c = 0; c < column_count; ++c) titles.push_back(CellText(0, c));
  return titles;
}

int XlsSheet::FindColumn(std::string_view title) const {
  for (size_t c = 0; c < column_count; ++c) {
    if (EqualsText(CellText(0, c), title, true)) return static_cast<int>(c);
  }
  return -1;
}

size_t XlsSheet::RowWidth(size_t row) const {
  return row + 1 < row_starts_.size() ? row_starts_[row + 1] - row_starts_[row] : 0;
}

std::string_view XlsSheet::Text(uint32_t number) const {
  if (number >= text_ends_.size()) return {};
  const size_t begin = number == 0 ? 0 : text_ends_[number - 1];
  return std::string_view(text_bytes_).substr(begin, text_ends_[number] - begin);
}

// The record layer, shared by the globals and the sheet reader.
namespace biff_read {

using little_endian::Get16;
using little_endian::Get32;

// Record types read (BIFF5 and BIFF8 share them).
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kFilePass = 0x002F, kCodePage = 0x0042, kDateMode = 0x0022,
                   kFormat = 0x041E, kXf = 0x00E0, kBoundSheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C,
                   kLabelSst = 0x00FD, kLabel = 0x0204, kRString = 0x00D6, kNumber = 0x0203, kRk = 0x027E,
                   kMulRk = 0x00BD, kBoolErr = 0x0205, kFormula = 0x0006, kString = 0x0207;
// The BOF records of BIFF2, BIFF3 and BIFF4, which are not read.
constexpr uint16_t kOldBofs[] = {0x0009, 0x0209, 0x0409};
constexpr uint16_t kBiff8 = 0x0600, kBiff5 = 0x0500, kGlobalsKind = 0x0005;

// A sheet's texts together may take up this much, in GBK, and the shared
// strings as the file stores them no more either.
constexpr size_t kMaxTextBytes = size_t{1} << 30;

using Failure = std::pair<XlsReadError, std::string>;

double GetDouble(std::string_view in, size_t at) {
  const uint64_t bits = Get32(in, at) | static_cast<uint64_t>(Get32(in, at + 4)) << 32;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A compact number: a 30-bit integer or the top 30 bits of a double, either
// perhaps divided by 100.
double RkValue(uint32_t rk) {
  double value;
  if (rk & 2) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 1) ? value / 100 : value;
}

struct Record {
  uint16_t type = 0;
  std::string_view data;
};

// Walks the records of a workbook stream from a place in it.
class Records {
 public:
  Records(std::string_view stream, size_t at) : stream_(stream), at_(at) {}
  // The next record; false at the end, and `cut()` when a record runs past it.
  bool Next(Record& record) {
    if (at_ > stream_.size() || stream_.size() - at_ < 4) return false;
    const uint16_t length = Get16(stream_, at_ + 2);
    if (stream_.size() - at_ - 4 < length) {
      cut_ = true;
      return false;
    }
    record.type = Get16(stream_, at_);
    record.data = stream_.substr(at_ + 4, length);
    at_ += 4 + size_t{length};
    return true;
  }
  // The CONTINUE records right after the current one.
  void TakeContinues(std::vector<std::string_view>& pieces) {
    Record next;
    for (;;) {
      const size_t at = at_;
      if (!Next(next)) return;
      if (next.type != kContinue) {
        at_ = at;
        return;
      }
      pieces.push_back(next.data);
    }
  }
  bool cut() const { return cut_; }

 private:
  std::string_view stream_;
  size_t at_;
  bool cut_ = false;
};

// A string's characters as the file stores them: a run of bytes in the
// stream (one byte a character, or two), or UTF-16 units put together from
// the records they were split over.
struct StoredString {
  uint32_t at = 0;      // into the stream, or into the joined units
  uint16_t length = 0;  // characters
  uint8_t kind = 0;     // kNarrow, kWide or kJoined
};
constexpr uint8_t kNarrow = 0, kWide = 1, kJoined = 2;

// The bytes of a record and of the CONTINUE records after it, read as one
// run, except that where a string's characters go on in the next record,
// that record starts with a byte giving their width again.
class Pieces {
 public:
  Pieces(std::string_view stream, std::vector<std::string_view> pieces)
      : stream_(stream), pieces_(std::move(pieces)) {}

  bool Byte(uint8_t& value) {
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
      const size_t step = std::min(count, Current().size() - at_);
      at_ += step;
      count -= step;
    }
    return true;
  }

  // A string with a two-byte length (`wide_length`) or a one-byte one, its
  // option byte, and the rich-text runs and phonetic block it announces,
  // which are passed over. Split characters are joined into `joined`.
  bool String(bool wide_length, StoredString& out, std::u16string& joined) {
    uint16_t length = 0;
    uint8_t small = 0, flags = 0;
    if (wide_length ? !U16(length) : !Byte(small)) return false;
    if (!wide_length) length = small;
    if (!Byte(flags)) return false;
    uint16_t runs = 0;
    uint32_t phonetic = 0;
    if ((flags & 0x08) && !U16(runs)) return false;
    if ((flags & 0x04) && !U32(phonetic)) return false;
    if (!Chars(length, flags & 0x01, out, joined)) return false;
    return Skip(size_t{runs} * 4) && Skip(phonetic);
  }

 private:
  std::string_view Current() const { return pieces_[piece_]; }
  bool Next() {
    if (piece_ + 1 >= pieces_.size()) return false;
    ++piece_;
    at_ = 0;
    return true;
  }
  // Into the next record that holds anything, past its width byte.
  bool NextWithWidth(bool& wide) {
    do {
      if (!Next()) return false;
    } while (Current().empty());
    wide = Current()[0] & 0x01;
    at_ = 1;
    return true;
  }
  uint32_t StreamOffset() const { return static_cast<uint32_t>(Current().data() - stream_.data() + at_); }

  bool Chars(uint16_t length, bool wide, StoredString& out, std::u16string& joined) {
    out.length = length;
    if (length == 0) {
      out.kind = kNarrow;
      return true;
    }
    if (at_ == Current().size() && !NextWithWidth(wide)) return false;
    const size_t width = wide ? 2 : 1;
    if ((Current().size() - at_) / width >= length) {
      out.at = StreamOffset();
      out.kind = wide ? kWide : kNarrow;
      at_ += length * width;
      return true;
    }
    if (joined.size() + length > kMaxTextBytes / 2) return false;
    out.at = static_cast<uint32_t>(joined.size());
    out.kind = kJoined;
    size_t done = 0;
    while (done < length) {
      if (at_ == Current().size() && !NextWithWidth(wide)) return false;
      const size_t step = wide ? 2 : 1;
      const size_t available = (Current().size() - at_) / step;
      if (available == 0) return false;  // half a character left in the record
      const size_t take = std::min(available, size_t{length} - done);
      const std::string_view bytes = Current().substr(at_, take * step);
      for (size_t k = 0; k < take; ++k) {
        char16_t unit = static_cast<unsigned char>(bytes[k * step]);
        if (wide) unit |= static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
        joined.push_back(unit);
      }
      at_ += take * step;
      done += take;
    }
    return true;
  }

  std::string_view stream_;
  std::vector<std::string_view> pieces_;
  size_t piece_ = 0;
  size_t at_ = 0;
};

// A BIFF8 string's characters in GBK.
std::string StoredToGbk(std::string_view stream, const std::u16string& joined, const StoredString& s) {
  if (s.kind == kNarrow) {
    const std::string_view bytes = stream.substr(s.at, s.length);
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(bytes);
    return Utf16ToGbk(std::u16string(bytes.begin(), bytes.end()));  // Latin-1 characters
  }
  if (s.kind == kJoined) return Utf16ToGbk(std::u16string_view(joined).substr(s.at, s.length));
  const std::string_view bytes = stream.substr(s.at, size_t{s.length} * 2);
  std::string narrow(s.length, '\0');
  bool ascii = true;
  for (size_t k = 0; k < s.length; ++k) {
    const unsigned char low = static_cast<unsigned char>(bytes[2 * k]);
    ascii = ascii && low < 0x80 && bytes[2 * k + 1] == 0;
    narrow[k] = static_cast<char>(low);
  }
  if (ascii) return narrow;
  std::u16string units(s.length, u'\0');
  for (size_t k = 0; k < s.length; ++k) {
    units[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
  }
  return Utf16ToGbk(units);
}

// The iconv name of a workbook code page, for BIFF5 texts.
std::string CodePageName(uint16_t code_page) {
  switch (code_page) {
    case 367: return "ASCII";
    case 10000:
    case 32768: return "MACINTOSH";
    case 32769: return "CP1252";
    default: return "CP" + std::to_string(code_page);
  }
}

// What a workbook says of itself before its sheets.
struct Globals {
  bool biff8 = true;
  bool date1904 = false;
  uint16_t code_page = 1252;  // BIFF5 texts without a CODEPAGE record
  struct Sheet {
    std::string name;  // GBK
    uint32_t offset = 0;
  };
  std::vector<Sheet> sheets;
  std::vector<uint8_t> xf_is_date;  // per XF: 1 when its number format shows a date or time
  std::vector<StoredString> shared;  // the shared strings (SST) in order
  std::u16string joined;             // the shared strings' characters that were split over records
  size_t shared_bytes = 0;           // the most the shared strings take in GBK
};

// A BIFF5 text in the workbook's code page, in GBK.
std::string CodePageToGbk(std::string_view bytes, uint16_t code_page) {
  // Code page 1200, as gnumeric writes it into BIFF7 files: texts of plain
  // ASCII as they are, others as UTF-16 bytes counted in bytes. A text that
  // is not all printable ASCII and has an even length is taken as UTF-16.
  bool plain = true;
  for (char c : bytes) plain = plain && ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r');
  if (code_page == 1200 && !plain && bytes.size() % 2 == 0) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t k = 0; k < units.size(); ++k) units[k] = static_cast<char16_t>(Get16(bytes, 2 * k));
    return Utf16ToGbk(units);
  }
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || code_page == 936) return std::string(bytes);
  if (std::optional<std::string> gbk = ConvertEncoding(bytes, CodePageName(code_page), "GBK")) return *gbk;
  std::string shown(bytes);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return shown;
}

// A record's string (LABEL, STRING, BOUNDSHEET, FORMAT) in GBK, starting at
// `at` of the first of `pieces` (the record and the CONTINUE records after
// it): in BIFF8 a string with its option byte, in BIFF5 a length (two bytes
// or one) and bytes in the code page, which go on in the next piece where
// one record does not hold them. nullopt when it runs past the pieces.
std::optional<std::string> RecordString(const Globals& g, std::string_view stream,
                                        std::vector<std::string_view> pieces, size_t at, bool wide_length) {
  if (pieces.empty() || at > pieces[0].size()) return std::nullopt;
  if (!g.biff8) {
    std::string whole;
    std::string_view data = pieces[0];
    if (pieces.size() > 1) {
      for (std::string_view piece : pieces) whole += piece;
      data = whole;
    }
    const size_t head = wide_length ? 2 : 1;
    if (data.size() - at < head) return std::nullopt;
    const size_t length = wide_length ? Get16(data, at) : static_cast<unsigned char>(data[at]);
    if (data.size() - at - head < length) return std::nullopt;
    return CodePageToGbk(data.substr(at + head, length), g.code_page);
  }
  pieces[0].remove_prefix(at);
  Pieces reader(stream, std::move(pieces));
  StoredString s;
  std::u16string joined;
  if (!reader.String(wide_length, s, joined)) return std::nullopt;
  return StoredToGbk(stream, joined, s);
}

// A format code reduced to what tells a date format: its ASCII characters,
// every other character one byte that no rule looks at.
std::string AsciiOfGbk(std::string_view gbk) {
  std::string out;
  for (size_t i = 0; i < gbk.size(); i += GbkCharLength(gbk, i)) {
    const unsigned char c = static_cast<unsigned char>(gbk[i]);
    out += c < 0x80 ? static_cast<char>(c) : '\x80';
  }
  return out;
}

std::optional<Failure> ReadGlobals(std::string_view stream, const std::string& label, Globals& g) {
  auto not_workbook = [&label](const std::string& why) {
    return Failure(XlsReadError::kNotWorkbook, why + ": " + label);
  };
  auto damaged = [&label](const std::string& why) { return Failure(XlsReadError::kDamaged, why + ": " + label); };
  Records records(stream, 0);
  Record record;
  if (!records.Next(record)) return not_workbook("not an Excel 97-2003 workbook (no records)");
  for (uint16_t old : kOldBofs) {
    if (record.type == old) return not_workbook("an Excel 2.x-4.x workbook, which is not read");
  }
  if (record.type != kBof || record.data.size() < 4) return not_workbook("not an Excel 97-2003 workbook (no BOF)");
  const uint16_t version = Get16(record.data, 0);
  if (version != kBiff8 && version != kBiff5) return not_workbook("an Excel workbook of an unknown version");
  if (Get16(record.data, 2) != kGlobalsKind) return not_workbook("not an Excel 97-2003 workbook (no globals)");
  g.biff8 = version == kBiff8;
  g.code_page = g.biff8 ? 1200 : 1252;

  std::vector<uint16_t> xf_formats;
  std::unordered_map<uint16_t, bool> custom_date;  // FORMAT id → shows a date or time
  bool ended = false;
  while (records.Next(record)) {
    const std::string_view d = record.data;
    switch (record.type) {
      case kFilePass: return Failure(XlsReadError::kEncrypted, "workbook is password-protected: " + label);
      case kCodePage:
        if (d.size() >= 2) g.code_page = Get16(d, 0);
        break;
      case kDateMode:
        if (d.size() >= 2) g.date1904 = Get16(d, 0) == 1;
        break;
      case kFormat: {
        if (d.size() < 3) return damaged("a number format record is cut short");
        std::optional<std::string> code = RecordString(g, stream, {d}, 2, g.biff8);
        if (!code) return damaged("a number format runs past its record");
        custom_date[Get16(d, 0)] = IsDateFormatCode(AsciiOfGbk(*code));
        break;
      }
      case kXf:
        if (d.size() < 4) return damaged("a cell format record is cut short");
        if (xf_formats.size() >= 65536) return damaged("more cell formats than a workbook holds");
        xf_formats.push_back(Get16(d, 2));
        break;
      case kBoundSheet: {
        if (d.size() < 7) return damaged("a sheet record is cut short");
        std::optional<std::string> name = RecordString(g, stream, {d}, 6, false);
        if (!name) return damaged("a sheet name runs past its record");
        if (g.sheets.size() >= 65536) return damaged("more sheets than a workbook holds");
        g.sheets.push_back({std::move(*name), Get32(d, 0)});
        break;
      }
      case kSst: {
        if (!g.biff8) break;
        std::vector<std::string_view> pieces{d};
        records.TakeContinues(pieces);
        Pieces reader(stream, std::move(pieces));
        uint32_t total = 0, unique = 0;
        if (!reader.U32(total) || !reader.U32(unique)) return damaged("the shared strings are cut short");
        // Each string takes at least three bytes: the count cannot ask for more room than that.
        g.shared.reserve(std::min<size_t>(unique, stream.size() / 3));
        for (uint32_t i = 0; i < unique; ++i) {
          StoredString s;
          if (!reader.String(true, s, g.joined)) break;  // cells that name a string past here are refused
          g.shared.push_back(s);
          g.shared_bytes += s.kind == kNarrow ? s.length : size_t{s.length} * 2;
        }
        break;
      }
      case kEof: ended = true; break;
      default: break;
    }
    if (ended) break;
  }
  if (records.cut()) return damaged("a record runs past the end of the workbook stream");
  g.xf_is_date.resize(xf_formats.size());
  for (size_t i = 0; i < xf_formats.size(); ++i) {
    const auto custom = custom_date.find(xf_formats[i]);
    g.xf_is_date[i] = custom != custom_date.end() ? custom->second : IsBuiltInDateFormat(xf_formats[i]);
  }
  return std::nullopt;
}

// Where a read failed, for a message: "sheet 2 of FILE".
std::string SheetLabel(size_t index, const std::string& label) {
  return "sheet " + std::to_string(index + 1) + " of " + label;
}

}  // namespace biff_read

using namespace biff_read;

// Reads one sheet's cell records into an XlsSheet: cells in any order (sorted
// by place at the end when they did not come sorted; a later cell at the same
// place wins), each shared string converted once however many cells show it.
class XlsSheetBuilder {
 public:
  XlsSheetBuilder(const Globals& globals, std::string_view stream, XlsSheet& sheet)
      : g_(globals), stream_(stream), sheet_(sheet) {}

  // nullopt when the sheet was read; else why not (without the sheet's label).
  std::optional<std::string> Read(uint32_t offset) {
    if (offset >= stream_.size()) return std::string("its place lies outside the workbook stream");
    Records records(stream_, offset);
    Record record;
    if (!records.Next(record) || record.type != kBof) return std::string("it does not start where the workbook says");
    sheet_.row_starts_.assign(1, 0);
    // Room for the cells the sheet's bytes can hold at about a dozen bytes a
    // cell (the system takes in only the pages written).
    sheet_.cells_.reserve(std::min<size_t>(stream_.size() - offset, size_t{1} << 30) / 12);
    sheet_.text_bytes_.reserve(std::min(g_.shared_bytes, kMaxTextBytes));
    int depth = 1;
    while (depth > 0 && records.Next(record)) {
      if (record.type == kBof) {
        ++depth;  // a chart inside the sheet: its records are not cells of the sheet
        continue;
      }
      if (record.type == kEof) {
        --depth;
        continue;
      }
      if (depth != 1) continue;
      std::optional<std::string> failure = Take(record, records);
      if (failure) return failure;
    }
    if (records.cut()) return std::string("a record runs past the end of the workbook stream");
    return Finish();
  }

 private:
  struct Placed {
    uint32_t key;  // row << 8 | column
    XlsSheet::StoredCell cell;
  };

  static uint32_t Count(size_t n) { return static_cast<uint32_t>(n); }

  std::optional<std::string> Take(const Record& record, Records& records) {
    const std::string_view d = record.data;
    switch (record.type) {
      case kLabelSst: {
        if (d.size() < 10) return Short("shared-string cell");
        const uint32_t index = Get32(d, 6);
        if (index >= g_.shared.size()) return std::string("a cell names a shared string the workbook does not hold");
        uint32_t number = 0;
        if (std::optional<std::string> failure = SharedText(index, number)) return failure;
        return PlaceText(Get16(d, 0), Get16(d, 2), number);
      }
      case kLabel:
      case kRString: {
        if (d.size() < 8) return Short("text cell");
        // A text longer than one record holds goes on in CONTINUE records.
        std::vector<std::string_view> pieces{d};
        records.TakeContinues(pieces);
        std::optional<std::string> text = RecordString(g_, stream_, std::move(pieces), 6, true);
        if (!text) return std::string("a text cell runs past its record");
        uint32_t number = 0;
        if (std::optional<std::string> failure = AddText(*text, number)) return failure;
        return PlaceText(Get16(d, 0), Get16(d, 2), number);
      }
      case kNumber:
        if (d.size() < 14) return Short("number cell");
        return PlaceNumber(Get16(d, 0), Get16(d, 2), Get16(d, 4), GetDouble(d, 6));
      case kRk:
        if (d.size() < 10) return Short("number cell");
        return PlaceNumber(Get16(d, 0), Get16(d, 2), Get16(d, 4), RkValue(Get32(d, 6)));
      case kMulRk: {
        if (d.size() < 6 || (d.size() - 6) % 6 != 0) return Short("row of numbers");
        const size_t count = (d.size() - 6) / 6;
        const uint16_t row = Get16(d, 0), first = Get16(d, 2);
        if (Get16(d, d.size() - 2) != first + count - 1) return std::string("a row of numbers does not end where it says");
        for (size_t k = 0; k < count; ++k) {
          const size_t at = 4 + 6 * k;
          std::optional<std::string> failure =
              PlaceNumber(row, first + k, Get16(d, at), RkValue(Get32(d, at + 2)));
          if (failure) return failure;
        }
        return std::nullopt;
      }
      case kBoolErr: {
        if (d.size() < 8) return Short("boolean cell");
        if (d[7] != 0) return PlaceError(Get16(d, 0), Get16(d, 2));
        XlsSheet::StoredCell cell;
        cell.type = XlsCellType::Boolean;
        cell.boolean = d[6] != 0;
        return Place(Get16(d, 0), Get16(d, 2), cell);
      }
      case kFormula: {
        if (d.size() < 20) return Short("formula cell");
        const uint16_t row = Get16(d, 0), column = Get16(d, 2);
        if (Get16(d, 12) != 0xFFFF) return PlaceNumber(row, column, Get16(d, 4), GetDouble(d, 6));
        switch (static_cast<uint8_t>(d[6])) {
          case 0: {  // a text: in the STRING record that follows
            uint32_t number = 0;
            if (std::optional<std::string> failure = EmptyText(number)) return failure;
            std::optional<std::string> failure = PlaceText(row, column, number);
            waiting_string_ = Key(row, column);
            return failure;
          }
          case 1: {
            XlsSheet::StoredCell cell;
            cell.type = XlsCellType::Boolean;
            cell.boolean = d[8] != 0;
            return Place(row, column, cell);
          }
          case 3: {  // the empty text
            uint32_t number = 0;
            if (std::optional<std::string> failure = EmptyText(number)) return failure;
            return PlaceText(row, column, number);
          }
          default: return PlaceError(row, column);
        }
      }
      case kString: {
        if (!waiting_string_) return std::nullopt;  // no formula waits for it
        std::vector<std::string_view> pieces{d};
        records.TakeContinues(pieces);
        std::optional<std::string> text = RecordString(g_, stream_, std::move(pieces), 0, true);
        if (!text) return std::string("a formula's text runs past its record");
        uint32_t number = 0;
        if (std::optional<std::string> failure = AddText(*text, number)) return failure;
        SetText(*waiting_string_, number);
        waiting_string_.reset();
        return std::nullopt;
      }
      default: return std::nullopt;
    }
  }

  static uint32_t Key(uint16_t row, size_t column) {
    return static_cast<uint32_t>(row) << 8 | static_cast<uint32_t>(column);
  }
  // The text of the formula cell at `key`, placed last (in order or late).
  void SetText(uint32_t key, uint32_t number) {
    if (!late_.empty() && late_.back().key == key) {
      late_.back().cell.index = number;
    } else if (!sheet_.cells_.empty()) {
      sheet_.cells_.back().index = number;
    }
  }

  static std::string Short(const char* what) { return std::string("a ") + what + " record is cut short"; }

  std::optional<std::string> Place(uint16_t row, size_t column, const XlsSheet::StoredCell& cell) {
    if (column >= kXlsMaxColumns) return std::string("a cell lies beyond the format's 256 columns");
    waiting_string_.reset();  // a formula's text comes right after it or not at all
    Reach(row, column);
    const uint32_t key = static_cast<uint32_t>(row) << 8 | static_cast<uint32_t>(column);
    // Cells come in order as writers write them: they go straight to their
    // place. One that comes back to an earlier place waits for Finish().
    if (placed_any_ && key <= last_key_) {
      late_.push_back({key, cell});
      return std::nullopt;
    }
    placed_any_ = true;
    last_key_ = key;
    Append(row, column, cell);
    return std::nullopt;
  }
  void Append(size_t row, size_t column, const XlsSheet::StoredCell& cell) {
    std::vector<uint32_t>& starts = sheet_.row_starts_;
    std::vector<XlsSheet::StoredCell>& cells = sheet_.cells_;
    while (starts.size() < row + 1) starts.push_back(Count(cells.size()));
    const size_t row_begin = starts.back();
    if (cells.size() - row_begin < column) cells.resize(row_begin + column);
    cells.push_back(cell);
  }
  void Reach(uint16_t row, size_t column) {
    rows_ = std::max(rows_, size_t{row} + 1);
    columns_ = std::max(columns_, column + 1);
  }
  // An error value: the cell holds a value, so the used range reaches it,
  // but it reads as an empty cell.
  std::optional<std::string> PlaceError(uint16_t row, size_t column) {
    if (column >= kXlsMaxColumns) return std::string("a cell lies beyond the format's 256 columns");
    waiting_string_.reset();
    Reach(row, column);
    return std::nullopt;
  }
  std::optional<std::string> PlaceText(uint16_t row, size_t column, uint32_t number) {
    XlsSheet::StoredCell cell;
    cell.type = XlsCellType::Text;
    cell.index = number;
    return Place(row, column, cell);
  }
  std::optional<std::string> PlaceNumber(uint16_t row, size_t column, uint16_t xf, double value) {
    XlsSheet::StoredCell cell;
    if (xf < g_.xf_is_date.size() && g_.xf_is_date[xf]) {
      if (std::optional<DateTime> when = XlsSerialToDateTime(value, g_.date1904)) {
        cell.type = XlsCellType::DateTime;
        cell.index = Count(sheet_.date_times_.size());
        sheet_.date_times_.push_back(*when);
        return Place(row, column, cell);
      }
    }
    cell.type = XlsCellType::Number;
    cell.index = Count(sheet_.numbers_.size());
    sheet_.numbers_.push_back(value);
    return Place(row, column, cell);
  }

  std::optional<std::string> AddText(std::string_view gbk, uint32_t& number) {
    if (sheet_.text_bytes_.size() + gbk.size() > kMaxTextBytes) {
      return std::string("its texts take more than 1 GiB");
    }
    sheet_.text_bytes_.append(gbk);
    number = Count(sheet_.text_ends_.size());
    sheet_.text_ends_.push_back(Count(sheet_.text_bytes_.size()));
    return std::nullopt;
  }
  std::optional<std::string> EmptyText(uint32_t& number) {
    if (!empty_text_) {
      if (std::optional<std::string> failure = AddText({}, number)) return failure;
      empty_text_ = number;
    }
    number = *empty_text_;
    return std::nullopt;
  }
  std::optional<std::string> SharedText(uint32_t index, uint32_t& number) {
    if (shared_numbers_.empty()) shared_numbers_.assign(g_.shared.size(), UINT32_MAX);
    uint32_t& known = shared_numbers_[index];
    if (known == UINT32_MAX) {
      if (std::optional<std::string> failure = AddText(StoredToGbk(stream_, g_.joined, g_.shared[index]), known)) {
        return failure;
      }
    }
    number = known;
    return std::nullopt;
  }

  // Ends the rows at the used range. Cells that came out of order are put in
  // their places: every cell is sorted by place (a later cell at the same
  // place wins) and laid out again.
  std::optional<std::string> Finish() {
    std::vector<uint32_t>& starts = sheet_.row_starts_;
    std::vector<XlsSheet::StoredCell>& cells = sheet_.cells_;
    if (!late_.empty()) {
      std::vector<Placed> all;
      all.reserve(cells.size() + late_.size());
      for (size_t r = 0; r + 1 <= starts.size(); ++r) {
        const size_t begin = starts[r], end = r + 1 < starts.size() ? starts[r + 1] : cells.size();
        for (size_t i = begin; i < end; ++i) {
          if (cells[i].type != XlsCellType::Empty) all.push_back({Count(r << 8 | (i - begin)), cells[i]});
        }
      }
      all.insert(all.end(), late_.begin(), late_.end());
      std::stable_sort(all.begin(), all.end(), [](const Placed& a, const Placed& b) { return a.key < b.key; });
      starts.assign(1, 0);
      cells.clear();
      for (size_t i = 0; i < all.size(); ++i) {
        if (i + 1 < all.size() && all[i + 1].key == all[i].key) continue;
        Append(all[i].key >> 8, all[i].key & 0xFF, all[i].cell);
      }
    }
    while (starts.size() < rows_ + 1) starts.push_back(Count(cells.size()));
    sheet_.row_count = rows_;
    sheet_.column_count = columns_;
    return std::nullopt;
  }

  const Globals& g_;
  std::string_view stream_;
  XlsSheet& sheet_;
  std::vector<Placed> late_;  // cells that came after a cell at a later place
  bool placed_any_ = false;
  uint32_t last_key_ = 0;
  size_t rows_ = 0, columns_ = 0;
  std::vector<uint32_t> shared_numbers_;  // shared string → its text number, UINT32_MAX until a cell shows it
  std::optional<uint32_t> empty_text_;
  std::optional<uint32_t> waiting_string_;  // the place of the formula whose text the next STRING record holds
};

struct XlsWorkbook::Handle {
  std::string file;                // the bytes handed to FromBytes
  std::unique_ptr<char[]> read;    // or the bytes read from the file
  std::string_view bytes;          // whichever holds them
  std::string stream_copy;  // the stream when its sectors do not lie in order in the file
  std::string_view stream;
  Globals globals;
};

XlsWorkbook::XlsWorkbook(XlsWorkbook&&) noexcept = default;
XlsWorkbook& XlsWorkbook::operator=(XlsWorkbook&&) noexcept = default;
XlsWorkbook::~XlsWorkbook() = default;

XlsReadError XlsWorkbook::Fail(XlsReadError error, std::string message) {
  message_ = std::move(message);
  return error;
}

namespace {

// Reads the file whole into `bytes`; a missing file or a folder is told
// apart from one that cannot be read, whose errno goes to `system_error`.
// The room is not cleared first: the file's bytes fill it.
std::optional<Failure> ReadFile(const std::filesystem::path& path, std::unique_ptr<char[]>& bytes, size_t& size,
                                int& system_error) {
  auto cannot = [&path, &system_error](int error) {
    system_error = error;
    // The error's name, which is ASCII whatever the locale (the messages are ASCII).
    const char* name = strerrorname_np(error);
    return Failure(XlsReadError::kUnreadable,
                   "cannot read " + path.string() + ": " + (name ? name : "error " + std::to_string(error)));
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
      return cannot(ec.value());
    }
    return Failure(XlsReadError::kMissing, "no such file: " + path.string());
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cannot(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    ::close(fd);
    return cannot(S_ISREG(info.st_mode) ? error : EISDIR);
  }
  const size_t want = static_cast<size_t>(info.st_size);
  bytes.reset(new char[want == 0 ? 1 : want]);
  size = 0;
  while (size < want) {  // a file that shrinks meanwhile is read as far as it goes
    const ssize_t got = ::read(fd, bytes.get() + size, want - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return cannot(error);
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  ::close(fd);
  return std::nullopt;
}

}  // namespace

XlsWorkbook XlsWorkbook::FromBytes(std::string bytes, std::string label) {
  auto handle = std::make_unique<Handle>();
  handle->file = std::move(bytes);
  handle->bytes = handle->file;
  return Read(std::move(handle), std::move(label));
}

XlsWorkbook XlsWorkbook::Open(const std::filesystem::path& path) {
  auto handle = std::make_unique<Handle>();
  size_t size = 0;
  int system_error = 0;
  if (std::optional<Failure> failure = ReadFile(path, handle->read, size, system_error)) {
    XlsWorkbook book;
    book.label_ = path.string();
    book.system_error_ = system_error;
    book.error_ = book.Fail(failure->first, failure->second);
    return book;
  }
  handle->bytes = std::string_view(handle->read.get(), size);
  return Read(std::move(handle), path.string());
}

XlsWorkbook XlsWorkbook::Read(std::unique_ptr<Handle> handle, std::string label) {
  XlsWorkbook book;
  book.label_ = std::move(label);
  auto fail = [&book](XlsReadError error, const std::string& why) {
    book.error_ = book.Fail(error, why + ": " + book.label_);
    return std::move(book);
  };
  if (!HasCompoundFileSignature(handle->bytes)) return fail(XlsReadError::kNotWorkbook, "not an Excel 97-2003 workbook");
  std::optional<std::string_view> stream = ReadCompoundStreamView(handle->bytes, "Workbook", handle->stream_copy);
  if (!stream) stream = ReadCompoundStreamView(handle->bytes, "Book", handle->stream_copy);
  if (!stream) {
    // A container that reads but holds no workbook is another kind of file.
    std::string copy;
    const bool readable = ReadCompoundStreamView(handle->bytes, "\x01" "CompObj", copy).has_value() ||
                          ReadCompoundStreamView(handle->bytes, "\x05SummaryInformation", copy).has_value();
    return readable ? fail(XlsReadError::kNotWorkbook, "a compound file without a workbook stream")
                    : fail(XlsReadError::kDamaged, "cannot read the workbook's container");
  }
  handle->stream = *stream;
  if (std::optional<Failure> failure = ReadGlobals(handle->stream, book.label_, handle->globals)) {
    book.error_ = book.Fail(failure->first, failure->second);
    return book;
  }
  for (const Globals::Sheet& sheet : handle->globals.sheets) book.sheet_names_.push_back(sheet.name);
  book.handle_ = std::move(handle);
  return book;
}

XlsReadError XlsWorkbook::ReadSheet(std::string_view name, XlsSheet& sheet) {
  if (!ok()) return error_;
  for (size_t i = 0; i < sheet_names_.size(); ++i) {
    if (EqualsText(sheet_names_[i], name, true)) return ReadSheet(i, sheet);
  }
  return Fail(XlsReadError::kNoSuchSheet, "no such sheet in " + label_);
}

XlsReadError XlsWorkbook::ReadSheet(size_t index, XlsSheet& sheet) {
  if (!ok()) return error_;
  if (index >= sheet_names_.size()) return Fail(XlsReadError::kNoSuchSheet, "no such sheet in " + label_);
  XlsSheet result;
  result.name = sheet_names_[index];
  XlsSheetBuilder builder(handle_->globals, handle_->stream, result);
  if (std::optional<std::string> failure = builder.Read(handle_->globals.sheets[index].offset)) {
    return Fail(XlsReadError::kDamaged, "cannot read " + SheetLabel(index, label_) + ": " + *failure);
  }
  sheet = std::move(result);
  return XlsReadError::kNone;
}

namespace {

// Opens the workbook and reads the sheet `choose` picks from its names (GBK);
// kNoSuchSheet with `none` before the path when it picks none.
template <typename Choose>
XlsSheetResult ReadOneSheet(const std::filesystem::path& path, Choose choose, std::string_view none) {
  XlsSheetResult result;
  XlsWorkbook book = XlsWorkbook::Open(path);
  if (!book.ok()) {
    result.error = book.error();
    result.message = book.message();
    result.system_error = book.system_error();
    return result;
  }
  result.sheet_names = book.SheetNames();
  const std::optional<size_t> index = choose(result.sheet_names);
  if (!index) {
    result.error = XlsReadError::kNoSuchSheet;
    result.message = std::string(none) + path.string();
    return result;
  }
  result.error = book.ReadSheet(*index, result.sheet);
  if (!result.ok()) result.message = book.message();
  return result;
}

}  // namespace

XlsSheetResult ReadXlsFirstSheet(const std::filesystem::path& path) {
  return ReadOneSheet(
      path,
      [](const std::vector<std::string>& names) { return names.empty() ? std::nullopt : std::optional<size_t>(0); },
      "workbook has no sheet: ");
}

XlsSheetResult ReadXlsSheet(const std::filesystem::path& path, std::string_view name) {
  return ReadOneSheet(
      path,
      [name](const std::vector<std::string>& names) -> std::optional<size_t> {
        for (size_t i = 0; i < names.size(); ++i) {
          if (EqualsText(names[i], name, true)) return i;
        }
        return std::nullopt;
      },
      "no such sheet in ");
}

XlsSheetResult ReadXlsSheetAt(const std::filesystem::path& path, size_t index) {
  return ReadOneSheet(
      path,
      [index](const std::vector<std::string>& names) {
        return index < names.size() ? std::optional<size_t>(index) : std::nullopt;
      },
      "no such sheet in ");
}

}  // namespace zentrova
