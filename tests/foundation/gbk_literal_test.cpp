#include "foundation/gbk_literal.h"

#include <gtest/gtest.h>

namespace zentrova {
namespace {

// The program's texts are compared elsewhere against G("…"), which goes
// through the same conversion; these bytes pin the conversion itself for the
// marks whose GBK codes differ between charset tables.
TEST(GbkLiteral, ConvertsToTheGbkBytesTheProgramShows) {
  struct Case {
    const std::string& gbk;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"查询失败"_gbk, "\xB2\xE9\xD1\xAF\xCA\xA7\xB0\xDC"},
      {"’"_gbk, "\xA1\xAF"},
      {"　"_gbk, "\xA1\xA1"},
      {"【签收】"_gbk, "\xA1\xBE\xC7\xA9\xCA\xD5\xA1\xBF"},
      {"，！：？"_gbk, "\xA3\xAC\xA3\xA1\xA3\xBA\xA3\xBF"},
      {"（）。"_gbk, "\xA3\xA8\xA3\xA9\xA1\xA3"},
      {"……"_gbk, "\xA1\xAD\xA1\xAD"},
      {"时效丨分钟"_gbk, "\xCA\xB1\xD0\xA7\xD8\xAD\xB7\xD6\xD6\xD3"},
      {"h未更新%"_gbk, "h\xCE\xB4\xB8\xFC\xD0\xC2%"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.gbk, c.bytes) << GbkToUtf8(c.bytes);
}

TEST(GbkLiteral, ConvertsEachTextOnceAndSharesIt) {
  const std::string* first = &"订阅成功"_gbk;
  EXPECT_EQ(&"订阅成功"_gbk, first);
  EXPECT_EQ(&GbkTextOf<"订阅成功">.str(), first);
  EXPECT_NE(&"订阅失败"_gbk, first);
}

TEST(GbkLiteral, NamedTextReadsAsItsGbkBytes) {
  constexpr GbkText signedText = GbkTextOf<"已签收">;
  constexpr GbkText notSignedText = GbkTextOf<"未签收">;
  const std::string gbk = "\xD2\xD1\xC7\xA9\xCA\xD5";
  EXPECT_TRUE(signedText == gbk);
  EXPECT_TRUE(gbk == signedText);
  EXPECT_FALSE(notSignedText == gbk);
  EXPECT_EQ(std::string(signedText), gbk);
  EXPECT_EQ(std::string_view(signedText).size(), 6u);
  EXPECT_EQ("[" + signedText, "[" + gbk);
  EXPECT_EQ(signedText + "]", gbk + "]");
  EXPECT_EQ(std::string(true ? signedText : notSignedText), gbk);
  EXPECT_STREQ(signedText.c_str(), gbk.c_str());
}

}  // namespace
}  // namespace zentrova
