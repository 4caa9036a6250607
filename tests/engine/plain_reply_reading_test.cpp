// The judging reads a plain reply without building its document
// (RelayReply::FlattenPlainly). Whatever it reads so must judge exactly as the
// document does: JudgeSearchReplyThroughDocument is the measure, over the
// relay-sim's replies of every kind, hand-made documents at the edges of the
// plain kind, and generated near-JSON texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <iterator>
#include <string>

#include "engine/relay_protocol.h"
#include "foundation/codec.h"
#include "foundation/gbk_literal.h"
#include "replies.h"

namespace zentrova {
namespace {

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

::testing::AssertionResult JudgedAsTheDocumentJudges(std::string_view body) {
  const std::string plain = JudgeSearchReply(body);
  const std::string document = JudgeSearchReplyThroughDocument(body);
  if (plain == document) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "reply " << Hex(body) << "\njudged " << Hex(plain) << "\ninstead of "
                                       << Hex(document);
}

bool ReadPlainly(std::string_view body) {
  RelayReply reply(body);
  return reply.FlattenPlainly().has_value();
}

TEST(PlainReplyReading, JudgesEveryRelayReplyAsTheDocumentDoes) {
  const std::time_t now = 1717200000;  // a fixed time: every history the same on every run
  const char* const kinds[] = {"SIM-NULL",    "SIM-EMPTY", "SIM-FALSE",   "SIM-NOTRACES", "SIM-NOTPUSHED",
                               "SIM-SIGNED",  "SIM-TRANSIT", "SIM-DELIVERY", "SIM-STALE", "SIM-PROBLEM",
                               "SIM-COLLECTED", "SIM-PRETTY", "SIM-BREAKS", "SIM-QUOTE",  "SIM-PHOTO"};
  for (const char* kind : kinds) {
    for (int i = 0; i < 20; ++i) {
      const std::string body = relaysim::SearchReply("YTO", std::string(kind) + std::to_string(i), now);
      ASSERT_TRUE(JudgedAsTheDocumentJudges(body)) << kind;
      ASSERT_TRUE(JudgedAsTheDocumentJudges(relaysim::PaddedReply(body, 6000))) << kind;
    }
  }
  // The plain kinds are read plainly (or the plain reading would be tested against nothing). A
  // quote escaped inside a value is bare after the unescaping: such a reply is read plainly from
  // its body as it came, but a text that is JSON neither unescaped nor as it came is not.
  EXPECT_TRUE(ReadPlainly(UnescapeUnicodeText(relaysim::SearchReply("YTO", "SIM-SIGNED1", now))));
  EXPECT_TRUE(ReadPlainly(UnescapeUnicodeText(relaysim::SearchReply("YTO", "SIM-PRETTY1", now))));
  EXPECT_TRUE(ReadPlainly(UnescapeUnicodeText(relaysim::SearchReply("YTO", "SIM-BREAKS1", now))));
  EXPECT_FALSE(ReadPlainly(UnescapeUnicodeText(relaysim::SearchReply("YTO", "SIM-QUOTE1", now))));
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(ReadPlainly(relaysim::SearchReply("YTO", "SIM-QUOTE" + std::to_string(i), now))) << i;
  }
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(JudgedAsTheDocumentJudges(relaysim::SearchReply("YTO", "YT" + std::to_string(9000000000L + i), now)));
  }
}

