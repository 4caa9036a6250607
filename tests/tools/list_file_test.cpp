// LIST files read and written a row at a time: what the reader accepts and
// decodes, the fault it names for what it refuses (whatever the pieces the
// bytes come in), agreement with a full JSON reader on the same bytes, the
// writer's layout, and big lists and long texts across the reader's pieces.
#include "list_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zentrova::records_tool {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The bytes handed over `piece` bytes at a time (every refill path is met
// with a piece of 1).
ListByteSource Source(const std::string& bytes, size_t piece) {
  // The cursor sits behind a shared pointer, so every copy of the returned callable moves the same
  // position forward. `bytes` is captured by reference, so the string must outlive every read;
  // ReadAll and the tests keep it alive for the whole call.
  auto at = std::make_shared<size_t>(0);
  return [&bytes, piece, at](char* buffer, size_t room) -> long {
    // Each call hands over the least of the piece size, the reader's room and what is left. Once
    // everything has gone, n is 0, which is the end of the file. Example: ten bytes in pieces of 3
    // arrive as 3, 3, 3, 1 and then 0.
    const size_t n = std::min({piece, room, bytes.size() - *at});
    std::memcpy(buffer, bytes.data() + *at, n);
    *at += n;
    return static_cast<long>(n);
  };
}

// One whole read. Rows are kept only when ReadListRows accepted every byte; rows emitted before a
// refusal are dropped, so each case compares all or nothing.
struct Read {
  std::optional<Rows> rows;  // nullopt when refused
  std::string error;
};

// The default piece of 1 MiB hands any small input over in a single call, so the reader's refill
// path is met only when a test asks for smaller pieces.
Read ReadAll(const std::string& bytes, size_t piece = size_t{1} << 20) {
  Read read;
  Rows rows;
  if (ReadListRows(
          Source(bytes, piece),
          [&](std::span<const std::string> cells) { rows.emplace_back(cells.begin(), cells.end()); }, read.error)) {
    read.rows = std::move(rows);
  }
  return read;
}

// Sends each row through a ListWriter whose sink appends to a string and never refuses. A false
// from Finish fails the calling test instead of quietly returning a short text.
std::string Written(const Rows& rows) {
  std::string out;
  ListWriter writer([&](std::string_view bytes) {
    out.append(bytes);
    return true;
  });
  for (const auto& row : rows) {
    // The writer takes views; they point into `row`, which stays alive through the call.
    std::vector<std::string_view> views(row.begin(), row.end());
    writer.Row(views);
  }
  EXPECT_TRUE(writer.Finish());
  return out;
}

TEST(ListFileTest, ReadsEveryFormJsonAllows) {
  const struct {
    const char* name;
    std::string bytes;
    Rows rows;
  } cases[] = {
      {"empty list", "[]", {}},
      {"blanks everywhere", " \t\r\n[ \n[ \"a\" , \"b\" ] ,\r\n[ ] ] \n", {{"a", "b"}, {}}},
      {"byte order mark", "\xEF\xBB\xBF[[\"x\"]]", {{"x"}}},
      {"empty text", R"([[""]])", {{""}}},
      {"short escapes", R"([["\"\\\/\b\f\n\r\t"]])", {{"\"\\/\b\f\n\r\t"}}},
      {"\\u below 0x80, zero included", R"([["\u0041\u0000\u001f"]])", {{std::string("A\0\x1F", 3)}}},
      {"\\u of two and three bytes, hex in both cases", R"([["\u00e9\u4E2D\uFFFF"]])",
       {{"\xC3\xA9\xE4\xB8\xAD\xEF\xBF\xBF"}}},
      {"surrogate pair", R"([["\ud83d\ude00"]])", {{"\xF0\x9F\x98\x80"}}},
      {"highest pair", R"([["\uDBFF\uDFFF"]])", {{"\xF4\x8F\xBF\xBF"}}},
      {"raw UTF-8 of every length", "[[\"\xC2\x80\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\x7F\"]]",
       {{"\xC2\x80\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\x7F"}}},
      {"rows of different lengths", R"([["1","2","3"],["4"]])", {{"1", "2", "3"}, {"4"}}},
  };
  for (const auto& c : cases) {
    // Each case is read whole, three bytes at a time and one byte at a time. A token, escape or
    // UTF-8 sequence split across refills must decode exactly as it does in one piece.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{1} << 20}) {
      const Read read = ReadAll(c.bytes, piece);
      ASSERT_TRUE(read.rows) << c.name << " (pieces of " << piece << "): " << read.error;
      EXPECT_EQ(*read.rows, c.rows) << c.name << " (pieces of " << piece << ")";
    }
  }
}

