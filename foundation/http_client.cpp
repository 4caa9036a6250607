#include "foundation/http_client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "foundation/codec.h"
#include "foundation/http_text.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

constexpr std::string_view kBytesAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr std::string_view kTextAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; Tavik; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";
// The header text the callers get when no reply header could be read (the
// size of the buffer the older client read headers into).
constexpr size_t kRawHeaderLimit = 5000;

enum class Variant { Bytes, Text };

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool Contains(std::string_view text, std::string_view word, bool ignoreCase = false) {
  return FindText(text, word, 1, ignoreCase) >= 0;
}

// Drops CR, LF and other control bytes so that no text can start a header line of its own.
std::string SingleLine(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
  }
  return out;
}

std::string UserAgent(std::string_view headers, Variant variant) {
  if (!Contains(headers, "User-Agent:", true)) {
    return std::string(variant == Variant::Bytes ? kBytesAgent : kTextAgent);
  }
  std::string agent = TrimText(GetTextBetween(headers, "User-Agent:", "\r\n"));
  if (agent.empty()) agent = GetTextAfterColon(headers);
  // The fallback above can reach past the end of its line: keep only the first line.
  size_t lineEnd = agent.find_first_of("\r\n");
  if (lineEnd != std::string::npos) agent.resize(lineEnd);
  return SingleLine(agent);
}

void BuildHeaderBlock(std::string& block, const HttpRequest& request, Variant variant) {
  if (variant == Variant::Bytes) {
    if (block.empty()) block = "Accept: */*";
    else if (!Contains(block, "Accept:")) block += "\r\nAccept: */*";
    if (!Contains(block, "Referer:")) block += "\r\nReferer: " + request.url;
  } else {
    if (block.empty()) block = "Referer: " + request.url;
    else if (!Contains(block, "Referer:")) block += "\r\nReferer: " + request.url;
    if (!Contains(block, "Accept:")) block += "\r\nAccept: */*";
  }
  if (!Contains(block, "Accept-Language:")) block += "\r\nAccept-Language: zh-cn";
  if (!Contains(block, "Content-Type:")) block += "\r\nContent-Type: application/x-www-form-urlencoded";
  if (request.cookies && !request.cookies->empty()) block += "\r\nCookie: " + SingleLine(*request.cookies);
}

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
  std::string body;
  std::string headers;
  size_t maxBody = kMaxHttpBody;
  size_t announced = 0;  // Content-Length of the reply being read, 0 when none
  bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  if (bytes > transfer->maxBody - transfer->body.size()) {
    transfer->tooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  // The announced length (within the cap) in one allocation, not a doubling string.
  if (transfer->body.empty() && transfer->announced > bytes) transfer->body.reserve(transfer->announced);
  transfer->body.append(data, bytes);
  return bytes;
}

// Whether `text` starts with the ASCII word `word`, letters in either case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    const auto a = static_cast<unsigned char>(text[k]), b = static_cast<unsigned char>(word[k]);
    if (a != b && !(a >= 'A' && a <= 'Z' && a + 32 == b) && !(b >= 'A' && b <= 'Z' && b + 32 == a)) return false;
  }
  return true;
}

