/*
 * Pins down JsonObject's behaviour by parsing a fixed reply document and small literals, then
 * reading and changing values through dotted paths with [n] indexes. One document drives the text,
 * count, type and key tables, so their expectations depend on the member list in kReply. The
 * change tests parse a fresh object from one start text for each case and compare the written
 * result, so each row stands alone. Later tests cover GBK bytes kept byte for byte, number
 * formatting, failed parses leaving a null document, and copies that share one document until
 * InitScript.
 */
#include "foundation/json_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zentrova {
namespace {

// Holds one member of each kind: texts, both booleans, a filled and an empty array, null, a nested
// object, and whole, big, negative, fractional and whole-valued real numbers. It also has a member
// named "1" for index lookups on the document itself. Its fourteen members are what CountRules and
// the Keys list expect.
const char kReply[] =
    "{\"State\":\"3\",\"Success\":true,\"Traces\":["
    "{\"AcceptTime\":\"t0\",\"AcceptStation\":\"s0\"},"
    "{\"AcceptTime\":\"t1\",\"AcceptStation\":\"s1\"}],"
    "\"Empty\":[],\"Nothing\":null,\"Obj\":{\"a\":1,\"b\":{}},\"Num\":3,\"Big\":12345678901,"
    "\"Neg\":-7,\"Real\":2.5,\"WholeReal\":4.0,\"No\":false,\"One\":\"1\",\"1\":\"by index\"}";

// A fresh object is an empty object, not null: its own count is 0, while a missing member's count
// is -2, the value the later tables use for an absent or null target.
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

// GetText writes true as "-1" and false as "0", drops the fraction of a whole-valued real, and
// keeps a big integer whole. Whatever it cannot reach yields empty text rather than an error: a
// place past an array's end, a path through null or a missing member, or a malformed path with an
// empty segment or a non-numeric index. An index on an object is not a position, so "Obj[1]" is
// empty, while "[1]" on the document returns the member named "1".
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

// With true as the second argument, GetText returns the value's JSON text: "null" for null and
// empty text for a missing path. The reparse shows that a name given twice keeps the place of its
// first appearance but takes its last value, and that white space is not kept on output.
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

TEST(JsonObject, NumbersAreWrittenAsTheScriptEngineWritesThem) {
  // The fewest digits that read back as the same number; plain from 1e-6 up
  // to below 1e21, else one digit, the fraction and e-7 / e+21 (no zero padding).
  const struct {
    const char* json;
    const char* text;
  } cases[] = {
      {"2.5e-7", "2.5e-7"},
      {"0.00000025", "2.5e-7"},
      {"0.000001", "0.000001"},
      {"0.0000015", "0.0000015"},
      {"1e-7", "1e-7"},
      {"1e-300", "1e-300"},
      {"0.1", "0.1"},
      {"12.5", "12.5"},
      {"-0.5", "-0.5"},
      {"-0", "0"},
      {"0.0", "0"},
      {"100", "100"},
      {"1e16", "10000000000000000"},
      {"123456789012345678", "123456789012345680"},
      {"12345678901234567890", "12345678901234567000"},
      {"1e20", "100000000000000000000"},
      {"1e21", "1e+21"},
      {"1.5e300", "1.5e+300"},
      {"-2.5e-7", "-2.5e-7"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"5e-324", "5e-324"},
  };
  // Each number is wrapped in an array and read back three ways, as document text, as the array's
  // JSON and through GetItem, so all three writers must format it the same. For example,
  // 123456789012345678 has no exact double, and the fewest digits that read back to the same
  // double end in 80.
  for (const auto& c : cases) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(std::string("{\"n\":[") + c.json + "]}")) << c.json;
    EXPECT_EQ(json.ToText(), std::string("{\"n\":[") + c.text + "]}") << c.json;
    EXPECT_EQ(json.GetText("n", true), std::string("[") + c.text + "]") << c.json;
    EXPECT_EQ(json.GetItem(0, "n"), c.text) << c.json;
  }
}

struct CountCase {
  const char* path;
  int count;
};

// Count gives the members of an object or the elements of an array. It gives -2 for a null,
// missing or out-of-range target, and 0 when the path cannot be followed at all, as through a
// missing member or null. The empty path counts the document's 14 members.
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

