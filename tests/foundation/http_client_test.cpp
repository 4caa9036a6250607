#include "foundation/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "local_http_server.h"

namespace zentrova {
namespace {

using test::LocalHttpServer;
using test::MakeReply;
using test::RawHttpServer;
using namespace std::chrono_literals;

constexpr char kAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr char kTextAgent[] =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; Tavik; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";

// A request as it arrived, cut into its parts.
struct SeenRequest {
  std::string requestLine;
  std::vector<std::string> headers;
  std::string body;
};

SeenRequest Cut(const std::string& raw) {
  SeenRequest seen;
  size_t headEnd = raw.find("\r\n\r\n");
  EXPECT_NE(headEnd, std::string::npos) << raw;
  if (headEnd == std::string::npos) return seen;
  seen.body = raw.substr(headEnd + 4);
  size_t from = 0;
  bool first = true;
  while (from < headEnd) {
    size_t end = raw.find("\r\n", from);
    if (end > headEnd) end = headEnd;
    std::string line = raw.substr(from, end - from);
    if (first) seen.requestLine = line;
    else seen.headers.push_back(line);
    first = false;
    from = end + 2;
  }
  return seen;
}

std::string HostLine(const RawHttpServer& server) { return "Host: 127.0.0.1:" + std::to_string(server.port()); }

TEST(RequestHttpBytes, SendsTheDefaultHeaderBlockAndTheBodyUnchanged) {
  RawHttpServer server(MakeReply(200, "{\"ok\":1}"));
  const std::string url = server.Url("/a/b?c=1");
  // GBK bytes (0x80 and above), a quote, a backslash and a tab, as the body carries them.
  const std::string body = "{\"num\":\"\xB2\xE2\xCA\xD4\\\"\t\x81\x40\xFE\xFE\"}";
  HttpRequest request;
  request.url = url;
  request.method = HttpMethod::kPost;
  request.postText = body;
  const HttpReply reply = RequestHttpBytes(request);
  ASSERT_TRUE(reply.Succeeded()) << reply.errorText;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"ok\":1}");

