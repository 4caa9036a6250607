/*
 * Splits and rebuilds GBK text for the HTTP client: marker searches, URL host, port and path, and
 * cookie-list merging and extraction from raw reply headers. The code treats FindText's result as
 * a 1-based position and a negative value as "not found", so every substring taken from it
 * subtracts one. LowerAscii and the port scan step by whole GBK characters, so a trailing byte of
 * a two-byte character is never altered or taken for a separator.
 */
#include "foundation/http_text.h"

#include "foundation/gbk.h"
#include "foundation/gbk_literal.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

// Held as GBK bytes so the replacement in GetTextBetween compares like with like.
constexpr GbkText kQuoteWord = GbkTextOf<"#引号">;

std::string Join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(items[i]);
  }
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (size_t pos = 0; pos < out.size();) {
    size_t len = GbkCharLength(out, pos);
    // Only one-byte characters are lowered; a GBK trailing byte in the 'A'..'Z' range belongs to
    // its character and stays as it is.
    if (len == 1 && out[pos] >= 'A' && out[pos] <= 'Z') out[pos] = static_cast<char>(out[pos] + 32);
    pos += len;
  }
  return out;
}

}  // namespace

std::string GetTextBetween(std::string_view text, std::string_view startMarker,
                           std::string_view endMarker, int startPos, bool ignoreCase) {
  return TextBetweenMarkers(text, ReplaceText(startMarker, kQuoteWord, "\""),
                            ReplaceText(endMarker, kQuoteWord, "\""), startPos, ignoreCase);
}

std::string GetTextAfterColon(std::string_view text) {
  int colon = FindText(text, ":");
  if (colon < 0) return {};
  // With a 1-based colon position, substr(colon) starts just past the colon.
  return TrimText(text.substr(static_cast<size_t>(colon)));
}

std::string GetUrlHost(std::string_view url, bool keepPort) {
  std::string lowered = LowerAscii(url);
  if (lowered.empty() || lowered.back() != '/') lowered.push_back('/');
  std::string host;
  if (lowered.rfind("https://", 0) == 0) {
    host = GetTextBetween(lowered, "https://", "/");
  } else {
    if (FindText(lowered, "http://") < 0) lowered.insert(0, "http://");
    host = GetTextBetween(lowered, "http://", "/");
  }
  if (!keepPort) {
    int colon = FindText(host, ":");
    // A colon at 1-based position p leaves p-1 bytes, e.g. "a.com:81" keeps "a.com".
    if (colon > 0) host.resize(static_cast<size_t>(colon - 1));
  }
  return host;
}

int GetUrlPort(std::string_view url) {
  const std::string host = GetUrlHost(url, true);
  size_t lastColon = std::string::npos;
  for (size_t pos = 0; pos < host.size(); pos += GbkCharLength(host, pos)) {
    if (host[pos] == ':') lastColon = pos;
  }
  if (lastColon != std::string::npos) return TextToInteger(std::string_view(host).substr(lastColon + 1));
  return LowerAscii(url.substr(0, 5)) == "https" ? 443 : 80;
}

std::string GetUrlPath(std::string_view url) {
  const std::string host = GetUrlHost(url);
  const std::string lowered = LowerAscii(url);
  int from = 1;
  if (lowered.rfind("http://", 0) == 0) from = 8;
  else if (lowered.rfind("https://", 0) == 0) from = 9;
  int a = FindText(url, host, from, true);
  if (a < 0) return "/";
  int b = FindText(url, "/", a);
  if (b < 0) return "/";
  return std::string(url.substr(static_cast<size_t>(b - 1)));
}

std::string GetCookieName(std::string_view cookie) {
  int eq = FindText(cookie, "=");
  if (eq < 0) return TrimText(cookie);
  return TrimText(cookie.substr(0, static_cast<size_t>(eq - 1)));
}

bool HasCookieName(const std::vector<std::string>& cookies, std::string_view name) {
  for (const auto& cookie : cookies) {
    if (GetCookieName(cookie) == name) return true;
  }
  return false;
}

std::string RemoveDuplicateItems(std::string_view text, std::string_view separator) {
  std::vector<std::string> kept;
  for (auto& item : SplitText(text, separator)) {
    if (FindTextInArray(kept, item) < 0) kept.push_back(std::move(item));
  }
  return Join(kept, separator);
}

int FindTextInArray(const std::vector<std::string>& items, std::string_view text) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == text) return static_cast<int>(i) + 1;
  }
  return -1;
}

std::string MergeCookies(std::string& oldCookies, std::string& newCookies) {
  oldCookies = RemoveBlanks(oldCookies);
  newCookies = RemoveBlanks(newCookies);
  const std::vector<std::string> oldItems = SplitText(oldCookies, ";");
  std::vector<std::string> merged = SplitText(newCookies, ";");
  // A copy taken before old items are appended, so each old cookie is tested only against the
  // reply's new cookies.
  const std::vector<std::string> newItems = merged;
  for (const auto& item : oldItems) {
    // Example: old "a=1;b=2", new "b=3" merges to "b=3; a=1".
    if (!HasCookieName(newItems, GetCookieName(item))) merged.push_back(item);
  }
  std::string joined;
  for (const auto& item : merged) {
    if (item.size() >= 8 && item.compare(item.size() - 8, 8, "=deleted") == 0) continue;
    joined.append(item).append("; ");
  }
  // Drops the trailing "; " left by the loop; an empty list stays empty.
  if (joined.size() >= 2) joined.resize(joined.size() - 2);
  oldCookies = RemoveDuplicateItems(joined, "; ");
  return oldCookies;
}

std::string NormalizeSetCookieCase(std::string_view rawHeaders) {
  // Lets CookiesFromRawHeaders search in exact case and still find headers written in any case.
  return ReplaceText(rawHeaders, "Set-Cookie", "Set-Cookie", /*ignoreCase=*/true);
}

std::string CookiesFromRawHeaders(std::string_view rawHeaders, bool keepValueWithoutSemicolon) {
  std::string cookies;
  for (const auto& line : SplitText(rawHeaders, "\r\n")) {
    if (FindText(line, "Set-Cookie") < 0) continue;
    std::string cookie;
    if (FindText(line, ";") >= 0) {
      cookie = TrimText(GetTextBetween(line, "Set-Cookie:", ";"));
    } else if (keepValueWithoutSemicolon) {
      cookie = TrimText(ReplaceText(line, "Set-Cookie:", "", /*ignoreCase=*/true));
    }
    // Appended even when empty, so without `keepValueWithoutSemicolon` a line lacking ";" still
    // adds a separator.
    cookies.append(cookie).append("; ");
  }
  if (cookies.size() >= 2) cookies.resize(cookies.size() - 2);
  return cookies;
}

std::string LocationFromRawHeaders(std::string_view rawHeaders, std::string_view previous) {
  std::string location(previous);
  for (const auto& line : SplitText(rawHeaders, "\r\n")) {
    // Overwritten on each match, so the last "Location:" line gives the value.
    if (FindText(line, "Location:") >= 0) location = GetTextAfterColon(line);
  }
  if (location.empty()) location = rawHeaders;
  return location;
}

}  // namespace zentrova