TEST(PlainReplyReading, JudgesDocumentsAtTheEdgesOfThePlainKindAsTheDocumentDoes) {
  const std::string t1 = R"({"AcceptTime":"2024-01-02 03:04:05","AcceptStation":"a)"
                         "\xD2\xD1\xC7\xA9\xCA\xD5"
                         R"("})";
  const std::string t2 = R"({"AcceptTime":"2024-01-03 03:04:05","AcceptStation":"b"})";
  const std::string cases[] = {
      "{}",
      "[]",
      "null",
      "\"text\"",
      "3",
      R"({"Success":true,"State":"3","Traces":[)" + t1 + "," + t2 + "]}",
      R"({"Success":"1","State":"3","Traces":[)" + t1 + "]}",
      "{\r\n\"Success\":\"1\",\r\n\"State\":\"2\",\r\n\"Traces\":[\r\n" + t1 + ",\r\n" + t2 + "\r\n]\r\n}",
      "{\r\n\"Success\":true,\r\n\"State\":\"2\",\r\n\"Traces\":[\r\n" + t1 + "\r\n]\r\n}",
      "{\"Success\":true,\"State\":\"2\",\"Traces\":[{\"AcceptTime\":\"a\r\nb\",\"AcceptStation\":\"c\"}]}",
      " \t{ \"State\" : \"2\" , \"Traces\" : [ ] } \r\n",
      // Values of every kind where the judging reads them.
      R"({"Success":1,"State":"2","Traces":[]})",
      R"({"Success":1.0,"State":"2","Traces":[]})",
      R"({"Success":"1.0","State":"2","Traces":[]})",
      R"({"Success":{"a":1},"State":"2","Traces":[]})",
      R"({"Success":[1],"State":"2","Traces":[]})",
      R"({"Success":null,"State":"2","Traces":[]})",
      R"({"State":3,"Traces":[]})",
      R"({"State":3.5,"Traces":[]})",
      R"({"State":-0,"Traces":[]})",
      R"({"State":1e2,"Traces":[]})",
      R"({"State":true,"Traces":[]})",
      R"({"State":false,"Traces":[]})",
      R"({"State":null,"Traces":[]})",
      R"({"State":{"x":"y"},"Traces":[]})",
      R"({"State":["x"],"Traces":[]})",
      R"({"Traces":null})",
      R"({"Traces":"text"})",
      R"({"Traces":5})",
      R"({"Traces":true})",
      R"({"Traces":{"0":{"AcceptTime":"t","AcceptStation":"s"}}})",
      R"({"Traces":[null,5,"x",[1],)" + t2 + "]}",
      R"({"Traces":[)" + t1 + R"(,null]})",
      R"({"Traces":[{"AcceptTime":7,"AcceptStation":"s"}]})",
      R"({"Traces":[{"AcceptTime":true,"AcceptStation":null}]})",
      R"({"Traces":[{"AcceptTime":{"a":"b"},"AcceptStation":"s"}]})",
      R"({"Traces":[{"AcceptStation":"s"}]})",
      R"({"Traces":[{}]})",
      // Keys twice.
      R"({"State":"1","State":"2","Traces":[]})",
      R"({"Traces":[],"Traces":[)" + t1 + "]}",
      R"({"Success":"0","Success":"1","State":"2","Traces":[]})",
      R"({"Traces":[{"AcceptTime":"a","AcceptTime":"b","AcceptStation":"s"}]})",
      R"({"Other":1,"Other":2,"State":"2","Traces":[]})",
      // Escapes, control bytes and two-byte characters in texts.
      R"({"State":"a\"b","Traces":[]})",
      R"({"State":"a\\b","Traces":[]})",
      R"({"State":"a\/b","Traces":[]})",
      R"({"State":"\u4e2d","Traces":[]})",
      "{\"State\":\"a\tb\x01\x1F\x7F\",\"Traces\":[]}",
      "{\"State\":\"\xD6\xD0\",\"Traces\":[]}",
      "{\"State\":\"\x95\\\",\"Traces\":[]}",
      "{\"State\":\"\x95\"\",\"Traces\":[]}",
      "{\"State\":\"\x95\"}",
      "{\"St\xD6\xD0\":\"x\",\"State\":\"2\"}",
      "{\"State\":\"x\"}\xD6",
      // Not JSON, or not only JSON.
      R"({"State":"2",})",
      R"({"State":"2"} x)",
      R"({"State":"2"}{})",
      R"({"State":"2")",
      R"({"State" "2"})",
      R"({State:"2"})",
      R"({"State":'2'})",
      R"({"State":01})",
      R"({"State":1.})",
      R"({"State":.5})",
      R"({"State":+1})",
      R"({"State":-})",
      R"({"State":1e})",
      R"({"State":tru})",
      R"({"State":truex})",
      R"({"State":nul})",
      R"({"Traces":[1,]})",
      R"({"Traces":[,1]})",
      R"({"Traces":[1 2]})",
      R"({"State":"2"/*c*/})",
      "{\"State\":\"2\"}\x0B",
      "\xEF\xBB\xBF{\"State\":\"2\"}",
      std::string("{\"State\":\"2\"}\0junk", 19),
      std::string("{\"State\":\"2\0\"}", 14),
      // Deep nesting, beside and inside the values read.
      R"({"Deep":)" + std::string(100, '[') + std::string(100, ']') + R"(,"State":"2"})",
      R"({"Deep":)" + std::string(600, '[') + std::string(600, ']') + R"(,"State":"2"})",
      R"({"Traces":[)" + std::string(70, '[') + std::string(70, ']') + "]}",
      // The judging's own words.
      R"({"State":"2","Traces":null,"x":"Traces\":[]"})",
      R"({"Success":false,"State":"0","Traces":false})",
  };
  for (const std::string& text : cases) EXPECT_TRUE(JudgedAsTheDocumentJudges(text));
}