  ASSERT_EQ(server.Requests().size(), 1u);
  const SeenRequest seen = Cut(server.Requests()[0]);
  EXPECT_EQ(seen.requestLine, "POST /a/b?c=1 HTTP/1.1");
  const std::vector<std::string> expected = {
      HostLine(server),
      std::string("User-Agent: ") + kAgent,
      "Accept: */*",
      "Referer: " + url,
      "Accept-Language: zh-cn",
      "Content-Type: application/x-www-form-urlencoded",
      "Content-Length: " + std::to_string(body.size()),
  };
  EXPECT_EQ(seen.headers, expected);
  EXPECT_EQ(seen.body, body);
  // The in-out members receive the block and the bytes that went out.
  EXPECT_EQ(request.headers, "Accept: */*\r\nReferer: " + url +
                                 "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
  EXPECT_EQ(request.postBytes, body);
}

TEST(RequestHttpBytes, CallerHeadersComeFirstAndAgentIsTakenFromThem) {
  RawHttpServer server(MakeReply(200, ""));
  const std::string url = server.Url("/");
  HttpRequest request;
  request.url = url;
  request.headers = "X-A: 1\r\nUser-Agent:  Probe/2 \r\nContent-Type: application/json";
  request.postBytes = "raw";
  request.postText = "ignored";
  request.method = HttpMethod::kPost;
  RequestHttpBytes(request);
  ASSERT_EQ(server.Requests().size(), 1u);
  const SeenRequest seen = Cut(server.Requests()[0]);
  const std::vector<std::string> expected = {
      HostLine(server),
      "X-A: 1",
      "User-Agent:  Probe/2 ",
      "Content-Type: application/json",
      "Accept: */*",
      "Referer: " + url,
      "Accept-Language: zh-cn",
      "Content-Length: 3",
  };
  EXPECT_EQ(seen.headers, expected);
  EXPECT_EQ(seen.body, "raw");
}

TEST(RequestHttpBytes, AgentFallbackCannotInjectLines) {
  RawHttpServer server(MakeReply(200, ""));
  HttpRequest request;
  request.url = server.Url("/");
  // "User-Agent:" without a line end after it: the agent falls back to the
  // text after the block's first colon, which runs over several lines.
  request.headers = "X-Note: smuggle\r\n\r\nGET /evil HTTP/1.1\r\nX-Tail: User-Agent:";
  RequestHttpBytes(request);
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string raw = server.Requests()[0];
  EXPECT_EQ(raw.find("GET /evil"), std::string::npos) << raw;
  const SeenRequest seen = Cut(raw);
  EXPECT_EQ(seen.requestLine, "GET / HTTP/1.1");
  EXPECT_EQ(std::count(seen.headers.begin(), seen.headers.end(), "User-Agent: smuggle"), 1) << raw;
  EXPECT_EQ(seen.body, "");
}

TEST(RequestHttpBytes, MethodsAndVerbs) {
  struct Case {
    int method;  // the enum's value, or one outside it
    std::string verb;
    bool body;
  };
  // HEAD takes the post text into the post bytes but sends no body.
  const Case cases[] = {{0, "GET", false}, {1, "POST", true}, {2, "HEAD", false}, {7, "GET", false}, {-1, "GET", false}};
  for (const auto& c : cases) {
    RawHttpServer server(MakeReply(200, c.verb == "HEAD" ? "" : "x"));
    HttpRequest request;
    request.url = server.Url("/m");
    request.method = static_cast<HttpMethod>(c.method);
    request.postText = "pq";
    const HttpReply reply = RequestHttpBytes(request);
    EXPECT_TRUE(reply.Succeeded()) << c.method << " " << reply.errorText;
    ASSERT_EQ(server.Requests().size(), 1u);
    const SeenRequest seen = Cut(server.Requests()[0]);
    EXPECT_EQ(seen.requestLine, c.verb + " /m HTTP/1.1") << c.method;
    EXPECT_EQ(seen.body, c.body ? "pq" : "") << c.method;
    EXPECT_EQ(request.postBytes, c.method == 1 || c.method == 2 ? "pq" : "") << c.method;
  }
}

// Requests of one thread go out on one kept connection; nothing of a request
// (its verb, body or headers) may reach the next one on it.
TEST(RequestHttpBytes, KeptConnectionCarriesNothingOver) {
  struct Seen {
    std::string method, body, cookie;
    int port;
  };
  std::mutex mutex;
  std::vector<Seen> seen;
  LocalHttpServer server;
  auto record = [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    seen.push_back({req.method, req.body, req.get_header_value("Cookie"), req.remote_port});
    res.set_content("ok", "text/plain");
  };
  server.server.Post("/k", record);
  server.server.Get("/k", record);
  server.Start();

  HttpRequest post;
  post.url = server.Url("/k");
  post.method = HttpMethod::kPost;
  post.postText = "a=1";
  post.cookies = "s=1";
  ASSERT_TRUE(RequestHttpBytes(post).Succeeded());
  HttpRequest get;
  get.url = server.Url("/k");
  get.method = HttpMethod::kGet;
  const HttpReply reply = RequestHttpBytes(get);
  ASSERT_TRUE(reply.Succeeded()) << reply.errorText;
  EXPECT_EQ(reply.body, "ok");

  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, "a=1");
  EXPECT_EQ(seen[0].cookie, "s=1");
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].body, "");
  EXPECT_EQ(seen[1].cookie, "");
  EXPECT_EQ(seen[1].port, seen[0].port) << "the second request opened a new connection";
}

// A server may close a connection the client keeps for its next request: the
// next request then goes out on a new one instead of failing.
TEST(RequestHttpBytes, ConnectionClosedByTheServerIsNoFailure) {
  // No "Connection: close": the client takes the connection for reusable, but
  // the server ends it after each reply.
  RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  for (int i = 0; i < 3; ++i) {
    const HttpReply reply = RequestHttpBytes(server.Url("/r"));
    EXPECT_TRUE(reply.Succeeded()) << i << " " << reply.errorText;
    EXPECT_EQ(reply.body, "ok") << i;
  }
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(RequestHttpBytes, ErrorStatusKeepsItsBody) {
  LocalHttpServer server;
  server.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("\xC3\xBB\xD3\xD0 not here", "text/plain");
  });
  server.Start();
  const HttpReply reply = RequestHttpBytes(server.Url("/missing"));
  EXPECT_TRUE(reply.Exchanged());
  EXPECT_FALSE(reply.Succeeded());
  EXPECT_EQ(reply.error, HttpError::None);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "\xC3\xBB\xD3\xD0 not here");
  EXPECT_EQ(reply.rawHeaders.rfind("HTTP/1.1 404", 0), 0u) << reply.rawHeaders;
}

