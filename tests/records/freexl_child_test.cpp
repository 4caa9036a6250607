// The parent's half of the reader child's report, fed bytes written here: a
// whole report arrives intact; a cut one, a malformed one and one that breaks
// a bound are refused, never read past or allocated for.
#include "records/freexl_child.h"

#include <freexl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "records/freexl_child_protocol.h"

namespace zentrova::freexl_child {
namespace {

using namespace protocol;

// Builds report bytes as the child writes them.
class Bytes {
 public:
  template <typename T>
  Bytes& Put(T value) {
    // The value's own bytes are appended in host byte order, which is the order a child on the
    // same machine writes.
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Bytes& Raw(std::string_view raw) {
    bytes_.append(raw);
    return *this;
  }
  // A name is written as its 32-bit length followed by its bytes, with no terminator.
  Bytes& Name(std::string_view name) { return Put<uint32_t>(static_cast<uint32_t>(name.size())).Raw(name); }
  Bytes& Frame(uint8_t tag, std::string_view payload) {
    // Each frame is one tag byte, then a 32-bit payload length, then the payload itself.
    return Put(tag).Put<uint32_t>(static_cast<uint32_t>(payload.size())).Raw(payload);
  }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

// A texts payload is the count, then every length, then all the text bytes joined together. For
// example, {"ab", ""} gives 2, 2, 0 and then "ab", which is 14 bytes.
std::string TextsPayload(const std::vector<std::string>& texts) {
  Bytes b;
  b.Put<uint32_t>(static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts) b.Put<uint32_t>(static_cast<uint32_t>(text.size()));
  for (const std::string& text : texts) b.Raw(text);
  return b.str();
}

std::string CellsPayload(const std::vector<WireCell>& cells) {
  // The WireCell structs are copied byte for byte, padding included, so the wire layout is exactly
  // the struct's layout.
  return std::string(reinterpret_cast<const char*>(cells.data()), cells.size() * sizeof(WireCell));
}

WireCell IntCell(uint32_t row, uint16_t column, int32_t value) {
  // The int32 is stored as its unsigned 32-bit pattern, so -7 goes into value as 4294967289.
  return {row, column, FREEXL_CELL_INT, 0, static_cast<uint32_t>(value)};
}
WireCell DoubleCell(uint32_t row, uint16_t column, double value) {
  WireCell cell{row, column, FREEXL_CELL_DOUBLE, 0, 0};
  // The double's eight bytes are copied into value, so value has to hold at least eight bytes.
  std::memcpy(&cell.value, &value, sizeof value);
  return cell;
}
// For the text kinds, value is the number of a text counted across every texts frame sent so far.
WireCell TextCell(uint32_t row, uint16_t column, uint8_t type, uint32_t text) { return {row, column, type, 0, text}; }

// The report up to the chosen sheet's frames: two sheets, the first chosen,
// with `rows` x `columns` used.
Bytes Head(uint32_t rows = 3, uint16_t columns = 4) {
  Bytes b;
  // The fields come in this order: magic, open result, a zero byte, a second result, a sheet count
  // of 2 and the two names. Then a byte of 1, the chosen index 0, and the rows and columns of the
  // used range.
  b.Raw(std::string_view(kMagic, sizeof kMagic)).Put<int32_t>(FREEXL_OK);
  b.Put<uint8_t>(0).Put<int32_t>(FREEXL_OK).Put<uint32_t>(2).Name("Sheet1").Name("\xE8\xBF\x90\xE5\x8D\x95");
  b.Put<uint8_t>(1).Put<uint32_t>(0).Put<uint32_t>(rows).Put<uint16_t>(columns);
  return b;
}

// Ends the sheet with `rc` and the report.
std::string Tail(Bytes b, int32_t rc = FREEXL_OK) {
  Bytes rc_bytes;
  // The end frame's payload is exactly the 4-byte result. The bad_end case below sends 5 bytes
  // instead.
  rc_bytes.Put(rc);
  return b.Frame(kEndFrame, rc_bytes.str()).Put<uint8_t>(kEndTag).str();
}

// One sheet with every kind of cell, its texts in two frames.
std::string WholeReport() {
  Bytes b = Head();
  // Text numbers continue across frames. The date cell in the second frame names text 3, the first
  // text of that frame, and cell (2,3) names text 0 again.
  b.Frame(kTextsFrame, TextsPayload({"\xE5\xBF\xAB\xE9\x80\x92", "", "2016-08-06 09:05:07"}));
  b.Frame(kCellsFrame, CellsPayload({TextCell(0, 0, FREEXL_CELL_SST_TEXT, 0), TextCell(0, 1, FREEXL_CELL_TEXT, 1),
                                     IntCell(0, 3, -7), DoubleCell(1, 0, 12.5),
                                     TextCell(1, 1, FREEXL_CELL_DATETIME, 2)}));
  b.Frame(kTextsFrame, TextsPayload({"2016-08-06", "09:05:07"}));
  b.Frame(kCellsFrame, CellsPayload({TextCell(1, 2, FREEXL_CELL_DATE, 3), TextCell(2, 0, FREEXL_CELL_TIME, 4),
                                     TextCell(2, 3, FREEXL_CELL_SST_TEXT, 0)}));
  return Tail(b);
}

// Keeps what it is handed.
class Recorder : public Sink {
 public:
  void UsedRange(uint32_t rows, uint16_t columns) override { range = {rows, columns}; }
  void Texts(const std::vector<std::string_view>& given) override {
    // The views are copied into strings the recorder owns, so they stay readable after the call
    // returns.
    for (std::string_view text : given) texts.emplace_back(text);
  }
  void Cells(const Cell* given, size_t count) override { cells.insert(cells.end(), given, given + count); }
  std::pair<uint32_t, uint16_t> range{0, 0};
  std::vector<std::string> texts;
  std::vector<Cell> cells;
};

struct Read {
  bool parsed = false;
  bool stalled = false;
  Report report;
  Recorder sink;
  // This stays empty unless ReadReport calls the chooser.
  std::optional<std::vector<std::string>> names_chosen_from;
};

// Reads `bytes` as a report arriving on a socket, written from another thread
// (a report can be larger than the socket holds); the choice goes back on it.
Read ReadBytes(const std::string& bytes, int stall_seconds = 5) {
  Read read;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return read;
  // A second thread does the writing, because a report larger than the socket buffer would block a
  // writer running on the reading thread.
  std::thread writer([&] {
    size_t done = 0;
    while (done < bytes.size()) {
      // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
      ssize_t n = send(fds[1], bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Shutting down the write side gives the reader end-of-file after the last byte, so a cut
    // report ends at once instead of stalling.
    shutdown(fds[1], SHUT_WR);
  });
  read.parsed = ReadReport(
      fds[0],
      [&read](const std::vector<std::string>& names) {
        read.names_chosen_from = names;
        return std::optional<unsigned>(0);
      },
      read.sink, stall_seconds, read.report, read.stalled);
  shutdown(fds[0], SHUT_RDWR);  // a writer still sending after a refusal stops
  writer.join();
  // fds[1] is closed only after the join, because the writer thread uses it until then.
  close(fds[0]);
  close(fds[1]);
  return read;
}

bool SameCell(const Cell& a, const Cell& b) {
  return a.row == b.row && a.column == b.column && a.type == b.type && a.value == b.value;
}

TEST(ReaderChildReport, ArrivesWholeWithEveryKindOfCell) {
  const Read read = ReadBytes(WholeReport());
  ASSERT_TRUE(read.parsed);
  EXPECT_FALSE(read.stalled);
  EXPECT_EQ(read.report.open_rc, FREEXL_OK);
  EXPECT_FALSE(read.report.obfuscated);
  const std::vector<std::string> names = {"Sheet1", "\xE8\xBF\x90\xE5\x8D\x95"};
  EXPECT_EQ(read.report.sheet_names, names);
  ASSERT_TRUE(read.names_chosen_from.has_value());
  EXPECT_EQ(*read.names_chosen_from, names);
  EXPECT_EQ(read.report.sheet, std::optional<unsigned>(0));
  EXPECT_EQ(read.report.rows, 3u);
  EXPECT_EQ(read.report.columns, 4u);
  EXPECT_EQ(read.report.sheet_rc, FREEXL_OK);
  EXPECT_EQ(read.sink.range, (std::pair<uint32_t, uint16_t>(3, 4)));
  EXPECT_EQ(read.sink.texts, (std::vector<std::string>{"\xE5\xBF\xAB\xE9\x80\x92", "", "2016-08-06 09:05:07",
                                                        "2016-08-06", "09:05:07"}));
  // Five cells come from the first frame and three from the second. cells[7] is (2,3).
  ASSERT_EQ(read.sink.cells.size(), 8u);
  EXPECT_EQ(IntValue(read.sink.cells[2]), -7);
  EXPECT_EQ(DoubleValue(read.sink.cells[3]), 12.5);
  EXPECT_EQ(TextNumber(read.sink.cells[7]), 0u);  // a shared text named again by its number
  EXPECT_EQ(read.sink.cells[7].type, FREEXL_CELL_SST_TEXT);
  EXPECT_TRUE(SameCell(read.sink.cells[6], TextCell(2, 0, FREEXL_CELL_TIME, 4)));
}

TEST(ReaderChildReport, ACutReportIsNoticedWhereverItIsCut) {
  const std::string whole = WholeReport();
  // Every proper prefix, down to zero bytes, has to be refused. None may stall, because
  // end-of-file arrives right after the last byte.
  for (size_t length = 0; length < whole.size(); ++length) {
    const Read read = ReadBytes(whole.substr(0, length));
    EXPECT_FALSE(read.parsed) << length;
    EXPECT_FALSE(read.stalled) << length;
  }
}

TEST(ReaderChildReport, ReportsThatBreakTheirOwnCountsOrBoundsAreRefused) {
  // Each case is a valid sheet except for the bytes its lambda writes between Head and Tail.
  auto sheet = [](const std::function<void(Bytes&)>& frames, uint32_t rows = 3, uint16_t columns = 4) {
    Bytes b = Head(rows, columns);
    frames(b);
    return Tail(b);
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong magic", "ZXL0" + WholeReport().substr(4)},
      {"bytes after the end", WholeReport() + "E"},
      {"more sheets than FreeXL counts",
       Bytes().Raw(std::string_view(kMagic, 4)).Put<int32_t>(0).Put<uint8_t>(0).Put<int32_t>(0)
           .Put<uint32_t>(kMaxSheets + 1).str()},
      {"a sheet name longer than any",
       Bytes().Raw(std::string_view(kMagic, 4)).Put<int32_t>(0).Put<uint8_t>(0).Put<int32_t>(0).Put<uint32_t>(1)
           .Put<uint32_t>(kMaxNameBytes + 1).Raw(std::string(kMaxNameBytes + 1, 'a')).str()},
      {"a frame larger than any",
       sheet([](Bytes& b) { b.Put<uint8_t>(kTextsFrame).Put<uint32_t>(kMaxFrameBytes + 1); })},
      {"a frame claiming 4 GiB", sheet([](Bytes& b) { b.Put<uint8_t>(kCellsFrame).Put<uint32_t>(0xFFFFFFFF); })},
      {"an unknown frame", sheet([](Bytes& b) { b.Frame('X', ""); })},
      {"texts counting more lengths than the frame holds",
       sheet([](Bytes& b) { b.Frame(kTextsFrame, Bytes().Put<uint32_t>(1000).Put<uint32_t>(1).Raw("a").str()); })},
      {"a text count of 2^32 - 1",
       sheet([](Bytes& b) { b.Frame(kTextsFrame, Bytes().Put<uint32_t>(0xFFFFFFFF).str()); })},
      {"text lengths beyond the frame",
       sheet([](Bytes& b) { b.Frame(kTextsFrame, Bytes().Put<uint32_t>(1).Put<uint32_t>(50).Raw("abc").str()); })},
      {"text bytes left over",
       sheet([](Bytes& b) { b.Frame(kTextsFrame, Bytes().Put<uint32_t>(1).Put<uint32_t>(1).Raw("abc").str()); })},
      {"an empty texts frame", sheet([](Bytes& b) { b.Frame(kTextsFrame, ""); })},
      {"more texts than the range has cells",
       sheet([](Bytes& b) { b.Frame(kTextsFrame, TextsPayload({"a", "b", "c"})); }, 1, 2)},
      {"a cell record cut short",
       sheet([](Bytes& b) { b.Frame(kCellsFrame, CellsPayload({IntCell(0, 0, 1)}).substr(0, 15)); })},
      {"a cell below the used range", sheet([](Bytes& b) { b.Frame(kCellsFrame, CellsPayload({IntCell(3, 0, 1)})); })},
      {"a cell right of the used range",
       sheet([](Bytes& b) { b.Frame(kCellsFrame, CellsPayload({IntCell(0, 4, 1)})); })},
      {"cells out of order",
       sheet([](Bytes& b) { b.Frame(kCellsFrame, CellsPayload({IntCell(1, 0, 1), IntCell(0, 3, 1)})); })},
      {"a cell twice", sheet([](Bytes& b) { b.Frame(kCellsFrame, CellsPayload({IntCell(1, 1, 1), IntCell(1, 1, 2)})); })},
      {"cells out of order across frames",
       sheet([](Bytes& b) {
         // Moving from (2,2) back to (2,1) in a later frame checks that cell order is enforced
         // across frames, not only within one frame.
         b.Frame(kCellsFrame, CellsPayload({IntCell(2, 2, 1)}));
         b.Frame(kCellsFrame, CellsPayload({IntCell(2, 1, 1)}));
       })},
      {"a cell naming a text not sent",
       sheet([](Bytes& b) {
         // The only text sent is number 0, so number 1 names nothing.
         b.Frame(kTextsFrame, TextsPayload({"a"}));
         b.Frame(kCellsFrame, CellsPayload({TextCell(0, 0, FREEXL_CELL_SST_TEXT, 1)}));
       })},
      {"a date naming a text before any came",
       sheet([](Bytes& b) { b.Frame(kCellsFrame, CellsPayload({TextCell(0, 0, FREEXL_CELL_DATE, 0)})); })},
      {"an empty cell sent", sheet([](Bytes& b) { b.Frame(kCellsFrame, CellsPayload({TextCell(0, 0, FREEXL_CELL_NULL, 0)})); })},
      {"a kind of cell FreeXL has not",
       sheet([](Bytes& b) { b.Frame(kCellsFrame, CellsPayload({TextCell(0, 0, 200, 0)})); })},
  };
  for (const auto& c : cases) {
    const Read read = ReadBytes(c.bytes);
    // Each bad case has to fail quickly, never by running out the five-second stall.
    EXPECT_FALSE(read.parsed) << c.what;
    EXPECT_FALSE(read.stalled) << c.what;
  }
  // The end frame with a size other than its result's.
  Bytes bad_end = Head();
  // The end frame here carries 5 bytes where its 4-byte result should be.
  bad_end.Frame(kEndFrame, "12345").Put<uint8_t>(kEndTag);
  EXPECT_FALSE(ReadBytes(bad_end.str()).parsed);
}

TEST(ReaderChildReport, ARangeLargerThanTheFormatsIsReadButHandsNothingOver) {
  // Such a range is a forged size (the reader refuses the sheet by its size);
  // whatever cells come with it are not built on.
  Bytes b = Head(70000, 4);
  b.Frame(kTextsFrame, TextsPayload({"a"}));
  b.Frame(kCellsFrame, CellsPayload({TextCell(0, 0, FREEXL_CELL_SST_TEXT, 0), IntCell(69999, 3, 1)}));
  const Read read = ReadBytes(Tail(b));
  ASSERT_TRUE(read.parsed);
  EXPECT_EQ(read.report.rows, 70000u);
  EXPECT_EQ(read.sink.range, (std::pair<uint32_t, uint16_t>(0, 0)));
  EXPECT_TRUE(read.sink.texts.empty());
  EXPECT_TRUE(read.sink.cells.empty());
}

TEST(ReaderChildReport, ManyFramesArriveInOrder) {
  // More than the socket holds at once, in frames of the largest size.
  const uint32_t rows = 60000;
  const uint16_t columns = 3;
  Bytes b = Head(rows, columns);
  std::vector<WireCell> cells;
  std::vector<std::string> texts;
  uint32_t sent_texts = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    texts.push_back("row " + std::to_string(r));
    // Each text's number is the count of texts sent in earlier frames plus its index within this
    // frame.
    cells.push_back(TextCell(r, 0, FREEXL_CELL_SST_TEXT, sent_texts + static_cast<uint32_t>(texts.size()) - 1));
    cells.push_back(IntCell(r, 1, static_cast<int32_t>(r)));
    cells.push_back(DoubleCell(r, 2, r + 0.5));
    // The frames are sent when the next row's three cells would push the cells frame past
    // kMaxFrameBytes, and also at the last row.
    if (cells.size() * sizeof(WireCell) + 3 * sizeof(WireCell) > kMaxFrameBytes || r + 1 == rows) {
      b.Frame(kTextsFrame, TextsPayload(texts));
      b.Frame(kCellsFrame, CellsPayload(cells));
      sent_texts += static_cast<uint32_t>(texts.size());
      texts.clear();
      cells.clear();
    }
  }
  const Read read = ReadBytes(Tail(b));
  ASSERT_TRUE(read.parsed);
  ASSERT_EQ(read.sink.texts.size(), rows);
  ASSERT_EQ(read.sink.cells.size(), size_t{rows} * columns);
  // Every 997th row is checked, which covers rows in many different frames.
  for (uint32_t r = 0; r < rows; r += 997) {
    EXPECT_EQ(read.sink.texts[TextNumber(read.sink.cells[3 * r])], "row " + std::to_string(r));
    EXPECT_EQ(IntValue(read.sink.cells[3 * r + 1]), static_cast<int32_t>(r));
    EXPECT_EQ(DoubleValue(read.sink.cells[3 * r + 2]), r + 0.5);
  }
}

TEST(ReaderChildReport, AChildThatSendsNothingStalls) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  Recorder sink;
  Report report;
  bool stalled = false;
  // Nothing is written and fds[1] stays open, so no end-of-file comes. After the 1-second stall
  // the read fails with stalled set. The null chooser is never called because no names arrive.
  EXPECT_FALSE(ReadReport(fds[0], nullptr, sink, 1, report, stalled));
  EXPECT_TRUE(stalled);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace zentrova::freexl_child
