#include "records/list_export.h"

#include <algorithm>
#include <cstdio>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "foundation/gbk_literal.h"
#include "records/byte_writer.h"
#include "records/write_behind.h"

namespace zentrova {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr size_t kHtmlCellLimit = 259;

// The HTML file's fixed lines before the table rows (D between the first two
// parts of line 3) and after them, CR LF included.
constexpr std::string_view kHeadBeforeDate = "<html>  \r\n<head>  \r\n<title>";
constexpr GbkText kHeadAfterDate = GbkTextOf<
    "查询记录 By_Ostrel QQVantrel</title> \r\n"
    "\r\n"
    "  <style type=\"text/css\">\r\n"
    "td {\r\n"
    "    width: 1px;\r\n"
    "    white-space: nowrap; /* 自适应宽度*/\r\n"
    "    word-break:  keep-all; /* 避免长单词截断，保持全部 */\r\n"
    "}\r\n"
    "th {\r\n"
    "    width: 1px;\r\n"
    "    white-space: nowrap; /* 自适应宽度*/\r\n"
    "    word-break:  keep-all; /* 避免长单词截断，保持全部 */\r\n"
    "}\r\n"
    "\r\n"
    "\r\n"
    "</style>\r\n"
    "       </head>  \r\n"
    "  \r\n"
    "       <body>  \r\n"
    "  <table border=\"1\">\r\n">;
constexpr std::string_view kTail =
    "             </table>\r\n"
    "\r\n"
    "       </body>  \r\n"
    "  \r\n"
    "</html>  \r\n"
    "\r\n";

// Hours, minutes and seconds, each two digits, followed by 时, 分 and 秒.
std::string ChineseClock(const DateTime& now) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d%s%02d%s%02d%s", now.hour, "时"_gbk.c_str(), now.minute, "分"_gbk.c_str(),
                now.second, "秒"_gbk.c_str());
  return text;
}

constexpr GbkText kRecordsWord = GbkTextOf<"查询记录">;

// The bytes of a title or cell that the HTML file keeps: its first 259
// bytes, cut at a character start.
std::string_view HtmlKeptText(std::string_view text) {
  if (text.size() <= kHtmlCellLimit) return text;
  size_t end = 0;
  while (end < text.size()) {
    const size_t next = end + GbkCharLength(text, end);
    if (next > kHtmlCellLimit) break;
    end = next;
  }
  return text.substr(0, end);
}

constexpr size_t kLongestEntity = 5;  // "&amp;"

// Puts a title or cell as the HTML file writes it. The cut comes first and
// falls at a character start; the escaping after it can then never split an
// entity. `out` has room for kLongestEntity bytes per kept byte.
// Where the next "&", "<" or ">" stands in `text` from `from` on (npos when
// none does): most cells hold none, so sixteen bytes are looked at a step.
size_t FindMarkup(std::string_view text, size_t from) {
  const char* data = text.data();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, amp), _mm_cmpeq_epi8(bytes, lt)),
                                      _mm_cmpeq_epi8(bytes, gt));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < text.size(); ++i) {
    const char c = data[i];
    if (c == '&' || c == '<' || c == '>') return i;
  }
  return std::string_view::npos;
}

void PutHtmlText(ByteWriter& out, std::string_view text) {
  text = HtmlKeptText(text);
  size_t plainFrom = 0;
  for (size_t i = FindMarkup(text, 0); i != std::string_view::npos; i = FindMarkup(text, plainFrom)) {
    const char c = text[i];
    out.Put(text.substr(plainFrom, i - plainFrom));
    out.Put(c == '&' ? std::string_view("&amp;") : c == '<' ? std::string_view("&lt;") : std::string_view("&gt;"));
    plainFrom = i + 1;
  }
  out.Put(text.substr(plainFrom));
}

// One line of the table: `open`, the text, `close` (CR LF included).
void PutCellLine(ByteWriter& out, std::string_view open, std::string_view text, std::string_view close) {
  out.Reserve(open.size() + kLongestEntity * std::min(text.size(), kHtmlCellLimit) + close.size());
  out.Put(open);
  PutHtmlText(out, text);
  out.Put(close);
}

constexpr std::string_view kRowOpen = "  <tr>\r\n";
constexpr std::string_view kRowClose = "  </tr>\r\n";

}  // namespace

namespace {

size_t TextRowBytes(const PackedRow& row, std::string_view separator) {
  return row.TextBytes() + row.size() * separator.size() + kCrLf.size();
}

void PutTextRows(ByteWriter& writer, const std::vector<PackedRow>& rows, std::string_view separator) {
  const bool oneByte = separator.size() == 1;  // the result list's "%": a store, not a copy
  for (const PackedRow& row : rows) {
    writer.Reserve(TextRowBytes(row, separator));
    for (std::string_view cell : row) {
      writer.Put(cell);
      if (oneByte) {
        writer.Put(separator[0]);
      } else {
        writer.Put(separator);
      }
    }
    writer.Put(kCrLf);
  }
}

}  // namespace