TEST(RequestHttpBytes, UnreachablePortIsAFailure) {
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(test::UnusedLocalPort()) + "/";
  request.method = HttpMethod::kPost;
  request.postText = "{}";
  request.cookies = "";
  // Refused at once; the limits are far off, so a slow machine meets the refusal, not a time-out.
  request.connectTimeout = 20s;
  request.totalTimeout = 30s;
  const HttpReply reply = RequestHttpBytes(request);
  EXPECT_EQ(reply.error, HttpError::Connect) << reply.errorText;
  EXPECT_FALSE(reply.Exchanged());
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(reply.body, "");
  EXPECT_NE(reply.errorText, "");
  EXPECT_EQ(reply.returnedCookies, "");
  EXPECT_EQ(reply.rawHeaders, std::string(5000, ' '));

  HttpRequest text;
  text.url = request.url;
  text.connectTimeout = 20s;
  const HttpReply textReply = RequestHttpText(text);
  EXPECT_EQ(textReply.error, HttpError::Connect);
  EXPECT_EQ(textReply.body, "");
}

TEST(RequestHttpBytes, StalledServerTimesOut) {
  RawHttpServer server("", /*stall=*/true);
  HttpRequest request;
  request.url = server.Url("/slow");
  request.connectTimeout = 20s;  // the connection is taken at once: only the whole exchange runs out
  request.totalTimeout = 300ms;
  const HttpReply reply = RequestHttpBytes(request);
  EXPECT_EQ(reply.error, HttpError::Timeout) << reply.errorText;
  EXPECT_FALSE(reply.Succeeded());
  EXPECT_EQ(reply.body, "");
}

TEST(RequestHttpBytes, AbandonedRequestEndsBeforeItsTimeOut) {
  // The server never answers; the flag turns true while the request waits.
  RawHttpServer server("", /*stall=*/true);
  std::atomic<bool> abandon{false};
  HttpReply reply;
  std::thread worker([&] {
    const HttpAbandonScope scope(abandon);
    HttpRequest request;
    request.url = server.Url("/slow");
    request.totalTimeout = 20s;
    reply = RequestHttpBytes(request);
  });
  const bool arrived = server.WaitForRequests(1);
  abandon = true;  // also when the request never arrived: the worker ends and the test fails below
  worker.join();
  ASSERT_TRUE(arrived) << "the request did not reach the server within 30 s";
  EXPECT_EQ(reply.error, HttpError::Transfer) << reply.errorText;  // not a time-out
  EXPECT_FALSE(reply.Succeeded());
}

TEST(RequestHttpBytes, NoRequestBegunOnceAbandonedAndScopesEndWithTheirThread) {
  RawHttpServer server(MakeReply(200, "ok"));
  const std::atomic<bool> abandon{true};
  {
    const HttpAbandonScope scope(abandon);
    const HttpReply refused = RequestHttpBytes(server.Url("/a"));
    EXPECT_EQ(refused.error, HttpError::Transfer);
    EXPECT_TRUE(server.Requests().empty());
  }
  // Outside the scope the thread's requests go out again.
  const HttpReply reply = RequestHttpBytes(server.Url("/b"));
  EXPECT_TRUE(reply.Succeeded()) << reply.errorText;
  EXPECT_EQ(reply.body, "ok");
  EXPECT_EQ(server.Requests().size(), 1u);
}

