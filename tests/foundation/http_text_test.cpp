/*
 * Checks the text helpers used around HTTP replies against fixed expectations: extracting text
 * between markers, splitting at a colon, taking a URL apart into host, port and path, merging and
 * de-duplicating cookies, and reading cookies and Location from raw header text. The table tests
 * loop over case structs and tag each failure with its input, so a failing row names itself. The
 * cookie merge cases also check that both input strings are rewritten in place.
 */
#include "foundation/http_text.h"

#include <gtest/gtest.h>

namespace zentrova {
namespace {

struct BetweenCase {
  std::string text, start, end, expected;
};

// A missing start marker, a missing end marker or an empty end marker each give empty text, while
// an empty start marker reads from the beginning. In GBK text a marker whose bytes appear only
// across the boundary of two two-byte characters must be skipped, not matched.
TEST(GetTextBetween, CaseTable) {
  const std::string quote = "#\xD2\xFD\xBA\xC5";  // "#引号"
  const BetweenCase cases[] = {
      {"time=12:00&&context=X&&", "time=", "&&context=", "12:00"},
      {"a]b[c]", "[", "]", "c"},
      {"[]", "[", "]", ""},
      {"abc", "x", "c", ""},
      {"abc", "a", "x", ""},
      {"abc", "a", "", ""},
      {"abc]d", "", "]", "abc"},
      {"x\"y\"z", quote, quote, "y"},
      {"k=\"v\";", "k=" + quote, quote + ";", "v"},
      // A marker that only straddles two GBK characters is not a match:
      // "\xB0\xA1" "\xA1\xB0" holds "\xA1\xA1" across the boundary.
      {"\xB0\xA1\xA1\xB0[x]", "\xA1\xA1", "]", ""},
      {"\xB0\xA1[\xC4\xE3]", "[", "]", "\xC4\xE3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetTextBetween(c.text, c.start, c.end), c.expected) << c.text << " / " << c.start;
  }
}

// The fourth argument is where the search begins: from 3, "[a][b]" skips the first pair and yields
// "b". The fifth argument makes the match ignore case, so "x=" finds "X=" only when it is true.
TEST(GetTextBetween, StartPositionAndCase) {
  EXPECT_EQ(GetTextBetween("[a][b]", "[", "]", 3), "b");
  EXPECT_EQ(GetTextBetween("X=1;", "x=", ";"), "");
  EXPECT_EQ(GetTextBetween("X=1;", "x=", ";", 0, true), "1");
}

// White space before and after the value is trimmed, including the two-byte pair around x in the
// third case. Colons after the first stay in the value, and text with no colon yields empty.
TEST(GetTextAfterColon, TrimsAndNeedsAColon) {
  EXPECT_EQ(GetTextAfterColon("Location: /p/q"), "/p/q");
  EXPECT_EQ(GetTextAfterColon("a: b:c  "), "b:c");
  EXPECT_EQ(GetTextAfterColon("a:\xA1\xA1x\xA1\xA1"), "x");
  EXPECT_EQ(GetTextAfterColon("no colon"), "");
}

struct UrlCase {
  std::string url, host, hostWithPort;
  int port;
  std::string path;
};

// The host comes back in lower case. The port defaults to 80 or 443 by scheme and is added to the
// host only when the URL writes it. The path keeps its case and query and is "/" when absent. A
// URL without a scheme is read as host:port/path.
TEST(UrlParts, CaseTable) {
  const UrlCase cases[] = {
      {"http://Relay.Example:88/a/b?c=1", "relay.example", "relay.example:88", 88, "/a/b?c=1"},
      {"http://host", "host", "host", 80, "/"},
      {"https://host/x", "host", "host", 443, "/x"},
      {"HTTP://HOST.COM/Path/X?Q=A", "host.com", "host.com", 80, "/Path/X?Q=A"},
      {"host:8080/p", "host", "host:8080", 8080, "/p"},
      {"https://h:1/", "h", "h:1", 1, "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetUrlHost(c.url), c.host) << c.url;
    EXPECT_EQ(GetUrlHost(c.url, true), c.hostWithPort) << c.url;
    EXPECT_EQ(GetUrlPort(c.url), c.port) << c.url;
    EXPECT_EQ(GetUrlPath(c.url), c.path) << c.url;
  }
}

// MergeCookies writes its result back into oldCookies and rewrites newCookies without the space
// after ';'. New cookies come first and replace old ones of the same name, and a value of
// "deleted" removes that name altogether: a=0 gives way to a=1, and d disappears.
TEST(Cookies, MergeKeepsNewFirstAndDropsDeleted) {
  std::string oldCookies = "x=9; a=0; d=1";
  std::string newCookies = "a=1; d=deleted";
  EXPECT_EQ(MergeCookies(oldCookies, newCookies), "a=1; x=9");
  EXPECT_EQ(oldCookies, "a=1; x=9");
  EXPECT_EQ(newCookies, "a=1;d=deleted");
}

// Empty inputs give empty output, a repeated old cookie is kept once, and spaces around '=' are
// dropped, so "s = 1" becomes "s=1".
TEST(Cookies, MergeEdgeCases) {
  std::string oldCookies, newCookies;
  EXPECT_EQ(MergeCookies(oldCookies, newCookies), "");
  oldCookies = "a=1; a=1; b=2";
  newCookies = "";
  EXPECT_EQ(MergeCookies(oldCookies, newCookies), "a=1; b=2");
  oldCookies = "";
  newCookies = "s = 1";
  EXPECT_EQ(MergeCookies(oldCookies, newCookies), "s=1");
}

// GetCookieName trims and stops at the first '=', so a value holding its own '=' is left out.
// HasCookieName compares whole names, not prefixes. RemoveDuplicateItems keeps first occurrences,
// one empty item included. FindTextInArray returns the last matching index, here 2 for the two
// "y", compares case-sensitively and gives -1 when nothing matches.
TEST(Cookies, NamesAndLists) {
  EXPECT_EQ(GetCookieName(" sid = abc=d"), "sid");
  EXPECT_EQ(GetCookieName(" flag "), "flag");
  EXPECT_TRUE(HasCookieName({"a=1", "b=2"}, "b"));
  EXPECT_FALSE(HasCookieName({"a=1", "bb=2"}, "b"));
  EXPECT_EQ(RemoveDuplicateItems("a; b; a; ; b; c", "; "), "a; b; ; c");
  EXPECT_EQ(RemoveDuplicateItems("", "; "), "");
  EXPECT_EQ(FindTextInArray({"x", "y", "y"}, "y"), 2);
  EXPECT_EQ(FindTextInArray({"x"}, "X"), -1);
  EXPECT_EQ(FindTextInArray({}, ""), -1);
}

// NormalizeSetCookieCase rewrites lower-case set-cookie header names so that they match the exact
// case. With true, both cookies are then collected, each cut at its first ';'.
TEST(ReplyHeaders, CookiesByVariant) {
  const std::string raw =
      "HTTP/1.1 200 OK\r\nset-cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nContent-Length: 0\r\n\r\n";
  const std::string normalized = NormalizeSetCookieCase(raw);
  EXPECT_NE(normalized.find("Set-Cookie: a=1; path=/"), std::string::npos);
  EXPECT_EQ(CookiesFromRawHeaders(normalized, true), "a=1; b=2");
  // The text variant counts exact-case lines only and gives an empty cookie
  // for a line without ";".
  EXPECT_EQ(CookiesFromRawHeaders(raw, false), "");
  EXPECT_EQ(CookiesFromRawHeaders("Set-Cookie: s=1; HttpOnly\r\nSet-Cookie: t=2; x\r\n", false), "s=1; t=2");
  EXPECT_EQ(CookiesFromRawHeaders("HTTP/1.1 200 OK\r\n\r\n", true), "");
}

// When Location appears more than once the last one wins, and with none the fallback is returned.
// An empty Location header yields the whole raw header text, as the third case shows.
TEST(ReplyHeaders, Location) {
  EXPECT_EQ(LocationFromRawHeaders("HTTP/1.1 302 Found\r\nLocation: /one\r\nLocation: http://h:8/two\r\n\r\n", "old"),
            "http://h:8/two");
  EXPECT_EQ(LocationFromRawHeaders("HTTP/1.1 200 OK\r\n\r\n", "old"), "old");
  const std::string raw = "HTTP/1.1 200 OK\r\nLocation:\r\n\r\n";
  EXPECT_EQ(LocationFromRawHeaders(raw, "old"), raw);
}

}  // namespace
}  // namespace zentrova
