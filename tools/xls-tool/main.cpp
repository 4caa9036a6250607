// xls-tool: looks into and writes Excel 97-2003 workbooks from the command line.
//   xls-tool dump FILE           every sheet: a line "sheet NAME", then one line per
//                                row, its cells as texts joined by TAB
//   xls-tool write OUT SHEET     one sheet named SHEET from TSV on standard input
// Texts are UTF-8. Within a cell, TAB, LF, CR and backslash are written \t, \n,
// \r and \\ (dump) and read back the same way (write), so a dump can be written again.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/gbk.h"
#include "records/xls/xls_reader.h"
#include "records/xls/xls_writer.h"

namespace {

using namespace zentrova;

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    switch (next) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += next;
    }
  }
  return out;
}

// Appends `text` (UTF-8) escaped as a dump writes it.
void AppendEscaped(std::string& out, std::string_view text) {
  bool plain = true;
  for (char c : text) plain = plain && c != '\t' && c != '\n' && c != '\r' && c != '\\';
  if (plain) {
    out.append(text);
    return;
  }
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Appends the GBK `text` as a dump shows it: UTF-8, escaped.
void AppendShown(std::string& out, std::string_view gbk) {
  if (IsAscii(gbk)) {
    AppendEscaped(out, gbk);
  } else {
    AppendEscaped(out, GbkToUtf8(gbk));
  }
}

// Runs part(0) ... part(parts - 1), each but the first on a thread of its own.
void RunParts(unsigned parts, const std::function<void(unsigned)>& part) {
  std::vector<std::thread> threads;
  for (unsigned k = 1; k < parts; ++k) threads.emplace_back(part, k);
  part(0);
  for (std::thread& thread : threads) thread.join();
}

// As many parts as the work is worth: one for a small sheet.
unsigned Parts(size_t items) {
  if (items < 4096) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

// Texts [first, last) of the sheet as the dump shows them, one after the
// other, and where each ends.
struct ShownTexts {
  std::string bytes;
  std::vector<size_t> ends;
};

void ShowTexts(const XlsSheet& sheet, uint32_t first, uint32_t last, ShownTexts& shown) {
  size_t gbk_bytes = 0;
  for (uint32_t n = first; n < last; ++n) gbk_bytes += sheet.Text(n).size();
  shown.bytes.reserve(gbk_bytes * 2);  // UTF-8 takes at most half as much again, an escaped byte twice as much
  shown.ends.reserve(last - first);
  for (uint32_t n = first; n < last; ++n) {
    AppendShown(shown.bytes, sheet.Text(n));
    shown.ends.push_back(shown.bytes.size());
  }
}

// The most bytes a number, boolean or date-time cell takes shown in UTF-8:
// "-1.234567890123e-308" (20), "9999年12月31日23时59分59秒" (35).
constexpr size_t kMostValueBytes = 40;

// Rows [first, last) as the dump writes them, each text as `texts` shows it.
// The room is made once, for the most the rows can take, so the output is
// never copied as it grows.
void ShowRows(const XlsSheet& sheet, const std::vector<std::string_view>& texts, size_t first, size_t last,
              std::string& out) {
  size_t most = 0;
  for (size_t r = first; r < last; ++r) {
    most += sheet.column_count + 1;  // TABs and the line end
    for (size_t c = 0; c < sheet.RowWidth(r); ++c) {
      const XlsCell cell = sheet.Cell(r, c);
      if (cell.type == XlsCellType::Text) {
        most += texts[cell.text_number].size();
      } else if (cell.type != XlsCellType::Empty) {
        most += kMostValueBytes;
      }
    }
  }
  out.reserve(most);
  for (size_t r = first; r < last; ++r) {
    const size_t width = sheet.RowWidth(r);
    for (size_t c = 0; c < sheet.column_count; ++c) {
      if (c > 0) out += '\t';
      if (c >= width) continue;
      const XlsCell cell = sheet.Cell(r, c);
      if (cell.type == XlsCellType::Text) {
        out.append(texts[cell.text_number]);
      } else if (cell.type != XlsCellType::Empty) {
        AppendShown(out, XlsCellToText(cell));
      }
    }
    out += '\n';
  }
}

// Writes one sheet: its texts are converted once each, however many cells
// show them, and a big sheet is converted and formatted in parts side by side.
void DumpSheet(const XlsSheet& sheet) {
  const uint32_t count = static_cast<uint32_t>(sheet.TextCount());
  const unsigned text_parts = Parts(count);
  std::vector<ShownTexts> shown(text_parts);
  auto text_part = [&](unsigned k) { return static_cast<uint32_t>(uint64_t{count} * k / text_parts); };
  RunParts(text_parts, [&](unsigned k) { ShowTexts(sheet, text_part(k), text_part(k + 1), shown[k]); });
  std::vector<std::string_view> texts(count);
  for (unsigned k = 0; k < text_parts; ++k) {
    const std::string_view bytes = shown[k].bytes;
    size_t begin = 0;
    for (uint32_t i = 0; i < shown[k].ends.size(); ++i) {
      texts[text_part(k) + i] = bytes.substr(begin, shown[k].ends[i] - begin);
      begin = shown[k].ends[i];
    }
  }

  const std::string head = "sheet " + GbkToUtf8(sheet.name) + "\n";
  std::fwrite(head.data(), 1, head.size(), stdout);
  // Rows go out in rounds of about 64 Ki cells, each formatted in parts side
  // by side into buffers that keep their room from round to round: the
  // memory written is a few megabytes, touched once, however big the sheet.
  const size_t columns = std::max<size_t>(1, sheet.column_count);
  const size_t round = std::max<size_t>(1, (size_t{1} << 16) / columns);
  std::vector<std::string> out(Parts(round * columns));
  for (size_t start = 0; start < sheet.row_count; start += round) {
    const size_t rows = std::min(round, sheet.row_count - start);
    const unsigned parts = std::min<unsigned>(Parts(rows * columns), static_cast<unsigned>(out.size()));
    auto part = [&](unsigned k) { return start + rows * k / parts; };
    std::vector<std::thread> threads;
    auto format = [&](unsigned k) {
      out[k].clear();
      ShowRows(sheet, texts, part(k), part(k + 1), out[k]);
    };
    for (unsigned k = 1; k < parts; ++k) threads.emplace_back(format, k);
    format(0);
    std::fwrite(out[0].data(), 1, out[0].size(), stdout);
    for (unsigned k = 1; k < parts; ++k) {
      threads[k - 1].join();
      std::fwrite(out[k].data(), 1, out[k].size(), stdout);
    }
  }
}

int Dump(const char* file) {
  // The file is read once; each sheet is read from it in turn.
  XlsWorkbook book = XlsWorkbook::Open(file);
  if (!book.ok()) {
    std::fprintf(stderr, "xls-tool: %s\n", book.message().c_str());
    return 1;
  }
  XlsSheet sheet;
  for (size_t s = 0; s < book.SheetNames().size(); ++s) {
    if (book.ReadSheet(s, sheet) != XlsReadError::kNone) {
      std::fprintf(stderr, "xls-tool: %s\n", book.message().c_str());
      return 1;
    }
    DumpSheet(sheet);
  }
  // Ending here spares freeing the sheet: the system takes the memory back at once.
  std::fflush(stdout);
  std::_Exit(std::ferror(stdout) ? 1 : 0);
}

std::string ReadStandardInput() {
  std::string input;
  // A file on standard input is read into room made for all of it at once.
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    input.reserve(static_cast<size_t>(info.st_size));
  }
  char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) input.append(buffer, got);
  return input;
}