// Requests that could not reach their server are counted in the thread's
// innermost tally; answered, abandoned and unscoped requests are not.
TEST(RequestHttpBytes, UnreachableRequestsAreTalliedOnTheirThread) {
  const std::string unused = "http://127.0.0.1:" + std::to_string(test::UnusedLocalPort()) + "/";
  RawHttpServer answering(MakeReply(500, "down for maintenance"));
  RawHttpServer stalled("", /*stall=*/true);
  auto shortRequest = [](const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.connectTimeout = 500ms;
    request.totalTimeout = 300ms;
    return RequestHttpBytes(request);
  };
  int outer = 0;
  int inner = 0;
  {
    const HttpUnreachableTally tally(outer);
    EXPECT_EQ(shortRequest(unused).error, HttpError::Connect);
    EXPECT_EQ(shortRequest(stalled.Url("/slow")).error, HttpError::Timeout);
    EXPECT_EQ(shortRequest(answering.Url("/r")).status, 500);  // reached: not counted
    {
      const HttpUnreachableTally nested(inner);
      EXPECT_EQ(shortRequest(unused).error, HttpError::Connect);
    }
    const std::atomic<bool> abandon{true};
    const HttpAbandonScope scope(abandon);
    EXPECT_EQ(shortRequest(unused).error, HttpError::Transfer);  // abandoned: not counted
    // Another thread's requests count in its own tallies only.
    std::thread([&] { EXPECT_EQ(shortRequest(unused).error, HttpError::Connect); }).join();
  }
  EXPECT_EQ(outer, 2);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(shortRequest(unused).error, HttpError::Connect);  // no tally: nothing to count in
  EXPECT_EQ(outer, 2);
}

TEST(RequestHttpBytes, BodyLargerThanTheCapIsAFailure) {
  LocalHttpServer server;
  server.server.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
    const size_t size = kMaxHttpBody + (req.has_param("over") ? 1 : 0);
    if (req.has_param("chunked")) {
      // No length announced: the cap has to stop the reading itself.
      auto sent = std::make_shared<size_t>(0);
      res.set_chunked_content_provider("application/octet-stream",
                                       [size, sent](size_t, httplib::DataSink& sink) {
                                         const std::string block(std::min<size_t>(65536, size - *sent), 'z');
                                         *sent += block.size();
                                         sink.write(block.data(), block.size());
                                         if (*sent >= size) sink.done();
                                         return true;
                                       });
    } else {
      res.set_content(std::string(size, 'z'), "application/octet-stream");
    }
  });
  server.Start();
  const HttpReply exact = RequestHttpBytes(server.Url("/big"));
  EXPECT_TRUE(exact.Succeeded()) << exact.errorText;
  EXPECT_EQ(exact.body.size(), kMaxHttpBody);
  const HttpReply over = RequestHttpBytes(server.Url("/big?over=1"));
  EXPECT_EQ(over.error, HttpError::TooLarge) << over.errorText;
  const HttpReply overChunked = RequestHttpBytes(server.Url("/big?over=1&chunked=1"));
  EXPECT_EQ(overChunked.error, HttpError::TooLarge) << overChunked.errorText;
  EXPECT_LE(overChunked.body.size(), kMaxHttpBody);
}

// A caller may cap its own replies lower than the client's cap (the relay's replies are small).
TEST(RequestHttpBytes, ARequestMayCapItsBodyLower) {
  LocalHttpServer server;
  server.server.Get("/n", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.get_param_value("size")), 'z'), "application/octet-stream");
  });
  server.Start();
  for (const size_t size : {size_t{0}, size_t{999}, size_t{1000}, size_t{1001}, size_t{70000}}) {
    HttpRequest request;
    request.url = server.Url("/n?size=" + std::to_string(size));
    request.maxBody = 1000;
    const HttpReply reply = RequestHttpBytes(request);
    if (size <= 1000) {
      EXPECT_TRUE(reply.Succeeded()) << size << " " << reply.errorText;
      EXPECT_EQ(reply.body.size(), size);
    } else {
      EXPECT_EQ(reply.error, HttpError::TooLarge) << size << " " << reply.errorText;
      EXPECT_FALSE(reply.Succeeded()) << size;
    }
  }
}