// The body of a reply whose unescaped text is `text`: its backslashes stand as "\u005c" (two-byte
// characters, whose second byte may be 0x5C, left whole), so that the reading meets the text's
// own escapes.
std::string BodyKeepingEscapes(std::string_view text) {
  std::string body;
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) {
      body.append(text.substr(i++, 2));
    } else if (text[i] == '\\') {
      body += "\\u005c";
    } else {
      body += text[i];
    }
  }
  return body;
}

TEST(PlainReplyReading, JudgesEscapesInTextsAsTheDocumentDoes) {
  enum Plain { kYes, kNo, kEither };
  struct Case {
    const char* name;
    std::string value;  // the inside of a JSON string, escapes as they stand
    // Whether a reply with it in a value the judging reads is read plainly: as the text, and from
    // the body when a bare quote elsewhere leaves the text no JSON.
    Plain text, body;
  };
  const std::string name = "\\\"" + "王师傅"_gbk + "\\\"";
  const std::string trail5C = "\x95\x5C";  // a character whose second byte is a backslash
  const Case cases[] = {
      {"quote", R"(a\"b)", kYes, kYes},
      {"backslash", R"(a\\b)", kYes, kYes},
      {"slash", R"(a\/b)", kYes, kYes},
      {"backspace", R"(a\bb)", kYes, kYes},
      {"form feed", R"(a\fb)", kYes, kYes},
      {"line feed", R"(a\nb)", kYes, kYes},
      {"carriage return", R"(a\rb)", kYes, kYes},
      {"tab", R"(a\tb)", kYes, kYes},
      {"every one-letter escape", R"(\"\\\/\b\f\n\r\t)", kYes, kYes},
      {"escape at the start and the end", R"(\"x\")", kYes, kYes},
      {"escaped backslash last", R"(ab\\)", kYes, kYes},
      {"quoted name beside two-byte characters", "派件员"_gbk + name + "："_gbk, kYes, kYes},
      {"second byte 0x5C before an escape", trail5C + R"(\"x)", kYes, kYes},
      {"second byte 0x5C after an escape", R"(x\")" + trail5C, kYes, kYes},
      {"second byte 0x5C before an escaped backslash", trail5C + R"(\\)", kYes, kYes},
      {"second byte 0x5C last", "x" + trail5C, kYes, kYes},
      // The text's fix-up leaves a backslash before "】".
      {"waybill-photo label quoted", "【\\\"运单资料&签收图\\\"】"_gbk, kEither, kYes},
      {"\\u of a Chinese character", R"(\u738b\u5E08)", kYes, kYes},
      {"\\u of ASCII", R"(\u0041\u0022\u005c)", kYes, kYes},
      {"\\u of a control character", R"(a\u0001\u001fb)", kYes, kYes},
      {"\\u of a line break", R"(a\u000d\u000ab)", kYes, kYes},
      {"\\u of a Latin letter", R"(\u00e9\u00b7)", kEither, kEither},
      {"\\u of a character GBK may lack", R"(\u0e01\u20ac\uf8f5\uffff)", kEither, kEither},
      {"\\u of zero", R"(a\u0000b)", kEither, kNo},
      {"surrogate pair", R"(\ud83d\ude00)", kEither, kNo},
      {"lone high surrogate", R"(\ud83dx)", kEither, kNo},
      {"lone low surrogate", R"(\ude00)", kEither, kNo},
      {"high surrogate twice", R"(\ud83d\ud83d)", kEither, kNo},
      {"low surrogate before a high one", R"(\ude00\ud83d)", kEither, kNo},
      {"low surrogate twice", R"(\ude00\ude00)", kEither, kNo},
      {"short \\u", R"(\u73)", kEither, kNo},
      {"\\u of no hex digits", R"(\u73zz)", kEither, kNo},
      {"\\U", R"(\U738B)", kEither, kNo},
      {"unknown escape", R"(a\qb)", kEither, kNo},
      {"escaped apostrophe", R"(a\'b)", kEither, kNo},
      {"backslash before a two-byte character", "\\" + "王"_gbk, kEither, kNo},
      // The text without its line breaks holds "\b".
      {"backslash before a line break", "a\\\nb", kEither, kEither},
      {"backslash last", R"(ab\)", kEither, kEither},
  };
  // The value stands in one place the judging reads; the others hold plain texts.
  const auto document = [](int slot, const std::string& value, bool brokenQuote) {
    const auto at = [&](int s, const char* plain) { return s == slot ? "\"" + value + "\"" : std::string(plain); };
    // A quote escaped in a member the judging does not read: bare after the unescaping, it leaves
    // the text no JSON, and the values come from the body.
    return std::string("{") + (brokenQuote ? R"("Reason":"x\"y\"",)" : "") + R"("Success":)" + at(0, "true") +
           R"(,"State":)" + at(1, R"("3")") + R"(,"Traces":[{"AcceptTime":)" + at(2, R"("t1")") +
           R"(,"AcceptStation":"s1"},{"AcceptTime":"t2","AcceptStation":)" + at(3, R"("s2")") + "}]}";
  };
  for (const Case& c : cases) {
    for (int slot = 0; slot < 4; ++slot) {
      SCOPED_TRACE(::testing::Message() << c.name << ", slot " << slot);
      const std::string text = document(slot, c.value, false);
      const std::string body = BodyKeepingEscapes(text);
      ASSERT_EQ(UnescapeUnicodeText(body), text) << "the body does not give the text";
      EXPECT_TRUE(JudgedAsTheDocumentJudges(body));
      EXPECT_TRUE(JudgedAsTheDocumentJudges(text));
      const std::string quoted = document(slot, c.value, true);
      EXPECT_TRUE(JudgedAsTheDocumentJudges(quoted));
      EXPECT_TRUE(JudgedAsTheDocumentJudges(BodyKeepingEscapes(quoted)));
      if (c.text != kEither) {
        EXPECT_EQ(ReadPlainly(body), c.text == kYes);
      }
      if (c.body != kEither) {
        EXPECT_EQ(ReadPlainly(quoted), c.body == kYes);
      }
    }
    // In a key; in values the judging does not read (beside the broken quote too).
    SCOPED_TRACE(c.name);
    for (const std::string& text :
         {R"({"St)" + c.value + R"(ate":"1","State":"2","Traces":[]})",
          R"({"Reason":")" + c.value + R"(","State":"2","Traces":[{"Other":")" + c.value + R"(","AcceptTime":"t"}]})",
          R"({"Reason":"x\"y\")" + c.value + R"(","State":"2","Traces":[{"Other":")" + c.value + R"("}]})"}) {
      EXPECT_TRUE(JudgedAsTheDocumentJudges(text));
      EXPECT_TRUE(JudgedAsTheDocumentJudges(BodyKeepingEscapes(text)));
    }
  }
  // An escape in a key gives nothing, even one that reads as a key the judging reads.
  EXPECT_FALSE(ReadPlainly(R"({"Reason":"x\"y\"","St\u0061te":"2","Traces":[]})"));
  EXPECT_FALSE(ReadPlainly(BodyKeepingEscapes(R"({"St\u0061te":"2","Traces":[]})")));
  EXPECT_FALSE(ReadPlainly(BodyKeepingEscapes(R"({"\"":"2","Traces":[]})")));
  // Escapes in values the judging does not read are passed over, a surrogate pair among them.
  EXPECT_TRUE(ReadPlainly(R"({"Reason":"x\"y\"\ud83d\ude00\u0000\/","State":"2","Traces":[{"Other":"\n"}]})"));
  // Texts that end inside an escape or right after one.
  for (const std::string text : {R"({"State":"ab\)", R"({"State":"ab\\)", R"({"State":"ab\")", R"({"State":"\u73)",
                                 R"({"State":"ab\"})", R"({"State":"ab\\"})"}) {
    EXPECT_TRUE(JudgedAsTheDocumentJudges(text)) << text;
    EXPECT_TRUE(JudgedAsTheDocumentJudges(BodyKeepingEscapes(text))) << text;
  }
  // A text that is no JSON with its line breaks or without them: the values come from the body,
  // after the trace list of the text without line breaks was looked at.
  for (const std::string text : {"{\"Reason\":\"x\\\"y\\\"\",\r\n\"State\":\"2\",\r\n\"Traces\":\r\n[]}",
                                 "{\"Reason\":\"x\\\"y\\\"\",\r\n\"State\":\"a\\r\\nb\",\r\n\"Traces\":\r\n[\r\n"
                                 "{\"AcceptTime\":\"t\\n\",\"AcceptStation\":\"\\\"s\\\"\"}]}"}) {
    EXPECT_TRUE(JudgedAsTheDocumentJudges(text)) << text;
    EXPECT_TRUE(ReadPlainly(text)) << text;
  }
  // "Success" of 1 through an escape: the text is not read again without its line breaks.
  for (const std::string text : {"{\"Success\":\"\\u0031\",\r\n\"State\":\"2\",\r\n\"Traces\":[]}",
                                 "{\"Success\":\"\\u0031\\n\",\r\n\"State\":\"2\",\r\n\"Traces\":[]}",
                                 "{\"Success\":\"1\",\r\n\"State\":\"a\\nb\",\r\n\"Traces\":[]}",
                                 "{\"Success\":\"0\",\r\n\"State\":\"a\\r\\nb\",\r\n\"Traces\":[]}"}) {
    EXPECT_TRUE(JudgedAsTheDocumentJudges(BodyKeepingEscapes(text))) << text;
    EXPECT_TRUE(ReadPlainly(BodyKeepingEscapes(text))) << text;
  }
}

