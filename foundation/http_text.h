// Text operations the HTTP client is made of, also used on their own by the
// reply readers: text between two markers, URL parts, cookie lists.
// All texts are GBK bytes; searches match only at character starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zentrova {

// The text after the first match of `startMarker` up to the next match of
// `endMarker`; empty when either is missing. "#引号" in a marker stands for a
// double quote. `startPos` is 1-based (below 1 means the first byte).
std::string GetTextBetween(std::string_view text, std::string_view startMarker,
                           std::string_view endMarker, int startPos = 0,
                           bool ignoreCase = false);

// The trimmed text after the first ":"; empty when there is none.
std::string GetTextAfterColon(std::string_view text);

// Host of a URL in lower case ("http://" assumed when no scheme is given),
// with its ":port" only when `keepPort`.
std::string GetUrlHost(std::string_view url, bool keepPort = false);
// The explicit port, else 443 for "https" URLs and 80 for the rest.
int GetUrlPort(std::string_view url);
// Everything from the first "/" after the host, in the URL's own case; "/" when none.
std::string GetUrlPath(std::string_view url);

// Merges cookie lists: the new cookies first, then the old ones whose names
// the new list does not hold; "name=deleted" entries are dropped. Both
// variables lose their blanks; `oldCookies` receives the result, which is
// also returned.
std::string MergeCookies(std::string& oldCookies, std::string& newCookies);
// The trimmed text before the first "=" (the whole cookie trimmed when none).
std::string GetCookieName(std::string_view cookie);
bool HasCookieName(const std::vector<std::string>& cookies, std::string_view name);
// Keeps the first occurrence of each item, in order.
std::string RemoveDuplicateItems(std::string_view text, std::string_view separator);
// 1-based index of the first item equal to `text`, -1 when none.
int FindTextInArray(const std::vector<std::string>& items, std::string_view text);

}  // namespace zentrova

namespace zentrova {

// Reply-header readers shared by the two request operations; `rawHeaders` is
// the status line and header lines, each ending in CR LF.

// Rewrites every "Set-Cookie" in any ASCII case as "Set-Cookie".
std::string NormalizeSetCookieCase(std::string_view rawHeaders);
// The cookies the reply set, joined by "; ". Lines count that hold
// "Set-Cookie" in exact case; the cookie is the value up to its first ";".
// A line without ";" gives its value when `keepValueWithoutSemicolon`, else
// an empty cookie (the text variant's older rule).
std::string CookiesFromRawHeaders(std::string_view rawHeaders, bool keepValueWithoutSemicolon);
// The value of the last "Location:" line; `previous` when no line has one;
// the whole header text when the value found is empty.
std::string LocationFromRawHeaders(std::string_view rawHeaders, std::string_view previous);

}  // namespace zentrova