// The whole error text must match: a 0-based byte offset, a 1-based row where one is open, and the
// reason. Example: in "[[1]]" byte 2 is the '1'. The text must not change with the piece size;
// pieces of 2 cut every two-byte token.
TEST(ListFileTest, RefusesWhatIsNotAList) {
  const struct {
    std::string bytes;
    std::string error;  // the whole text the reader gives
  } cases[] = {
      {"", "byte 0: a LIST is a JSON array of rows, so it begins with '[', not the end of the file"},
      {"{}", "byte 0: a LIST is a JSON array of rows, so it begins with '[', not '{'"},
      {"[", "byte 1, row 1: a row is an array of texts, so it begins with '[', not the end of the file"},
      {"[[]", "byte 3, row 1: expected ',' or ']' after a row, found the end of the file"},
      {"[[]]]", "byte 4: nothing may follow the list's closing ']', found ']'"},
      {"[[],]", "byte 4, row 2: a row is an array of texts, so it begins with '[', not ']'"},
      {"[\"a\"]", "byte 1, row 1: a row is an array of texts, so it begins with '[', not '\"'"},
      {"[[1]]", "byte 2, row 1: a cell is a text in double quotes, not '1'"},
      {"[[null]]", "byte 2, row 1: a cell is a text in double quotes, not 'n'"},
      {"[[\"a\",]]", "byte 6, row 1: a cell is a text in double quotes, not ']'"},
      {"[[\"a\" \"b\"]]", "byte 6, row 1: expected ',' or ']' after a text, found '\"'"},
      {"[[\"a\"],[\"b", "byte 10, row 2: the file ends inside a text"},
      {"[[\"a\nb\"]]", "byte 4, row 1: a control character must be written as an escape inside a text, found byte 0x0A"},
      {"[[\"\\x\"]]", "byte 4, row 1: unknown escape in a text: '\\' followed by 'x'"},
      {"[[\"\\u12G4\"]]", "byte 7, row 1: \\u takes four hex digits, found 'G'"},
      {"[[\"\\u12\"]]", "byte 7, row 1: \\u takes four hex digits, found '\"'"},
      {"[[\"\\ude00\"]]", "byte 9, row 1: \\u escape of a low surrogate with no high one before it"},
      {"[[\"\\ud83d\"]]", "byte 10, row 1: \\u escape of a high surrogate not followed by the \\u escape of a low one"},
      {"[[\"\\ud83dx\"]]",
       "byte 10, row 1: \\u escape of a high surrogate not followed by the \\u escape of a low one"},
      {"[[\"\\ud83d\\u0041\"]]",
       "byte 15, row 1: \\u escape of a high surrogate not followed by the \\u escape of a low one"},
      {"[[\"\\ud83d\\ud83d\"]]",
       "byte 15, row 1: \\u escape of a high surrogate not followed by the \\u escape of a low one"},
      {"[[\"\\u", "byte 5, row 1: \\u takes four hex digits, found the end of the file"},
      {"[[\"\xC3\"]]", "byte 4, row 1: the text is not UTF-8: a character is cut short or malformed at '\"'"},
      {"[[\"\xC0\xAF\"]]", "byte 3, row 1: the text is not UTF-8: byte 0xC0 starts no character"},
      {"[[\"\xE0\x80\xAF\"]]", "byte 4, row 1: the text is not UTF-8: a character is cut short or malformed at byte 0x80"},
      {"[[\"\xED\xA0\x80\"]]", "byte 4, row 1: the text is not UTF-8: a character is cut short or malformed at byte 0xA0"},
      {"[[\"\xF4\x90\x80\x80\"]]",
       "byte 4, row 1: the text is not UTF-8: a character is cut short or malformed at byte 0x90"},
      {"[[\"\xF5\x80\x80\x80\"]]", "byte 3, row 1: the text is not UTF-8: byte 0xF5 starts no character"},
      {"[[\"\x80\"]]", "byte 3, row 1: the text is not UTF-8: byte 0x80 starts no character"},
      {"\xEF\xBB[]", "byte 3: the file begins with a broken byte order mark"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[]", "byte 3: a LIST is a JSON array of rows, so it begins with '[', not byte 0xEF"},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t{1}, size_t{2}, size_t{1} << 20}) {
      const Read read = ReadAll(c.bytes, piece);
      EXPECT_FALSE(read.rows) << c.bytes;
      EXPECT_EQ(read.error, c.error) << c.bytes << " (pieces of " << piece << ")";
    }
  }
}