// Whether "Set-Cookie" (letters in either case) stands anywhere in `text`: where it does not,
// the reply set no cookie and its headers need no rewriting.
bool MentionsSetCookie(std::string_view text) {
  constexpr std::string_view kWord = "set-cookie";
  // Every reply's headers are looked through: a search for each case of the first letter, not a
  // look at every byte.
  for (const char first : {'s', 'S'}) {
    for (size_t at = text.find(first); at != std::string_view::npos && at + kWord.size() <= text.size();
         at = text.find(first, at + 1)) {
      if (StartsWithIgnoringCase(text.substr(at), kWord)) return true;
    }
  }
  return false;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  std::string_view line(data, bytes);
  // A new status line starts the headers of the next reply (interim 1xx,
  // redirects, proxy tunnels): only the last reply's headers are kept.
  if (line.rfind("HTTP/", 0) == 0) {
    transfer->headers.clear();
    transfer->announced = 0;
  }
  if (line.size() > 15 && StartsWithIgnoringCase(line, "Content-Length:")) {
    const unsigned long long length = std::strtoull(std::string(line.substr(15)).c_str(), nullptr, 10);
    transfer->announced = length <= transfer->maxBody ? static_cast<size_t>(length) : 0;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A reply's few header lines in one allocation rather than a growing string.
  if (transfer->headers.empty()) transfer->headers.reserve(512);
  transfer->headers.append(line).append("\r\n");
  return bytes;
}

HttpError ErrorOf(CURLcode code, const Transfer& transfer) {
  switch (code) {
    case CURLE_OK:
      return HttpError::None;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpError::BadUrl;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpError::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Timeout;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpError::TooLarge;
    case CURLE_WRITE_ERROR:
      return transfer.tooLarge ? HttpError::TooLarge : HttpError::Transfer;
    default:
      return HttpError::Transfer;
  }
}

// The abandon flag of the calling thread's innermost HttpAbandonScope.
thread_local const std::atomic<bool>* threadAbandon = nullptr;
// The count of the calling thread's innermost HttpUnreachableTally.
thread_local int* threadUnreachable = nullptr;
// A reply body handed back by RecycleHttpBody, for the thread's next request to read into.
thread_local std::string spareBody;
constexpr size_t kSpareBodyLimit = 64 * 1024;

int OnProgress(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(abandon)->load(std::memory_order_relaxed) ? 1 : 0;
}

bool UrlBytesUsable(std::string_view url) {
  for (char c : url) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// The verb a request goes out with, and whether it carries a body.
struct Verb {
  HttpMethod method = HttpMethod::kGet;  // as the variant reads the request's method
  const char* name = "GET";
  bool sendBody = false;
};

Verb VerbOf(const HttpRequest& request, Variant variant) {
  Verb verb;
  verb.method = request.method;
  if (variant == Variant::Bytes) {
    if (verb.method != HttpMethod::kPost && verb.method != HttpMethod::kHead) verb.method = HttpMethod::kGet;
    verb.name = verb.method == HttpMethod::kPost ? "POST" : verb.method == HttpMethod::kHead ? "HEAD" : "GET";
  } else {
    verb.name = verb.method == HttpMethod::kPost ? "POST" : "GET";
  }
  verb.sendBody = verb.method != HttpMethod::kGet;
  return verb;
}

// Where a request goes: the URL rebuilt from the parts the URL rules read, so
// that what is sent matches what those rules say; nothing for a URL they
// cannot use.
struct Target {
  std::string url;
  bool secure = false;
};

std::optional<Target> TargetOf(const std::string& url) {
  Target target;
  std::string head = url.substr(0, 5);
  for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  target.secure = head == "https";
  const std::string host = GetUrlHost(url);
  const int port = GetUrlPort(url);
  if (host.empty() || port < 1 || port > 65535 || !UrlBytesUsable(url)) return std::nullopt;
  // The scheme's own port is left out, so the Host line is the bare host.
  const bool defaultPort = port == (target.secure ? 443 : 80);
  target.url = std::string(target.secure ? "https://" : "http://") + host +
               (defaultPort ? "" : ":" + std::to_string(port)) + GetUrlPath(url);
  return target;
}

using HeaderList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Whether a line of curl's list names the header `name` (letters in either case), as curl looks
// for one of its own headers among the caller's.
bool NamesHeader(std::string_view line, std::string_view name) {
  return line.size() > name.size() && StartsWithIgnoringCase(line, name) &&
         (line[name.size()] == ':' || line[name.size()] == ';');
}

// The request's header block (CR LF between lines) as curl's list: a line
// without a name is left out, a line with a name and no value goes out empty.
// `agent`, when given and not blank, goes out as the list's first line unless
// the block names a User-Agent of its own (curl then sends that one instead of
// its option's): the bytes on the wire are those of curl's option, which
// stands right after Host when no proxy adds lines of its own, and curl writes
// a line of its list once where it formats its option's line twice (the
// figure: README, Benchmarks). `agentListed` says whether it did.
HeaderList HeaderListOf(const std::string& block, const std::string* agent, bool& agentListed) {
  std::vector<std::string> lines;
  bool namesAgent = false;
  for (size_t from = 0; from <= block.size();) {
    size_t end = block.find("\r\n", from);
    if (end == std::string::npos) end = block.size();
    std::string line = SingleLine(std::string_view(block).substr(from, end - from));
    size_t colon = line.find(':');
    // A line without a name would be sent as a bare line of its own.
    if (colon != std::string::npos && colon > 0) {
      // curl reads "Name:" with no value as "drop this header"; "Name;" sends it empty.
      if (line.find_first_not_of(' ', colon + 1) == std::string::npos) line = line.substr(0, colon) + ";";
      namesAgent = namesAgent || NamesHeader(line, "User-Agent");
      lines.push_back(std::move(line));
    }
    from = end + 2;
  }
  // curl leaves out a line of its list whose value is blank, and its option's line when empty.
  agentListed = agent && !namesAgent && agent->find_first_not_of(' ') != std::string::npos;
  if (agentListed) lines.insert(lines.begin(), "User-Agent: " + *agent);
  // The block goes out as it stands: no "Expect: 100-continue" round trip.
  lines.push_back("Expect:");
  HeaderList list;
  for (const std::string& line : lines) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next) {
      (void)list.release();
      list.reset(next);
    }
  }
  return list;
}