TEST(PlainReplyReading, JudgesGeneratedTextsAsTheDocumentDoes) {
  const std::string pieces[] = {
      "{",  "}",  "[",  "]",  ",",  ":",  " ",  "\r\n", "\"",  "\"State\":", "\"Success\":", "\"Traces\":",
      "\"AcceptTime\":", "\"AcceptStation\":", "\"x\"", "\"1\"", "1", "-2.5e3", "true", "false", "null",
      "\"\xD6\xD0\"", "\x95", "\\", "\\\"", "\t", "{\"AcceptTime\":\"t\",\"AcceptStation\":\"s\"}", "0", "e"};
  uint32_t seed = 4242;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 40000; ++round) {
    std::string text = "{";
    const size_t count = next() % 14;
    for (size_t i = 0; i < count; ++i) text += pieces[next() % std::size(pieces)];
    if (next() % 2) text += "}";
    ASSERT_TRUE(JudgedAsTheDocumentJudges(text)) << "round " << round;
  }
}


TEST(PlainReplyReading, JudgesGeneratedDocumentsAsTheDocumentDoes) {
  // Objects built from members the judging reads and members it does not, with values of every kind,
  // keys now and then twice, and a byte now and then changed.
  const std::string keys[] = {"\"Success\"", "\"State\"", "\"Traces\"", "\"Reason\"", "\"AcceptTime\""};
  const std::string scalars[] = {"\"1\"", "\"3\"", "1", "0.5", "true", "false", "null", "\"\xD6\xD0\\\"\"", "\"a\r\nb\"",
                                 "\"\xD2\xD1\xC7\xA9\xCA\xD5\"", "{}", "[]", "\"t\\u4e2d\""};
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  auto space = [&next] { return next() % 4 == 0 ? std::string("\r\n ") : next() % 3 == 0 ? " " : ""; };
  auto trace = [&] {
    if (next() % 6 == 0) return scalars[next() % std::size(scalars)];
    std::string t = "{";
    const size_t members = next() % 4;
    for (size_t m = 0; m < members; ++m) {
      if (m) t += ",";
      const size_t which = next() % 3;
      t += which == 0 ? "\"AcceptTime\"" : which == 1 ? "\"AcceptStation\"" : "\"Other\"";
      t += ":" + space() + scalars[next() % std::size(scalars)];
    }
    return t + "}";
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text = space() + "{";
    const size_t members = next() % 5;
    for (size_t m = 0; m < members; ++m) {
      if (m) text += "," + space();
      const std::string& key = keys[next() % std::size(keys)];
      text += key + ":" + space();
      if (key == "\"Traces\"" && next() % 4 != 0) {
        text += "[";
        const size_t traces = next() % 4;
        for (size_t k = 0; k < traces; ++k) text += (k ? "," + space() : "") + trace();
        text += "]";
      } else {
        text += scalars[next() % std::size(scalars)];
      }
    }
    text += "}" + space();
    if (next() % 8 == 0) text[next() % text.size()] = "{}[],:\" x"[next() % 10];
    ASSERT_TRUE(JudgedAsTheDocumentJudges(text)) << "round " << round;
  }
}