// TypeOf reports null for a null member, a missing one or an index out of range, and other for a
// path that cannot be followed or is malformed. Has is false for null and for the document's own
// empty path. GetNumber reads true as -1 and false as 0, and parses texts that hold a number.
TEST(JsonObject, TypeOfHasAndNumberRules) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(kReply));
  struct Case {
    const char* path;
    int type;
    bool has;
    double number;
  } cases[] = {
      {"", JsonObject::kTypeObject, false, 0},
      {"State", JsonObject::kTypeText, true, 3},          // a text that reads as a number
      {"Num", JsonObject::kTypeNumber, true, 3},
      {"Real", JsonObject::kTypeNumber, true, 2.5},
      {"Neg", JsonObject::kTypeNumber, true, -7},
      {"Traces", JsonObject::kTypeArray, true, 0},
      {"Traces[1]", JsonObject::kTypeObject, true, 0},
      {"Traces[1].AcceptTime", JsonObject::kTypeText, true, 0},  // "t1" is no number
      {"Obj", JsonObject::kTypeObject, true, 0},
      {"Success", JsonObject::kTypeOther, true, -1},
      {"No", JsonObject::kTypeOther, true, 0},             // false exists: it is not null
      {"Nothing", JsonObject::kTypeNull, false, 0},
      {"Missing", JsonObject::kTypeNull, false, 0},
      {"Traces[5]", JsonObject::kTypeNull, false, 0},
      {"Missing.deeper", JsonObject::kTypeOther, false, 0},  // cannot be followed
      {"Nothing.deeper", JsonObject::kTypeOther, false, 0},
      {"Traces..x", JsonObject::kTypeOther, false, 0},       // not a path
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json.TypeOf(c.path), c.type) << c.path;
    EXPECT_EQ(json.Has(c.path), c.has) << c.path;
    EXPECT_EQ(json.GetNumber(c.path), c.number) << c.path;
  }
  // On texts, GetNumber trims white space and accepts an exponent, but gives 0 for an empty text,
  // a hex form or two numbers separated by a space.
  ASSERT_TRUE(json.Parse("{\"a\":\" 12.5 \",\"b\":\"\",\"c\":\"1e3\",\"d\":\"0x10\",\"e\":\"1 2\"}"));
  const std::pair<const char*, double> texts[] = {{"a", 12.5}, {"b", 0}, {"c", 1000}, {"d", 0}, {"e", 0}};
  for (const auto& [path, number] : texts) EXPECT_EQ(json.GetNumber(path), number) << path;
  // Parsing empty text fails and leaves a null document: the document's type is null, yet a member
  // path below it is other, and Has is false.
  JsonObject null;
  null.Parse("");
  EXPECT_EQ(null.TypeOf(), JsonObject::kTypeNull);
  EXPECT_EQ(null.TypeOf("a"), JsonObject::kTypeOther);
  EXPECT_FALSE(null.Has("a"));
}