// The source gives the first row and its comma, then fails with -1. The finished row is still
// delivered, the fault names byte 7 (the seven bytes already read), and the reader asks for
// nothing after the failure.
TEST(ListFileTest, AReadFaultIsNamedAndStopsTheRead) {
  size_t calls = 0;
  std::string error;
  size_t rows = 0;
  const bool read = ReadListRows(
      [&](char* buffer, size_t) -> long {
        if (calls++ == 0) {
          std::memcpy(buffer, "[[\"a\"],", 7);
          return 7;
        }
        return -1;
      },
      [&](std::span<const std::string>) { ++rows; }, error);
  EXPECT_FALSE(read);
  EXPECT_EQ(error, "byte 7, row 1: the file cannot be read");
  EXPECT_EQ(rows, 1u);
  EXPECT_EQ(calls, 2u);
}

// What a full JSON reader makes of the same bytes: the rows when they are an
// array of arrays of strings, nullopt otherwise.
std::optional<Rows> JsonRows(const std::string& bytes) {
  // With exceptions off, bad JSON parses to a discarded value. is_array rejects it, so a syntax
  // error also yields nullopt.
  const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
  if (!document.is_array()) return std::nullopt;
  Rows rows;
  for (const auto& row : document) {
    if (!row.is_array()) return std::nullopt;
    rows.emplace_back();
    for (const auto& cell : row) {
      if (!cell.is_string()) return std::nullopt;
      rows.back().push_back(cell.get<std::string>());
    }
  }
  return rows;
}

TEST(ListFileTest, AgreesWithAFullJsonReaderOnMangledLists) {
  const std::string seeds[] = {
      R"([["1","2016-08-06 09:00:00","SF1"],["2","\u4e2d\"\\x","\ud83d\ude00"]])",
      "[[\"\xE4\xB8\xAD\xE6\x96\x87\",\"\\t\\n\"],[],[\"\"]]",
      R"([ [ "a" ] , [ "b" , "c" ] ])",
  };
  // Bytes that matter to the grammar, the escapes and UTF-8.
  const std::string alphabet = "[]\",\\ u0dDfF8\x80\xBF\xC2\xE4\xED\xF0\xF4\x01\n";
  // A fixed seed makes the 20000 mutated inputs the same on every run, so a disagreement can be
  // replayed from its printed bytes.
  std::mt19937 random(20261213);
  size_t accepted = 0, refused = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes = seeds[round % std::size(seeds)];
    // One to three edits per round. Each one inserts, deletes or replaces one alphabet byte at a
    // random place. `at` may equal the size, which only an insert can use; delete and replace do
    // nothing there.
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % (bytes.size() + 1);
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: bytes.insert(at, 1, c); break;
        case 1: if (at < bytes.size()) bytes.erase(at, 1); break;
        default: if (at < bytes.size()) bytes[at] = c;
      }
    }
    const std::optional<Rows> expected = JsonRows(bytes);
    // Piece sizes from 1 to 8 also move the refill boundaries from round to round.
    const Read read = ReadAll(bytes, 1 + random() % 8);
    // Acceptance must match the full reader exactly. When both refuse, the reader must still give
    // some error text.
    ASSERT_EQ(read.rows.has_value(), expected.has_value()) << bytes << ": " << read.error;
    if (expected) {
      EXPECT_EQ(*read.rows, *expected) << bytes;
      ++accepted;
    } else {
      EXPECT_FALSE(read.error.empty()) << bytes;
      ++refused;
    }
  }
  // Both sides of the grammar were met.
  EXPECT_GT(accepted, 100u);
  EXPECT_GT(refused, 100u);
}

