#include "foundation/json_object.h"

#include <gtest/gtest.h>

namespace zentrova {
namespace {

const char kReply[] =
    "{\"State\":\"3\",\"Success\":true,\"Traces\":["
    "{\"AcceptTime\":\"t0\",\"AcceptStation\":\"s0\"},"
    "{\"AcceptTime\":\"t1\",\"AcceptStation\":\"s1\"}],"
    "\"Empty\":[],\"Nothing\":null,\"Obj\":{\"a\":1,\"b\":{}},\"Num\":3,\"Big\":12345678901,"
    "\"Neg\":-7,\"Real\":2.5,\"WholeReal\":4.0,\"No\":false,\"One\":\"1\",\"1\":\"by index\"}";

TEST(JsonObject, StartsAsAnEmptyObject) {
  JsonObject json;
  EXPECT_EQ(json.Count(), 0);
  EXPECT_EQ(json.ToText(), "{}");
  EXPECT_EQ(json.GetText("State"), "");
  EXPECT_EQ(json.Count("Traces"), -2);
}

struct TextCase {
  const char* path;
  const char* text;
};

TEST(JsonObject, TextRules) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(kReply));
  const TextCase cases[] = {
      {"State", "3"},
      {"Success", "-1"},
      {"No", "0"},
      {"Num", "3"},
      {"Neg", "-7"},
      {"WholeReal", "4"},
      {"Real", "2.5"},
      {"Big", "12345678901"},
      {"One", "1"},
      {"Traces[1].AcceptStation", "s1"},
      {"Traces[0].AcceptTime", "t0"},
      {"Traces[2].AcceptTime", ""},  // past the end
      {"Nothing", ""},               // null
      {"Missing", ""},
      {"Missing.deeper", ""},        // cannot be followed
      {"Nothing.deeper", ""},        // through null
      {"Obj.a", "1"},
      {"Obj[1]", ""},
      {"[1]", "by index"},           // an index on the document itself
      {"Traces[x]", ""},             // not a path
      {"Traces..AcceptTime", ""},
      {"Obj.", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(json.GetText(c.path), c.text) << c.path;
}

TEST(JsonObject, JsonTextOfValues) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(kReply));
  EXPECT_EQ(json.GetText("Traces[1]", true), "{\"AcceptTime\":\"t1\",\"AcceptStation\":\"s1\"}");
  EXPECT_EQ(json.GetText("Nothing", true), "null");
  EXPECT_EQ(json.GetText("Missing", true), "");
  EXPECT_EQ(json.GetText("WholeReal", true), "4");
  ASSERT_TRUE(json.Parse("{ \"b\" : [1, true ,null], \"a\":\"x\\\"y\" , \"b\":2}"));
  // Members keep their first place; a member named twice keeps its last value.
  EXPECT_EQ(json.ToText(), "{\"b\":2,\"a\":\"x\\\"y\"}");
}

struct CountCase {
  const char* path;
  int count;
};

TEST(JsonObject, CountRules) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(kReply));
  const CountCase cases[] = {
      {"Traces", 2},  {"Empty", 0},         {"Obj", 2},           {"Obj.b", 0},
      {"Nothing", -2}, {"Missing", -2},     {"Obj.missing", -2},  {"Missing.deeper", 0},
      {"Nothing.deeper", 0}, {"Traces[1]", 2}, {"Traces[5]", -2}, {"", 14},
  };
  for (const auto& c : cases) EXPECT_EQ(json.Count(c.path), c.count) << c.path;
}

TEST(JsonObject, FailedParseLeavesANullDocument) {
  const char* unreadable[] = {"", "null", "1+1", "{\"a\":1", "{\"a\":\"x\ny\"}", "{\"a\":\"x\ry\"}",
                              "{\"a\":\"x\"y\"}", "{\"a\":1} x", "{'a':1}", "\xEF\xBB\xBF{}"};
  for (const char* text : unreadable) {
    JsonObject json;
    EXPECT_FALSE(json.Parse(text)) << text;
    EXPECT_EQ(json.Count("Traces"), 0) << text;
    EXPECT_EQ(json.GetText("State"), "") << text;
    EXPECT_EQ(json.Count(), -2) << text;  // the document itself is null
    EXPECT_EQ(json.ToText(), "null") << text;
  }
}