TEST(PlainReplyReading, JudgesGeneratedDocumentsWithEscapesAsTheDocumentDoes) {
  // Objects whose texts hold escapes of every kind, some keys too, and now and then a byte
  // changed; each judged as it stands (its escaped quotes bare after the unescaping) and as the
  // body of a text that keeps them.
  const std::string keys[] = {"\"Success\"", "\"State\"", "\"Traces\"", "\"Reason\"", "\"St\\u0061te\""};
  const std::string pieces[] = {"a", "1", "\xD6\xD0", "\x95\x5C", "\\\"", "\\\\", "\\/", "\\n", "\\r\\n", "\\t",
                                "\\b\\f", "\\u738b", "\\u0031", "\\u0000", "\\ud83d\\ude00", "\\ud83d", "\\u12",
                                "\\q", "\\", "\r\n", "\"", "【\\\"", "\\\"】"};
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  auto text = [&] {
    std::string t = "\"";
    const size_t count = next() % 5;
    for (size_t i = 0; i < count; ++i) t += pieces[next() % std::size(pieces)];
    return t + "\"";
  };
  auto value = [&]() -> std::string {
    const uint32_t which = next() % 8;
    return which == 0 ? "true" : which == 1 ? "null" : which == 2 ? "1" : text();
  };
  for (int round = 0; round < 20000; ++round) {
    std::string doc = "{";
    const size_t members = next() % 5;
    for (size_t m = 0; m < members; ++m) {
      if (m) doc += next() % 4 == 0 ? ",\r\n" : ",";
      const std::string& key = keys[next() % std::size(keys)];
      doc += key + ":";
      if (key == "\"Traces\"" && next() % 4 != 0) {
        doc += "[";
        const size_t traces = next() % 3;
        for (size_t k = 0; k < traces; ++k) {
          doc += (k ? "," : "") + std::string("{\"AcceptTime\":") + value() + ",\"AcceptStation\":" + value() + "}";
        }
        doc += "]";
      } else {
        doc += value();
      }
    }
    doc += "}";
    if (next() % 8 == 0) doc[next() % doc.size()] = "{}[],:\"\\ x"[next() % 10];
    ASSERT_TRUE(JudgedAsTheDocumentJudges(doc)) << "round " << round;
    ASSERT_TRUE(JudgedAsTheDocumentJudges(BodyKeepingEscapes(doc))) << "round " << round << ", escapes kept";
  }
}

}  // namespace
}  // namespace zentrova