TEST(ListFileTest, WritesCompactJsonThatReadsBack) {
  std::string everyByte;
  // Every ASCII byte from 1 to 0x7F, plus a text with an embedded zero, checks which bytes the
  // writer escapes and how.
  for (int c = 1; c < 0x80; ++c) everyByte.push_back(static_cast<char>(c));
  const Rows rows = {{"1", "", "\xE4\xB8\xAD\xE6\x96\x87"},
                     {},
                     {everyByte, std::string("a\0b", 3), "\"quoted\" \\ back"}};
  const std::string written = Written(rows);
  nlohmann::json document = nlohmann::json::array();
  for (const auto& row : rows) document.push_back(row);
  // The expected text is nlohmann's compact dump of the same rows, so the writer must choose the
  // same escapes and add no blanks.
  EXPECT_EQ(written, document.dump());
  EXPECT_EQ(Written({}), "[]");
  // Reading back in pieces of 5 checks that the written text is one the reader accepts unchanged.
  const Read read = ReadAll(written, 5);
  ASSERT_TRUE(read.rows) << read.error;
  EXPECT_EQ(*read.rows, rows);
}

TEST(ListFileTest, AFailedSinkIsReportedAtTheEnd) {
  int calls = 0;
  ListWriter writer([&](std::string_view) {
    ++calls;
    return false;
  });
  // Each row holds one 3 MiB text. The first Row reaches the sink once and is refused. After that,
  // neither the second Row nor Finish may call the sink again, and the failure shows only in
  // Finish's result.
  const std::string big(3 << 20, 'x');
  const std::string_view cells[] = {big};
  writer.Row(cells);
  writer.Row(cells);
  EXPECT_FALSE(writer.Finish());
  EXPECT_EQ(calls, 1);  // nothing more is offered once a piece was refused
}

TEST(ListFileTest, BigListsAndLongTextsCrossThePieces) {
  Rows rows;
  for (int i = 0; i < 100000; ++i) {
    rows.push_back({std::to_string(i), "2016-08-06 09:00:00", "\xE5\xB7\xB2\xE7\xAD\xBE\xE6\x94\xB6\\\"\n"});
  }
  // The last row is a single 3 MiB text, larger than three reads of 65543 bytes.
  rows.push_back({std::string(3 << 20, 'y') + "\xE4\xB8\xAD"});  // one text longer than three read pieces
  const std::string written = Written(rows);
  EXPECT_GT(written.size(), size_t{6} << 20);
  // 65536 + 7 keeps the refills off any round boundary.
  const Read read = ReadAll(written, 65536 + 7);
  ASSERT_TRUE(read.rows) << read.error;
  EXPECT_EQ(*read.rows, rows);
  // A fault deep in a big list names its row.
  std::string broken = written;
  // find gives the offset of the opening quote of "99999", and + 1 is its first digit. That digit
  // becomes a raw control byte. Number i sits in row i + 1 because rows count from 1, hence row
  // 100000.
  const size_t at = written.find("\"99999\"") + 1;
  broken[at] = '\x01';
  EXPECT_EQ(ReadAll(broken).error, "byte " + std::to_string(at) +
                                       ", row 100000: a control character must be written as an escape inside a "
                                       "text, found byte 0x01");
}

}  // namespace
}  // namespace zentrova::records_tool