TEST(RequestHttpBytes, CookiesSentAndMerged) {
  RawHttpServer server(MakeReply(200, "", {"set-cookie: a=1; path=/", "Set-Cookie: b=2"}));
  HttpRequest request;
  request.url = server.Url("/c");
  request.cookies = "a=0; z=9";
  const HttpReply reply = RequestHttpBytes(request);
  ASSERT_TRUE(reply.Succeeded()) << reply.errorText;
  const SeenRequest seen = Cut(server.Requests().at(0));
  EXPECT_EQ(seen.headers.back(), "Cookie: a=0; z=9");
  EXPECT_NE(reply.rawHeaders.find("Set-Cookie: a=1; path=/"), std::string::npos);
  EXPECT_EQ(reply.returnedCookies, "a=1;b=2");
  EXPECT_EQ(*request.cookies, "a=1; b=2; z=9");
}

TEST(RequestHttpBytes, CookiesLeftOutOrEmpty) {
  RawHttpServer server(MakeReply(200, "", {"set-cookie: a=1; path=/", "Set-Cookie: b=2"}));
  HttpRequest leftOut;
  leftOut.url = server.Url("/");
  EXPECT_EQ(RequestHttpBytes(leftOut).returnedCookies, "a=1; b=2");
  EXPECT_FALSE(leftOut.cookies.has_value());

  HttpRequest empty;
  empty.url = server.Url("/");
  empty.cookies = "";
  EXPECT_EQ(RequestHttpBytes(empty).returnedCookies, "a=1;b=2");
  EXPECT_EQ(*empty.cookies, "a=1; b=2");
  for (const auto& raw : server.Requests()) EXPECT_EQ(raw.find("Cookie:"), std::string::npos);
}

// A Set-Cookie line is found in either case wherever it stands among the headers; a header that
// only looks like one is not a cookie.
TEST(RequestHttpBytes, SetCookieFoundInAnyCaseAndPlace) {
  struct Case {
    std::vector<std::string> headers;
    std::string cookies;
  };
  const Case cases[] = {
      {{"SET-COOKIE: c=3"}, "c=3"},
      {{"X-Said: so", "sEt-CoOkIe: d=4"}, "d=4"},
      {{"X-Sets: s", "Server: s", "Set-Cookie: e=5"}, "e=5"},
      {{"X-Note: ss", "X-Other: S"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    RawHttpServer server(MakeReply(200, "", c.headers));
    HttpRequest request;
    request.url = server.Url("/");
    const HttpReply reply = RequestHttpBytes(request);
    ASSERT_TRUE(reply.Succeeded()) << reply.errorText;
    EXPECT_EQ(reply.returnedCookies, c.cookies) << (c.headers.empty() ? "" : c.headers.back());
  }
}

// Only a proxy the caller names is used: one set in the environment is not.
TEST(RequestHttpBytes, ProxyOfTheEnvironmentNotUsed) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    setenv(name, "http://127.0.0.1:9", 1);  // nothing listens there: going through it would fail
  }
  RawHttpServer server(MakeReply(200, "direct", {}));
  HttpRequest request;
  request.url = server.Url("/p");
  const HttpReply reply = RequestHttpBytes(request);
  for (const Saved& s : saved) {
    if (s.value) setenv(s.name, s.value->c_str(), 1);
    else unsetenv(s.name);
  }
  ASSERT_TRUE(reply.Succeeded()) << reply.errorText;
  EXPECT_EQ(reply.body, "direct");
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The agent's line stands right after Host, with or without a proxy of the caller's; a proxy adds
// a line of its own after it, and the block's lines follow.
TEST(RequestHttpBytes, AgentLineRightAfterHostWithAndWithoutAProxy) {
  RawHttpServer relay(MakeReply(200, "direct", {}));
  RawHttpServer proxy(MakeReply(200, "proxied", {}));
  const std::string url = relay.Url("/p");
  for (const bool viaProxy : {false, true}) {
    HttpRequest request;
    request.url = url;
    request.method = HttpMethod::kPost;
    request.postBytes = "n=1";
    if (viaProxy) request.proxy = "http://127.0.0.1:" + std::to_string(proxy.port());
    const HttpReply reply = RequestHttpBytes(request);
    ASSERT_TRUE(reply.Succeeded()) << reply.errorText;
    EXPECT_EQ(reply.body, viaProxy ? "proxied" : "direct");
    RawHttpServer& reached = viaProxy ? proxy : relay;
    ASSERT_EQ(reached.Requests().size(), 1u) << viaProxy;
    const SeenRequest seen = Cut(reached.Requests()[0]);
    EXPECT_EQ(seen.requestLine, viaProxy ? "POST " + url + " HTTP/1.1" : "POST /p HTTP/1.1");
    std::vector<std::string> expected = {HostLine(relay), std::string("User-Agent: ") + kAgent};
    if (viaProxy) expected.push_back("Proxy-Connection: Keep-Alive");
    expected.insert(expected.end(), {"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
                                     "Content-Type: application/x-www-form-urlencoded", "Content-Length: 3"});
    EXPECT_EQ(seen.headers, expected) << (viaProxy ? "through the proxy" : "direct");
  }
}

// A body handed back for reuse brings nothing of its own into the next reply: not a longer body's
// tail, and not a thing at all when the next reply has no body or fails.
TEST(RequestHttpBytes, ARecycledBodyCarriesNothingIntoTheNextReply) {
  LocalHttpServer server;
  server.server.Get("/long", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(3000, 'L'), "text/plain");
  });
  server.server.Get("/short", [](const httplib::Request&, httplib::Response& res) { res.set_content("s", "text/plain"); });
  server.server.Get("/none", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.Start();
  const struct {
    std::string path;
    std::string body;
  } cases[] = {{"/long", std::string(3000, 'L')}, {"/short", "s"}, {"/none", ""}, {"/long", std::string(3000, 'L')}};
  for (const auto& c : cases) {
    HttpReply reply = RequestHttpBytes(server.Url(c.path));
    ASSERT_TRUE(reply.Succeeded()) << c.path << ": " << reply.errorText;
    EXPECT_EQ(reply.body, c.body) << c.path;
    RecycleHttpBody(std::move(reply.body));
  }
  HttpReply failed = RequestHttpBytes("http://127.0.0.1:1/");
  EXPECT_FALSE(failed.Succeeded());
  EXPECT_EQ(failed.body, "");
}

