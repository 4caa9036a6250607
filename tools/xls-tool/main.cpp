// xls-tool: looks into and writes Excel 97-2003 workbooks from the command line.
//   xls-tool dump FILE           every sheet: a line "sheet NAME", then one line per
//                                row, its cells as texts joined by TAB
//   xls-tool write OUT SHEET     one sheet named SHEET from TSV on standard input
// Texts are UTF-8. Within a cell, TAB, LF, CR and backslash are written \t, \n,
// \r and \\ (dump) and read back the same way (write), so a dump can be written again.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/gbk.h"
#include "foundation/process_memory.h"
#include "records/xls_reader.h"
#include "records/xls_writer.h"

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

// Writes one sheet: its texts are converted once each, however many cells
// show them, and the rows go out in big writes.
void DumpSheet(const XlsSheet& sheet) {
  std::string shown;  // every text of the sheet as the dump shows it
  std::vector<size_t> ends;
  ends.reserve(sheet.TextCount());
  size_t gbk_bytes = 0;
  for (uint32_t n = 0; n < sheet.TextCount(); ++n) gbk_bytes += sheet.Text(n).size();
  shown.reserve(gbk_bytes * 3 / 2);  // GBK characters take at most half as much again in UTF-8
  AdviseHugePages(shown.data(), shown.capacity());
  for (uint32_t n = 0; n < sheet.TextCount(); ++n) {
    AppendShown(shown, sheet.Text(n));
    ends.push_back(shown.size());
  }
  std::string out = "sheet " + GbkToUtf8(sheet.name) + "\n";
  for (size_t r = 0; r < sheet.row_count; ++r) {
    for (size_t c = 0; c < sheet.column_count; ++c) {
      if (c > 0) out += '\t';
      const XlsCell cell = sheet.Cell(r, c);
      if (cell.type == XlsCellType::Text) {
        const size_t begin = cell.text_number == 0 ? 0 : ends[cell.text_number - 1];
        out.append(shown, begin, ends[cell.text_number] - begin);
      } else if (cell.type != XlsCellType::Empty) {
        AppendShown(out, XlsCellToText(cell));
      }
    }
    out += '\n';
    if (out.size() >= (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

int Dump(const char* file) {
  // One run of the reader per sheet: the first also names every sheet.
  for (size_t s = 0;; ++s) {
    XlsSheetResult read = ReadXlsSheetAt(file, s);
    if (!read.ok()) {
      if (s > 0 || read.error != XlsReadError::kNoSuchSheet || !read.sheet_names.empty()) {
        std::fprintf(stderr, "xls-tool: %s\n", read.message.c_str());
        return 1;
      }
      return 0;  // a workbook without sheets
    }
    DumpSheet(read.sheet);
    if (s + 1 >= read.sheet_names.size()) {
      // Ending here spares freeing the sheet: the system takes the memory
      // back at once.
      std::fflush(stdout);
      std::_Exit(std::ferror(stdout) ? 1 : 0);
    }
  }
}

std::string ReadStandardInput() {
  std::string input;
  char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) input.append(buffer, got);
  return input;
}

int Write(const char* out, const char* sheet_name) {
  const std::string input = ReadStandardInput();
  XlsSheetData sheet;
  sheet.name = Utf8ToGbk(sheet_name);
  sheet.rows.reserve(static_cast<size_t>(std::count(input.begin(), input.end(), '\n')) + 1);
  const std::string_view all(input);
  // Texts that repeat down a column (a company, a state) are converted once.
  std::unordered_map<std::string_view, std::string> converted;
  converted.reserve(sheet.rows.capacity() * 4);
  auto to_gbk = [&converted](std::string_view cell) -> std::string {
    if (cell.find('\\') != std::string_view::npos) return Utf8ToGbk(Unescape(std::string(cell)));
    bool ascii = true;
    for (char c : cell) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(cell);
    auto [found, added] = converted.try_emplace(cell);
    if (added) found->second = Utf8ToGbk(cell);
    return found->second;
  };
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> cells;
    size_t from = 0;
    for (;;) {
      const size_t tab = line.find('\t', from);
      const std::string_view cell = line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
      cells.push_back(to_gbk(cell));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    sheet.rows.push_back(std::move(cells));
    start = end + 1;
  }
  std::vector<XlsSheetData> sheets;
  sheets.push_back(std::move(sheet));
  XlsWriteResult result = WriteXlsWorkbook(out, sheets);
  if (!result.ok()) {
    std::fprintf(stderr, "xls-tool: %s\n", result.message.c_str());
    return 1;
  }
  // As in Dump: the rows need no freeing one by one before the process ends.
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