// The proxy a request goes through: only one the caller names, none from the environment.
std::string ProxyOf(const HttpRequest& request, Variant variant, const Target& target) {
  if (!request.proxy) return {};
  if (variant == Variant::Bytes) return *request.proxy;
  return target.secure ? std::string() : *request.proxy;  // an "http=" proxy serves http URLs only
}

// What a handle's options point at: all of it must outlive the transfer.
struct Exchange {
  Target target;
  std::string agent;
  HeaderList headers;
  bool agentListed = false;  // the agent goes out as the first line of `headers`, not as curl's option
  std::string proxy;
  Transfer transfer;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

// Sets every option of the request but its body on a handle that has all of them at their defaults.
void SetUpHandle(CURL* h, const HttpRequest& request, Variant variant, const Verb& verb, Exchange& x,
                 const std::atomic<bool>* abandon) {
  curl_easy_setopt(h, CURLOPT_URL, x.target.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, x.errorBuffer);
  if (!x.agentListed) curl_easy_setopt(h, CURLOPT_USERAGENT, x.agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, x.headers.get());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBody));
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.noRedirect ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x.transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x.transfer);

  curl_easy_setopt(h, CURLOPT_PROXY, x.proxy.c_str());
  // Without a proxy the exceptions to one mean nothing: saying so spares curl reading no_proxy
  // from the environment on every transfer.
  if (x.proxy.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, "");

  if (verb.method == HttpMethod::kHead && variant == Variant::Bytes) {
    // curl sends no body with HEAD; a HEAD reply has none to read either.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (verb.sendBody) {
    // A body also goes out with HEAD and (text form) GET; a POST keeps curl's
    // own verb handling so that a redirect turns it into a GET as browsers do.
    if (std::string_view(verb.name) != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.name);
  }
  if (abandon) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abandon));
  }
}

// The request's body, on a handle set up for it.
void SetBody(CURL* h, const HttpRequest& request, Variant variant, const Verb& verb) {
  if (!verb.sendBody || (verb.method == HttpMethod::kHead && variant == Variant::Bytes)) return;
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postBytes.size()));
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.postBytes.data());
}

// Everything a handle's set-up is made from, the body aside, as it stands in a request: the URL,
// the caller's headers (before the defaults are added), cookies, proxy, variant, method, redirects,
// both timeouts in ms, the body cap and the abandon flag. A kept set-up is compared with this in
// place: a run's every row finds it, and copying it each time cost more than the comparison.
using SetUpView = std::tuple<const std::string&, const std::string&, const std::optional<std::string>&,
                             const std::optional<std::string>&, Variant, HttpMethod, bool, long long, long long, size_t,
                             const std::atomic<bool>*>;