TEST(RequestHttpBytes, RedirectsFollowedUnlessTurnedOff) {
  LocalHttpServer server;
  server.server.Get("/from", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/to");
  });
  server.server.Get("/to", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("arrived", "text/plain");
  });
  server.Start();
  const HttpReply followed = RequestHttpBytes(server.Url("/from"));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "arrived");
  EXPECT_EQ(followed.rawHeaders.rfind("HTTP/1.1 200", 0), 0u) << followed.rawHeaders;

  HttpRequest request;
  request.url = server.Url("/from");
  request.noRedirect = true;
  const HttpReply stopped = RequestHttpBytes(request);
  EXPECT_EQ(stopped.status, 302);
  EXPECT_NE(stopped.rawHeaders.find("Location: /to"), std::string::npos);
}

// A thread's handle keeps its options from one request to the next one made the same way (the
// body aside): every request of a run of such requests, mixed with others, goes out byte for byte as
// it does from a thread that sends nothing else, and hands back the same in-out members.
TEST(RequestHttpBytes, KeptSetUpSendsEachRequestAsAFreshHandleWould) {
  RawHttpServer server(MakeReply(200, "ok"));
  struct Case {
    std::string path, headers, body;
    int method;
    std::optional<std::string> cookies;
  };
  const std::vector<Case> cases = {
      {"/run", "", "a=1", 1, std::nullopt},
      {"/run", "", "b=22", 1, std::nullopt},  // the kept set-up, another body
      {"/run", "", "", 0, std::nullopt},      // another verb
      {"/run", "", "c=333", 1, std::nullopt},
      {"/run", "X-A: 1", "d=4", 1, std::nullopt},  // caller headers
      {"/run", "", "e=5", 1, std::nullopt},
      {"/run", "", "f=6", 1, std::string("s=1")},  // a cookie
      {"/run", "", "g=7", 1, std::nullopt},
      {"/other", "", "h=8", 1, std::nullopt},  // another URL
      {"/run", "", "i=9", 2, std::nullopt},    // HEAD
      {"/run", "", "j=10", 1, std::nullopt},
  };
  auto send = [&server](const Case& c, HttpRequest& request) {
    request.url = server.Url(c.path);
    request.headers = c.headers;
    request.postText = c.body;
    request.method = static_cast<HttpMethod>(c.method);
    request.cookies = c.cookies;
    request.noRedirect = true;
    return RequestHttpBytes(request);
  };

  std::vector<HttpRequest> inRun(cases.size());
  std::vector<HttpReply> runReplies;
  std::thread([&] {
    for (size_t i = 0; i < cases.size(); ++i) runReplies.push_back(send(cases[i], inRun[i]));
  }).join();
  const std::vector<std::string> runSeen = server.Requests();
  ASSERT_EQ(runSeen.size(), cases.size());

  for (size_t i = 0; i < cases.size(); ++i) {
    HttpRequest alone;
    HttpReply aloneReply;
    std::thread([&] { aloneReply = send(cases[i], alone); }).join();
    const std::vector<std::string> seen = server.Requests();
    ASSERT_EQ(seen.size(), cases.size() + i + 1);
    EXPECT_EQ(runSeen[i], seen.back()) << "request " << i;
    EXPECT_EQ(inRun[i].headers, alone.headers) << "request " << i;
    EXPECT_EQ(inRun[i].postBytes, alone.postBytes) << "request " << i;
    EXPECT_EQ(inRun[i].cookies, alone.cookies) << "request " << i;
    EXPECT_EQ(runReplies[i].status, aloneReply.status) << "request " << i;
    EXPECT_EQ(runReplies[i].body, aloneReply.body) << "request " << i;
    EXPECT_EQ(runReplies[i].rawHeaders, aloneReply.rawHeaders) << "request " << i;
  }
  EXPECT_NE(runSeen[0].find("a=1"), std::string::npos) << runSeen[0];
  EXPECT_NE(runSeen[1].find("b=22"), std::string::npos) << runSeen[1];
}