// Keys lists members in document order and array positions as "0", "1" and so on. It gives nothing
// for scalars, null, empty arrays or paths that cannot be followed. GetJson gives the JSON form,
// so a text keeps its quotes.
TEST(JsonObject, KeysItemsAndJsonOfMembers) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(kReply));
  const std::vector<std::string> all = {"State", "Success", "Traces", "Empty", "Nothing", "Obj", "Num",
                                        "Big",   "Neg",     "Real",   "WholeReal", "No", "One", "1"};
  EXPECT_EQ(json.Keys(), all);
  EXPECT_EQ(json.Keys("Traces"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(json.Keys("Traces[0]"), (std::vector<std::string>{"AcceptTime", "AcceptStation"}));
  for (const char* none : {"State", "Num", "Nothing", "Missing", "Empty", "Missing.deeper"}) {
    EXPECT_TRUE(json.Keys(none).empty()) << none;
  }
  EXPECT_EQ(json.GetJson("Traces[1]"), "{\"AcceptTime\":\"t1\",\"AcceptStation\":\"s1\"}");
  EXPECT_EQ(json.GetJson("Nothing"), "null");
  EXPECT_EQ(json.GetJson("Missing"), "");
  EXPECT_EQ(json.GetJson("State"), "\"3\"");

  // GetItem takes the index first and the array's path second, and reads each element under the
  // GetText rules. It gives empty text for an index out of range and for an object, even one with
  // a member named "0". On an array document the path can be left out.
  ASSERT_TRUE(json.Parse("{\"list\":[\"a\",7,true,null,{\"k\":\"v\"}],\"obj\":{\"0\":\"zero\"}}"));
  struct Item {
    int index;
    const char* path;
    bool asJson;
    const char* text;
  } items[] = {
      {0, "list", false, "a"},   {0, "list", true, "\"a\""}, {1, "list", false, "7"},
      {2, "list", false, "-1"},  {3, "list", false, ""},     {3, "list", true, "null"},
      {4, "list", true, "{\"k\":\"v\"}"}, {5, "list", false, ""}, {-1, "list", false, ""},
      {0, "obj", false, ""},     {0, "missing", false, ""},  {0, "", false, ""},
  };
  for (const auto& i : items) EXPECT_EQ(json.GetItem(i.index, i.path, i.asJson), i.text) << i.index << i.path;
  ASSERT_TRUE(json.Parse("[\"x\",\"y\"]"));
  EXPECT_EQ(json.GetItem(1), "y");
  EXPECT_EQ(json.Keys(), (std::vector<std::string>{"0", "1"}));
}

// Every row starts from the same parsed text, so start is the expected output whenever a change is
// refused. Setting through a missing parent, a member of a number or a malformed path is refused,
// while a missing last member is created and an index past an array's end pads with null.
// Unreadable object or raw text, script-like text included, changes nothing. SetNumber keeps 13
// significant digits, so 123456789012345 becomes 123456789012300. ArrayPush replaces a non-array
// value with a new array. Reset with 0, 4 and 5 yields null, an empty object and an empty array,
// while 2, 6 and -1 change nothing.
TEST(JsonObject, ChangingOperations) {
  const char* const start = "{\"a\":1,\"b\":{\"c\":[1,2]}}";
  struct Case {
    const char* what;
    std::function<void(JsonObject&)> change;
    std::string after;  // the document's JSON text afterwards
  } cases[] = {
      {"text", [](JsonObject& j) { j.SetText("a", "x\"y"); }, "{\"a\":\"x\\\"y\",\"b\":{\"c\":[1,2]}}"},
      {"new member", [](JsonObject& j) { j.SetText("n", "v"); }, "{\"a\":1,\"b\":{\"c\":[1,2]},\"n\":\"v\"}"},
      {"nested", [](JsonObject& j) { j.SetText("b.d", "v"); }, "{\"a\":1,\"b\":{\"c\":[1,2],\"d\":\"v\"}}"},
      {"element", [](JsonObject& j) { j.SetText("b.c[1]", "z"); }, "{\"a\":1,\"b\":{\"c\":[1,\"z\"]}}"},
      {"grows", [](JsonObject& j) { j.SetText("b.c[3]", "z"); }, "{\"a\":1,\"b\":{\"c\":[1,2,null,\"z\"]}}"},
      {"through missing", [](JsonObject& j) { j.SetText("x.y", "v"); }, start},
      {"on a number", [](JsonObject& j) { j.SetText("a.y", "v"); }, start},
      {"not a path", [](JsonObject& j) { j.SetText("a..b", "v"); }, start},
      {"as object", [](JsonObject& j) { j.SetText("a", "{\"k\":[1]}", true); }, "{\"a\":{\"k\":[1]},\"b\":{\"c\":[1,2]}}"},
      {"empty as object", [](JsonObject& j) { j.SetText("a", "", true); }, "{\"a\":{},\"b\":{\"c\":[1,2]}}"},
      {"unreadable object", [](JsonObject& j) { j.SetText("a", "{bad", true); }, start},
      {"raw", [](JsonObject& j) { j.SetRaw("b.c", "[3, true]"); }, "{\"a\":1,\"b\":{\"c\":[3,true]}}"},
      {"raw null", [](JsonObject& j) { j.SetRaw("a", "null"); }, "{\"a\":null,\"b\":{\"c\":[1,2]}}"},
      {"raw script", [](JsonObject& j) { j.SetRaw("a", "1+1"); }, start},
      {"raw empty", [](JsonObject& j) { j.SetRaw("a", ""); }, start},
      {"number", [](JsonObject& j) { j.SetNumber("a", 1.0 / 3); }, "{\"a\":0.3333333333333,\"b\":{\"c\":[1,2]}}"},
      {"whole number", [](JsonObject& j) { j.SetNumber("a", 2.0); }, "{\"a\":2,\"b\":{\"c\":[1,2]}}"},
      {"13 digits", [](JsonObject& j) { j.SetNumber("a", 123456789012345.0); }, "{\"a\":123456789012300,\"b\":{\"c\":[1,2]}}"},
      {"push", [](JsonObject& j) { j.ArrayPush("p", "b.c"); }, "{\"a\":1,\"b\":{\"c\":[1,2,\"p\"]}}"},
      {"push raw", [](JsonObject& j) { j.ArrayPush("{\"q\":1}", "b.c", true); }, "{\"a\":1,\"b\":{\"c\":[1,2,{\"q\":1}]}}"},
      {"push unreadable", [](JsonObject& j) { j.ArrayPush("{bad", "b.c", true); }, start},
      {"push on a number", [](JsonObject& j) { j.ArrayPush("p", "a"); }, "{\"a\":[\"p\"],\"b\":{\"c\":[1,2]}}"},
      {"push on missing", [](JsonObject& j) { j.ArrayPush("p", "n"); }, "{\"a\":1,\"b\":{\"c\":[1,2]},\"n\":[\"p\"]}"},
      {"push through missing", [](JsonObject& j) { j.ArrayPush("p", "x.y"); }, start},
      {"push on the document", [](JsonObject& j) { j.ArrayPush("p"); }, "[\"p\"]"},
      {"item of an object", [](JsonObject& j) { j.SetItem(0, "v"); }, "{\"a\":1,\"b\":{\"c\":[1,2]},\"0\":\"v\"}"},
      {"remove from an object", [](JsonObject& j) { j.RemoveAt(0); }, start},
      {"clear", [](JsonObject& j) { j.Clear(); }, "{}"},
      {"reset 0", [](JsonObject& j) { j.Reset(0); }, "null"},
      {"reset 4", [](JsonObject& j) { j.Reset(4); }, "{}"},
      {"reset 5", [](JsonObject& j) { j.Reset(5); }, "[]"},
      {"reset 2", [](JsonObject& j) { j.Reset(2); }, start},
      {"reset 6", [](JsonObject& j) { j.Reset(6); }, start},
      {"reset -1", [](JsonObject& j) { j.Reset(-1); }, start},
      {"root text", [](JsonObject& j) { j.SetRoot("t"); }, "\"t\""},
      {"root raw", [](JsonObject& j) { j.SetRoot("[1,{}]", true); }, "[1,{}]"},
      {"root unreadable", [](JsonObject& j) { j.SetRoot("[1,", true); }, start},
      {"fresh document", [](JsonObject& j) { j.InitScript(); }, "{}"},
  };
  for (const auto& c : cases) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(start));
    c.change(json);
    EXPECT_EQ(json.ToText(), c.after) << c.what;
  }
}