int Write(const char* out, const char* sheet_name) {
  const std::string input = ReadStandardInput();
  const std::string_view all(input);
  // The cells are views: into the input for ASCII texts, which GBK keeps as
  // they are, and into these for converted ones. Texts that repeat (a
  // company, a state) are converted once; one that repeats the cell above it
  // is not even looked up.
  std::unordered_map<std::string_view, std::string> converted;
  std::deque<std::string> unescaped;
  size_t lines = 1, tabs = 0;
  for (const char c : all) {
    lines += c == '\n';
    tabs += c == '\t';
  }
  converted.reserve(lines * 4);
  XlsSheetView sheet(Utf8ToGbk(sheet_name));
  sheet.Reserve(lines, lines + tabs);
  auto to_gbk = [&](std::string_view cell) -> std::string_view {
    if (cell.find('\\') != std::string_view::npos) return unescaped.emplace_back(Utf8ToGbk(Unescape(std::string(cell))));
    if (IsAscii(cell)) return cell;
    auto [found, added] = converted.try_emplace(cell);
    if (added) found->second = Utf8ToGbk(cell);
    return found->second;
  };
  struct Above {
    std::string_view utf8, gbk;
  };
  std::vector<Above> above;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool escapes = line.find('\\') != std::string_view::npos;
    size_t from = 0;
    for (size_t column = 0;; ++column) {
      const size_t tab = line.find('\t', from);
      const std::string_view cell = line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
      if (column == above.size()) above.emplace_back();
      Above& last = above[column];
      if (escapes || cell != last.utf8) last = {cell, to_gbk(cell)};
      sheet.AddCell(last.gbk);
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    sheet.EndRow();
    start = end + 1;
  }
  std::vector<XlsSheetView> sheets;
  sheets.push_back(std::move(sheet));
  XlsWriteResult result = WriteXlsWorkbookFromViews(out, sheets);
  if (!result.ok()) {
    std::fprintf(stderr, "xls-tool: %s\n", result.message.c_str());
    return 1;
  }
  // As in Dump: the cells need no freeing one by one before the process ends.
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "dump" && argc == 3) return Dump(argv[2]);
  if (command == "write" && argc == 4) return Write(argv[2], argv[3]);
  std::fprintf(stderr, "usage: xls-tool dump FILE\n       xls-tool write OUT SHEET < TSV\n");
  return 2;
}