// A request abandoned before it begins and one that could not reach its server leave nothing of
// theirs on the thread's kept handle: the same request afterwards goes out as before.
TEST(RequestHttpBytes, KeptSetUpSurvivesAbandonedAndFailedRequests) {
  RawHttpServer server(MakeReply(200, "ok"));
  const std::atomic<bool> abandon{true};
  std::vector<HttpReply> replies;
  std::thread([&] {
    auto post = [&](const std::string& url, const std::string& body) {
      HttpRequest request;
      request.url = url;
      request.method = HttpMethod::kPost;
      request.postText = body;
      request.noRedirect = true;
      request.connectTimeout = 5s;
      replies.push_back(RequestHttpBytes(request));
    };
    post(server.Url("/k"), "1");
    {
      const HttpAbandonScope scope(abandon);
      post(server.Url("/k"), "2");
    }
    post(server.Url("/k"), "3");
    post("http://127.0.0.1:" + std::to_string(test::UnusedLocalPort()) + "/k", "4");
    post(server.Url("/k"), "5");
  }).join();
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_TRUE(replies[0].Succeeded()) << replies[0].errorText;
  EXPECT_EQ(replies[1].error, HttpError::Transfer);
  EXPECT_TRUE(replies[2].Succeeded()) << replies[2].errorText;
  EXPECT_EQ(replies[3].error, HttpError::Connect) << replies[3].errorText;
  EXPECT_TRUE(replies[4].Succeeded()) << replies[4].errorText;
  const std::vector<std::string> seen = server.Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(Cut(seen[0]).body, "1");
  EXPECT_EQ(Cut(seen[1]).body, "3");
  EXPECT_EQ(Cut(seen[2]).body, "5");
  EXPECT_EQ(Cut(seen[0]).headers, Cut(seen[1]).headers);
  EXPECT_EQ(Cut(seen[0]).headers, Cut(seen[2]).headers);
}

TEST(RequestHttpBytes, RefusesUnusableUrls) {
  const char* urls[] = {"http://", "http://127.0.0.1:0/", "http://127.0.0.1:70000/", "http://127.0.0.1/a b"};
  for (const char* url : urls) {
    HttpRequest request;
    request.url = url;
    request.method = HttpMethod::kPost;
    request.postText = "x";
    const HttpReply reply = RequestHttpBytes(request);
    EXPECT_EQ(reply.error, HttpError::BadUrl) << url;
    // Nothing was opened, so the in-out members stay as they were.
    EXPECT_EQ(request.headers, "") << url;
    EXPECT_EQ(request.postBytes, "") << url;
  }
}