// The same fields copied: the set-up a handle keeps.
using SetUpKey = std::tuple<std::string, std::string, std::optional<std::string>, std::optional<std::string>, Variant,
                            HttpMethod, bool, long long, long long, size_t, const std::atomic<bool>*>;

SetUpView ViewOf(const HttpRequest& request, Variant variant, const std::atomic<bool>* abandon) {
  return {request.url,
          request.headers,
          request.cookies,
          request.proxy,
          variant,
          request.method,
          request.noRedirect,
          static_cast<long long>(request.connectTimeout.count()),
          static_cast<long long>(request.totalTimeout.count()),
          request.maxBody,
          abandon};
}

// One handle per thread, kept between requests: its connection cache lets the
// next request to the same server go out on the open connection instead of a
// new one (a query run sends thousands of small requests to one relay). After
// an exchange that worked without redirects the handle also keeps its options:
// the next request made the same way, its body aside (every row of a run),
// sets only its body, where setting everything again cost more than the rest
// of the request's own work (the figure: README, Benchmarks).
class ThreadCurlHandle {
 public:
  ~ThreadCurlHandle() {
    if (handle_) curl_easy_cleanup(handle_);
  }
  // The thread's handle; null when curl cannot make one.
  CURL* Get() {
    if (!handle_) handle_ = curl_easy_init();
    return handle_;
  }
  // Whether the handle holds the set-up `request` made so needs.
  bool Holds(const HttpRequest& request, Variant variant, const std::atomic<bool>* abandon) const {
    return kept_ && *kept_ == ViewOf(request, variant, abandon);
  }
  // Every option back at its default.
  void Reset() {
    kept_.reset();
    curl_easy_reset(handle_);
  }
  // The handle holds the set-up `key` stands for, which gave the caller `headers`.
  void Keep(SetUpKey key, const std::string& headers) {
    kept_ = std::move(key);
    headers_ = headers;
  }
  const std::string& KeptHeaders() const { return headers_; }
  Exchange& Of() { return x_; }

 private:
  CURL* handle_ = nullptr;
  Exchange x_;  // what the options point at
  std::optional<SetUpKey> kept_;
  std::string headers_;  // the header block of the kept set-up
};

// The reply of a finished transfer: its status, headers and cookies (merged
// into the request's), and for the text form the body as GBK text.
HttpReply ReplyOf(CURL* h, CURLcode code, HttpRequest& request, Variant variant, Exchange& x) {
  HttpReply reply;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  reply.error = ErrorOf(code, x.transfer);
  if (code != CURLE_OK) reply.errorText = x.errorBuffer[0] ? x.errorBuffer : curl_easy_strerror(code);
  if ((reply.error == HttpError::Connect || reply.error == HttpError::Timeout) && threadUnreachable) {
    ++*threadUnreachable;
  }
  if (reply.error != HttpError::None) status = x.transfer.headers.empty() ? 0 : status;
  reply.status = static_cast<int>(status);
  reply.body = std::move(x.transfer.body);
  reply.rawHeaders = std::move(x.transfer.headers);
  if (reply.rawHeaders.empty() || reply.rawHeaders.size() >= kRawHeaderLimit) {
    reply.rawHeaders.assign(kRawHeaderLimit, ' ');
  }

  if (variant == Variant::Bytes) {
    // Without a Set-Cookie line both leave the headers as they are and find no cookie.
    if (MentionsSetCookie(reply.rawHeaders)) {
      reply.rawHeaders = NormalizeSetCookieCase(reply.rawHeaders);
      reply.returnedCookies = CookiesFromRawHeaders(reply.rawHeaders, true);
    }
  } else {
    reply.returnedCookies = CookiesFromRawHeaders(reply.rawHeaders, false);
    request.location = LocationFromRawHeaders(reply.rawHeaders, request.location);
  }
  if (request.cookies) MergeCookies(*request.cookies, reply.returnedCookies);

  if (variant == Variant::Text) {
    size_t zero = reply.body.find('\0');
    if (zero != std::string::npos) reply.body.resize(zero);
    int utf8At = FindText(reply.body, "utf-8");
    if ((utf8At >= 1 && utf8At < 500) || Contains(reply.rawHeaders, "utf-8", true)) {
      reply.body = ConvertCharset(reply.body);
    }
  }
  return reply;
}

