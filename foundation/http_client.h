// Synchronous HTTP exchanges on libcurl, one easy handle per call; safe to
// call from several threads at once. Besides the body, every reply says
// whether the exchange worked, so a failed request is never mistaken for an
// empty answer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentrova {

enum class HttpError {
  None,      // a whole reply arrived (look at `status` for its HTTP status)
  BadUrl,    // no host, a port outside 1..65535, or bytes a URL cannot hold
  Connect,   // refused, unreachable or no name
  Timeout,   // connect or whole-exchange time-out
  TooLarge,  // the body went past the request's maxBody
  Transfer,  // anything else the transfer reported
};

inline constexpr size_t kMaxHttpBody = 16u * 1024u * 1024u;

// The request's verb. The text form knows only POST: it sends kHead as a GET that carries the
// body. A value outside the three is taken as kGet.
enum class HttpMethod : int32_t { kGet = 0, kPost = 1, kHead = 2 };

// One request. Members marked in-out are updated by the call.
struct HttpRequest {
  std::string url;                       // "http://" or "https://" URL
  HttpMethod method = HttpMethod::kGet;
  std::string postText;                  // body when `postBytes` is empty
  std::optional<std::string> cookies;    // in-out: when set (even empty) sent and merged with the reply's
  std::string headers;                   // in-out: extra lines joined by CR LF; receives the block sent
  bool noRedirect = false;
  std::string postBytes;                 // in-out: receives the post text's bytes when empty
  // RequestHttpBytes: a non-empty proxy ("host:port") is used. RequestHttpText:
  // a proxy is set up when the member is present and then serves http URLs only.
  std::optional<std::string> proxy;
  std::string location;                  // in-out, RequestHttpText only
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds totalTimeout{30'000};
  size_t maxBody = kMaxHttpBody;  // a longer body ends the exchange with TooLarge
};

struct HttpReply {
  std::string body;             // bytes as read (RequestHttpText: GBK text)
  std::string rawHeaders;       // status line and header lines, CR LF each
  std::string returnedCookies;  // cookies the reply set, "a=1; b=2"
  int status = 0;               // HTTP status of the last reply, 0 when none arrived
  HttpError error = HttpError::None;
  std::string errorText;        // what went wrong, for logs and messages (ASCII)

  // A whole reply arrived (any status).
  bool Exchanged() const { return error == HttpError::None && status != 0; }
  // A whole reply with a 2xx status arrived.
  bool Succeeded() const { return Exchanged() && status >= 200 && status < 300; }
};

HttpReply RequestHttpBytes(HttpRequest& request);
HttpReply RequestHttpText(HttpRequest& request);

// While one lives on a thread, that thread's requests are abandoned as soon as
// `abandon` turns true (checked at least about once a second while a request
// waits), and none is begun while it is true; such a request fails with
// HttpError::Transfer. Scopes nest; each belongs to the thread that made it.
class HttpAbandonScope {
 public:
  explicit HttpAbandonScope(const std::atomic<bool>& abandon);
  ~HttpAbandonScope();
  HttpAbandonScope(const HttpAbandonScope&) = delete;
  HttpAbandonScope& operator=(const HttpAbandonScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// While one lives on a thread, every request of that thread that could not
// reach its server (HttpError::Connect: refused, unreachable, no name;
// HttpError::Timeout) raises `count`; a request abandoned, refused by its
// server or answered badly does not. Scopes nest (the innermost counts); each
// belongs to the thread that made it.
class HttpUnreachableTally {
 public:
  explicit HttpUnreachableTally(int& count);
  ~HttpUnreachableTally();
  HttpUnreachableTally(const HttpUnreachableTally&) = delete;
  HttpUnreachableTally& operator=(const HttpUnreachableTally&) = delete;

 private:
  int* previous_;
};

// The forms the program's own callers use: everything else left out.
HttpReply RequestHttpBytes(std::string_view url, HttpMethod method = HttpMethod::kGet,
                           std::string_view postText = {});
HttpReply RequestHttpText(std::string_view url);

// Hands a reply's body back once read: the calling thread's next request reads
// its reply into that storage. A run's every row then reuses one buffer where
// it would allocate and free one (a body above 64 KiB is let go instead).
void RecycleHttpBody(std::string&& body);

}  // namespace zentrova
