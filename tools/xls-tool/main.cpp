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
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/gbk.h"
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
  if (text.find_first_of("\t\n\r\\") == std::string_view::npos) {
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

int Dump(const char* file) {
  // One run of the reader per sheet: the first also names every sheet.
  std::unordered_map<std::string, std::string> utf8;  // texts that repeat are converted once
  std::string out;
  for (size_t s = 0;; ++s) {
    XlsSheetResult read = ReadXlsSheetAt(file, s);
    if (!read.ok()) {
      if (s > 0 || read.error != XlsReadError::kNoSuchSheet || !read.sheet_names.empty()) {
        std::fprintf(stderr, "xls-tool: %s\n", read.message.c_str());
        return 1;
      }
      return 0;  // a workbook without sheets
    }
    const XlsSheet& sheet = read.sheet;
    out = "sheet " + GbkToUtf8(sheet.name) + "\n";
    for (size_t r = 0; r < sheet.row_count; ++r) {
      for (size_t c = 0; c < sheet.column_count; ++c) {
        if (c > 0) out += '\t';
        const XlsCell& cell = sheet.Cell(r, c);
        std::string owned;
        const std::string& gbk = cell.type == XlsCellType::Text ? cell.text : (owned = XlsCellToText(cell));
        if (IsAscii(gbk)) {
          AppendEscaped(out, gbk);
          continue;
        }
        auto [found, added] = utf8.try_emplace(gbk);
        if (added) found->second = GbkToUtf8(gbk);
        AppendEscaped(out, found->second);
      }
      out += '\n';
      if (out.size() >= (1 << 20)) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
      }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (s + 1 >= read.sheet_names.size()) {
      // Ending here spares freeing a million cells one by one: the system
      // takes the memory back at once.
      std::fflush(stdout);
      std::_Exit(std::ferror(stdout) ? 1 : 0);
    }
  }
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