HttpReply Failed(HttpError error, std::string text) {
  HttpReply reply;
  reply.error = error;
  reply.errorText = std::move(text);
  reply.rawHeaders.assign(kRawHeaderLimit, ' ');
  return reply;
}

HttpReply Request(HttpRequest& request, Variant variant) {
  InitCurlOnce();
  const Verb verb = VerbOf(request, variant);
  const std::atomic<bool>* abandon = threadAbandon;
  thread_local ThreadCurlHandle thread;
  const bool kept = thread.Holds(request, variant, abandon);
  std::optional<SetUpKey> key;  // taken before the defaults join the headers
  std::optional<Target> target;
  if (!kept) {
    key.emplace(ViewOf(request, variant, abandon));
    target = TargetOf(request.url);
    if (!target) return Failed(HttpError::BadUrl, "unusable URL");
  }
  CURL* h = thread.Get();
  if (!h) return Failed(HttpError::Transfer, "no curl handle");

  Exchange& x = thread.Of();
  if (kept) {
    request.headers = thread.KeptHeaders();
  } else {
    thread.Reset();
    x.target = std::move(*target);
    x.agent = UserAgent(request.headers, variant);
    x.proxy = ProxyOf(request, variant, x.target);
    BuildHeaderBlock(request.headers, request, variant);
    // Through a proxy curl puts lines of its own between its agent line and the list's lines.
    x.headers = HeaderListOf(request.headers, x.proxy.empty() ? &x.agent : nullptr, x.agentListed);
    SetUpHandle(h, request, variant, verb, x, abandon);
  }
  if (verb.sendBody && request.postBytes.empty()) request.postBytes = request.postText;
  SetBody(h, request, variant, verb);
  x.transfer = Transfer{};
  x.transfer.body = std::move(spareBody);
  x.transfer.body.clear();
  x.transfer.maxBody = request.maxBody;
  x.errorBuffer[0] = '\0';

  if (abandon && abandon->load(std::memory_order_relaxed)) {
    thread.Reset();
    return Failed(HttpError::Transfer, "abandoned");
  }
  const CURLcode code = curl_easy_perform(h);
  HttpReply reply = ReplyOf(h, code, request, variant, x);
  // The body's pointer is this call's: a kept set-up gets the next one's before it is used.
  // A redirect or a failure may leave the handle changed in ways its options do not show.
  if (code == CURLE_OK && request.noRedirect) {
    if (!kept) thread.Keep(std::move(*key), request.headers);
  } else {
    thread.Reset();
  }
  return reply;
}

}  // namespace

HttpAbandonScope::HttpAbandonScope(const std::atomic<bool>& abandon) : previous_(threadAbandon) {
  threadAbandon = &abandon;
}
HttpAbandonScope::~HttpAbandonScope() { threadAbandon = previous_; }

HttpUnreachableTally::HttpUnreachableTally(int& count) : previous_(threadUnreachable) { threadUnreachable = &count; }
HttpUnreachableTally::~HttpUnreachableTally() { threadUnreachable = previous_; }

void RecycleHttpBody(std::string&& body) {
  if (body.capacity() <= kSpareBodyLimit) spareBody = std::move(body);
}

HttpReply RequestHttpBytes(HttpRequest& request) { return Request(request, Variant::Bytes); }
HttpReply RequestHttpText(HttpRequest& request) { return Request(request, Variant::Text); }

HttpReply RequestHttpBytes(std::string_view url, HttpMethod method, std::string_view postText) {
  HttpRequest request;
  request.url = url;
  request.method = method;
  request.postText = postText;
  return RequestHttpBytes(request);
}

HttpReply RequestHttpText(std::string_view url) {
  HttpRequest request;
  request.url = url;
  return RequestHttpText(request);
}

}  // namespace zentrova