// On an array document SetItem pads with null up to the index, so item 2 of an empty array comes
// after two nulls. A negative index, an index past the end for RemoveAt, and unreadable JSON are
// ignored. A null document takes neither elements nor members.
TEST(JsonObject, ArrayItemsOfTheDocument) {
  JsonObject json;
  json.Reset(5);
  json.SetItem(2, "v");
  EXPECT_EQ(json.ToText(), "[null,null,\"v\"]");
  json.SetItem(0, "{\"k\":1}", true);
  json.SetItem(1, "{bad", true);  // unreadable: no change
  json.SetItem(-1, "w");
  EXPECT_EQ(json.ToText(), "[{\"k\":1},null,\"v\"]");
  json.RemoveAt(3);  // past the end
  json.RemoveAt(-1);
  EXPECT_EQ(json.Count(), 3);
  json.RemoveAt(0);
  EXPECT_EQ(json.ToText(), "[null,\"v\"]");
  json.Reset(0);
  json.SetItem(0, "v");  // a null document takes no element
  json.SetText("a", "v");
  EXPECT_EQ(json.ToText(), "null");
}

// Names and values set from GBK bytes are stored as given, and only the quote is escaped on
// output: a second byte equal to a backslash inside a two-byte character is left as it is.
// Reparsing the output returns the same bytes, and setting the same name again updates the one
// member instead of adding a second.
TEST(JsonObject, GbkTextsAndNamesGoInAndComeOutByteForByte) {
  JsonObject json;
  const std::string name = "\xD7\xB4\xCC\xAC";              // 状态
  const std::string value = "\xC7\xA9\xCA\xD5 \x95\x5C\"";  // 签收, a character ending in "\", a quote
  json.SetText(name, value);
  EXPECT_EQ(json.GetText(name), value);
  EXPECT_EQ(json.ToText(), "{\"" + name + "\":\"\xC7\xA9\xCA\xD5 \x95\x5C\\\"\"}");
  EXPECT_EQ(json.Keys(), std::vector<std::string>{name});
  JsonObject again;
  ASSERT_TRUE(again.Parse(json.ToText()));
  EXPECT_EQ(again.GetText(name), value);
  json.SetText(name, "x");  // the same member, found by its GBK name
  EXPECT_EQ(json.Count(), 1);
}