TEST(JsonObject, LineBreaksFailButTabsAndControlBytesParse) {
  JsonObject json;
  const std::string withBreak = "{\"Traces\":[{\"AcceptStation\":\"a\r\nb\"}]}";
  EXPECT_FALSE(json.Parse(withBreak));
  std::string stripped;
  for (char c : withBreak) {
    if (c != '\r' && c != '\n') stripped.push_back(c);
  }
  ASSERT_TRUE(json.Parse(stripped));
  EXPECT_EQ(json.GetText("Traces[0].AcceptStation"), "ab");
  ASSERT_TRUE(json.Parse("{\"a\":\"x\ty\x01z\"}"));
  EXPECT_EQ(json.GetText("a"), "x\ty\x01z");
  EXPECT_EQ(json.GetText("a", true), "\"x\\ty\\u0001z\"");
  // A tab between members is plain white space.
  EXPECT_TRUE(json.Parse("{\t\"a\":1}\r\n"));
}

TEST(JsonObject, GbkBytesComeBackByteForByte) {
  JsonObject json;
  // "快递" (GBK), a character whose second byte is a backslash (0x95 0x5C),
  // one whose second byte is "[" (0x81 0x5B), bytes that are no valid UTF-8,
  // and a lead byte cut off by the closing quote's position.
  const std::string value = "\xBF\xEC\xB5\xDD \x95\x5C\x81\x5B\xFE\xFE\x80\xFF";
  ASSERT_TRUE(json.Parse("{\"Station\":\"" + value + "\",\"n\":1}"));
  EXPECT_EQ(json.GetText("Station"), value);
  EXPECT_EQ(json.GetText("n"), "1");
  EXPECT_EQ(json.ToText(), "{\"Station\":\"" + value + "\",\"n\":1}");
  // GBK member names are found by their bytes.
  ASSERT_TRUE(json.Parse("{\"\xD7\xB4\xCC\xAC\":\"\xC7\xA9\xCA\xD5\"}"));
  EXPECT_EQ(json.GetText("\xD7\xB4\xCC\xAC"), "\xC7\xA9\xCA\xD5");
}

TEST(JsonObject, EscapesBecomeGbk) {
  JsonObject json;
  ASSERT_TRUE(json.Parse("{\"a\":\"\\u5feb\\u9012\",\"b\":\"\\ud83d\\ude00\",\"c\":\"x\\u0000y\",\"d\":\"\\\\\\/\"}"));
  EXPECT_EQ(json.GetText("a"), "\xBF\xEC\xB5\xDD");
  EXPECT_EQ(json.GetText("b"), "?");  // one character GBK cannot hold
  EXPECT_EQ(json.GetText("c"), "x");  // a text ends at its first zero byte
  EXPECT_EQ(json.GetText("d"), "\\/");
}

TEST(JsonObject, TextValueDocumentsAndDeepNesting) {
  JsonObject json;
  EXPECT_TRUE(json.Parse("\"just text\""));
  EXPECT_EQ(json.Count(), 0);
  EXPECT_EQ(json.ToText(), "\"just text\"");
  EXPECT_TRUE(json.Parse(std::string(500, '[') + std::string(500, ']')));
  EXPECT_FALSE(json.Parse(std::string(100000, '[') + std::string(100000, ']')));
  // Brackets inside texts do not count as nesting.
  EXPECT_TRUE(json.Parse("{\"a\":\"" + std::string(2000, '[') + "\"}"));
  EXPECT_EQ(json.GetText("a").size(), 2000u);
}

}  // namespace
}  // namespace zentrova