std::string ListAsText(const TextTable& list, std::string_view separator) {
  const std::vector<PackedRow> rows = list.RowSnapshot();
  size_t size = 0;
  for (const PackedRow& row : rows) size += TextRowBytes(row, separator);
  std::string out;
  ByteWriter writer(out, size);
  PutTextRows(writer, rows, separator);
  writer.Finish();
  return out;
}

bool WriteRowsAsText(const std::vector<PackedRow>& rows, std::string_view separator,
                     const std::filesystem::path& path, std::string* error) {
  return WriteFileAsBuilt(path, WriteDurability::kSynced,
                          [&](ByteWriter& writer) { PutTextRows(writer, rows, separator); }, error);
}

std::string HtmlCellText(std::string_view text) {
  std::string out;
  ByteWriter writer(out, kLongestEntity * std::min(text.size(), kHtmlCellLimit));
  PutHtmlText(writer, text);
  writer.Finish();
  return out;
}

namespace {

constexpr std::string_view kCellOpen = "    <td>";
constexpr std::string_view kCellClose = "</td>\r\n";

// The bytes of the HTML file without entities (a line that needs more makes its own room).
size_t HtmlBytes(const TextTable& list, const std::vector<std::string>& titles, std::string_view titleDate) {
  size_t size = kHeadBeforeDate.size() + titleDate.size() + kHeadAfterDate.size() + kTail.size();
  size += kRowOpen.size() + kRowClose.size();
  for (const std::string& title : titles) size += 20 + std::min(title.size(), kHtmlCellLimit);
  list.VisitRows([&](TextTable::RowId, const TextTable::RowView& row) {
    size += kRowOpen.size() + kRowClose.size() + row.size() * (kCellOpen.size() + kCellClose.size());
    for (std::string_view cell : row) size += std::min(cell.size(), kHtmlCellLimit);
  });
  return size;
}

void PutHtml(ByteWriter& writer, const TextTable& list, const std::vector<std::string>& titles,
             std::string_view titleDate, bool header) {
  writer.Reserve(kHeadBeforeDate.size() + titleDate.size() + kHeadAfterDate.size());
  writer.Put(kHeadBeforeDate);
  writer.Put(titleDate);
  writer.Put(kHeadAfterDate);
  if (header && !titles.empty()) {
    writer.Reserve(kRowOpen.size());
    writer.Put(kRowOpen);
    for (const std::string& title : titles) PutCellLine(writer, "    <th>", title, "</th>\r\n");
    writer.Reserve(kRowClose.size());
    writer.Put(kRowClose);
  }
  list.VisitRows([&](TextTable::RowId, const TextTable::RowView& row) {
    writer.Reserve(kRowOpen.size());
    writer.Put(kRowOpen);
    for (std::string_view cell : row) PutCellLine(writer, kCellOpen, cell, kCellClose);
    writer.Reserve(kRowClose.size());
    writer.Put(kRowClose);
  });
  writer.Reserve(kTail.size());
  writer.Put(kTail);
}

}  // namespace

std::optional<std::string> ListAsHtml(const TextTable& list, std::string_view titleDate, bool header) {
  const std::vector<std::string> titles = list.ColumnTitles();
  if (titles.empty() && list.RowCount() == 0) return std::nullopt;
  std::string out;
  ByteWriter writer(out, HtmlBytes(list, titles, titleDate));
  PutHtml(writer, list, titles, titleDate, header);
  writer.Finish();
  return out;
}

std::string TextExportDefaultName(const DateTime& now) {
  return FormatDateIso(now) + " " + ChineseClock(now) + std::string(kRecordsWord);
}

std::string HtmlExportDefaultName(const DateTime& now) { return HtmlTitleDate(now) + std::string(kRecordsWord); }

std::string HtmlTitleDate(const DateTime& now) { return FormatDateChinese(now) + ChineseClock(now); }

bool WriteListViewAsHtml(const TextTable& list, const std::filesystem::path& path, bool header,
                         const Clock& clock, std::string* error) {
  const std::vector<std::string> titles = list.ColumnTitles();
  if (titles.empty() && list.RowCount() == 0) {
    if (error) *error = "the list has neither columns nor rows";
    return false;
  }
  const std::string titleDate = HtmlTitleDate(clock.Now());
  return WriteFileAsBuilt(path, WriteDurability::kSynced,
                          [&](ByteWriter& writer) { PutHtml(writer, list, titles, titleDate, header); }, error);
}

}  // namespace zentrova