// Copying a JsonObject shares one document, so a change made through the copy shows in the
// original. GetObject instead copies the value at a path into a document of its own, and a missing
// path gives a null object. After InitScript the copy starts a separate empty document and no
// longer affects the original.
TEST(JsonObject, CopiesShareTheDocumentAndGetObjectCopiesAValue) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(kReply));
  JsonObject copy = json;
  copy.SetText("State", "4");
  EXPECT_EQ(json.GetText("State"), "4");

  JsonObject trace = json.GetObject("Traces[1]");
  EXPECT_EQ(trace.GetText("AcceptStation"), "s1");
  trace.SetText("AcceptStation", "changed");
  EXPECT_EQ(json.GetText("Traces[1].AcceptStation"), "s1");
  EXPECT_EQ(json.GetObject("[1]").ToText(), "\"by index\"");
  EXPECT_EQ(json.GetObject("Missing").ToText(), "null");
  EXPECT_EQ(json.GetObject("Missing").Count("a"), 0);

  copy.InitScript();  // a document of its own from now on
  copy.SetText("State", "5");
  EXPECT_EQ(json.GetText("State"), "4");
  EXPECT_EQ(copy.ToText(), "{\"State\":\"5\"}");
}

// Rejected inputs include empty text, a bare null, script, cut-off text, a raw line break or an
// unescaped quote in a string, trailing text, single quotes, and bytes before the opening brace.
// Each leaves a null document, so the document's count is -2, a member's count is 0, and the text
// is "null".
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

// A raw CR or LF inside a string fails the parse, while a raw tab or another control byte is kept
// as read and escaped only on JSON output. CR and LF outside strings are white space.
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

// Bytes that are not valid UTF-8, and GBK second bytes equal to a backslash or a bracket, are kept
// as plain bytes, so reading and writing return the input unchanged.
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

// Escapes are turned into GBK bytes when read. An escaped backslash and an escaped slash become
// the plain characters.
TEST(JsonObject, EscapesBecomeGbk) {
  JsonObject json;
  ASSERT_TRUE(json.Parse("{\"a\":\"\\u5feb\\u9012\",\"b\":\"\\ud83d\\ude00\",\"c\":\"x\\u0000y\",\"d\":\"\\\\\\/\"}"));
  EXPECT_EQ(json.GetText("a"), "\xBF\xEC\xB5\xDD");
  EXPECT_EQ(json.GetText("b"), "?");  // one character GBK cannot hold
  EXPECT_EQ(json.GetText("c"), "x");  // a text ends at its first zero byte
  EXPECT_EQ(json.GetText("d"), "\\/");
}

// A document may be a single text, and then its count is 0. Nesting has a depth limit between 500
// and 100000 brackets, beyond which the parse fails.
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