TEST(RequestHttpText, SendsRefererFirstWithItsOwnAgent) {
  RawHttpServer server(MakeReply(200, "plain \xC4\xE3"));
  const std::string url = server.Url("/table");
  HttpRequest request;
  request.url = url;
  const HttpReply reply = RequestHttpText(request);
  EXPECT_TRUE(reply.Succeeded());
  EXPECT_EQ(reply.body, "plain \xC4\xE3");
  const SeenRequest seen = Cut(server.Requests().at(0));
  EXPECT_EQ(seen.requestLine, "GET /table HTTP/1.1");
  const std::vector<std::string> expected = {
      HostLine(server),
      std::string("User-Agent: ") + kTextAgent,
      "Referer: " + url,
      "Accept: */*",
      "Accept-Language: zh-cn",
      "Content-Type: application/x-www-form-urlencoded",
  };
  EXPECT_EQ(seen.headers, expected);
}

TEST(RequestHttpText, VerbsAndBodies) {
  // Only 1 is POST; every other value but 0 is a GET that still carries the body.
  const std::tuple<int, std::string, std::string> cases[] = {
      {0, "GET", ""}, {1, "POST", "pq"}, {2, "GET", "pq"}, {-3, "GET", "pq"}};
  for (const auto& [method, verb, body] : cases) {
    RawHttpServer server(MakeReply(200, "ok"));
    HttpRequest request;
    request.url = server.Url("/v");
    request.method = static_cast<HttpMethod>(method);
    request.postText = "pq";
    EXPECT_EQ(RequestHttpText(request).body, "ok") << method;
    const SeenRequest seen = Cut(server.Requests().at(0));
    EXPECT_EQ(seen.requestLine, verb + " /v HTTP/1.1") << method;
    EXPECT_EQ(seen.body, body) << method;
  }
}

TEST(RequestHttpText, ConvertsUtf8BodiesByTheMarkerPosition) {
  const std::string utf8Word = "\xE5\xBF\xAB\xE9\x80\x92";  // "快递"
  const std::string gbkWord = "\xBF\xEC\xB5\xDD";
  struct Case {
    size_t markerAt;  // 1-based position of "utf-8" in the body
    bool converted;
  };
  for (const Case c : {Case{499, true}, Case{500, false}}) {
    const std::string body = std::string(c.markerAt - 1, 'a') + "utf-8" + utf8Word;
    RawHttpServer server(MakeReply(200, body, {"Content-Type: text/html"}));
    const HttpReply reply = RequestHttpText(server.Url("/"));
    const std::string expected = std::string(c.markerAt - 1, 'a') + "utf-8" + (c.converted ? gbkWord : utf8Word);
    EXPECT_EQ(reply.body, expected) << c.markerAt;
  }
  // A header naming the charset converts whatever the body says.
  RawHttpServer named(MakeReply(200, utf8Word, {"Content-Type: text/html; charset=UTF-8"}));
  EXPECT_EQ(RequestHttpText(named.Url("/")).body, gbkWord);
}

TEST(RequestHttpText, BodyEndsAtItsFirstZeroByte) {
  RawHttpServer server(MakeReply(200, std::string("ab\0cd", 5)));
  EXPECT_EQ(RequestHttpText(server.Url("/")).body, "ab");
  EXPECT_EQ(RequestHttpBytes(server.Url("/")).body, std::string("ab\0cd", 5));
}

TEST(RequestHttpText, LocationAndCookies) {
  RawHttpServer server(MakeReply(302, "", {"Location: http://elsewhere:81/p", "set-cookie: a=1; path=/",
                                           "Set-Cookie: b=2"}));
  HttpRequest request;
  request.url = server.Url("/");
  request.noRedirect = true;
  request.location = "before";
  const HttpReply reply = RequestHttpText(request);
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(request.location, "http://elsewhere:81/p");
  EXPECT_EQ(reply.returnedCookies, "");

  RawHttpServer plain(MakeReply(200, "x"));
  HttpRequest second;
  second.url = plain.Url("/");
  second.location = "kept";
  RequestHttpText(second);
  EXPECT_EQ(second.location, "kept");
}

}  // namespace
}  // namespace zentrova
