// The local relay server: signature check, reply shapes, histories, faults, statistics and its command.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "relay_sim.h"
#include "relay_sim_fixture.h"
#include "replies.h"
#include "support/tool_process.h"

namespace zentrova::relaysim {
namespace {

// The key every in-process server is started with. SignedBodyOf signs with it unless a test passes
// another.
constexpr const char* kKey = "3141592653589793";
constexpr std::time_t kNow = 1796000000;  // a fixed "now" so that replies compare byte for byte

// rc holds curl's transfer result; a dropped or timed-out connection shows there. status stays 0
// when no answer arrived.
struct Reply {
  CURLcode rc = CURLE_OK;
  long status = 0;
  std::string body;
};

// libcurl write callback. It appends each chunk to the string given as WRITEDATA and reports the
// whole chunk as taken; a smaller return would make curl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Sends a GET when `post` is nullopt, otherwise a POST of exactly those bytes. An empty string
// still makes a POST with an empty body, which is how the reset, hold and release endpoints are
// called.
Reply Send(int port, const std::string& path, const std::optional<std::string>& post, long timeout_s = 10) {
  Reply r;
  CURL* curl = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_s);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
  if (post) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post->c_str());
    // The size is given, so the body is sent by length rather than up to the first zero byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(post->size()));
  }
  r.rc = curl_easy_perform(curl);
  // When no answer came, the status is left at 0.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_cleanup(curl);
  return r;
}

// Signs a data text the way the program does and puts the signature before the closing brace.
std::string SignedBodyOf(const std::string& data, const std::string& key = kKey) {
  // Drops the closing brace of `data`, appends a key member signed over the whole unchanged data
  // text, and closes again, so {"a":1} becomes {"a":1,"key":"SIG"}. `data` must end in '}'. The
  // split cases below show SplitSignedBody taking this layout apart again.
  return data.substr(0, data.size() - 1) + ",\"key\":\"" + SignatureOf(data, key) + "\"}";
}

// Numbers and codes are pasted in unescaped, so a quote inside one gives a signed text that is not
// JSON. One case below relies on that.
std::string SearchData(const std::string& number, const std::string& code = "QINGWU") {
  return R"({"action":"search","code":")" + code + R"(","no":")" + number + R"("})";
}
std::string PushData(const std::string& number) {
  return R"({"action":"push","code":"QINGWU","no":")" + number + R"("})";
}
std::string PushManyData(const std::vector<std::string>& numbers) {
  std::string list;
  // Quotes each number and separates them with commas: {"1","2"} gives "1","2"; no numbers give an
  // empty array.
  for (const auto& n : numbers) list += (list.empty() ? "\"" : ",\"") + n + "\"";
  return R"({"action":"pushmany","code":"QINGWU","no":[)" + list + "]}";
}

class RelaySimServer : public ::testing::Test {
 protected:
  // The key is always overwritten with kKey. A test's own clock is kept; otherwise the fixed kNow
  // is used, so replies can be compared with SearchReply(..., kNow). Start(0) takes any free port.
  // A second call replaces server_, which destroys the server SetUp started.
  void StartServer(Options options = {}) {
    options.key = kKey;
    if (!options.clock) options.clock = [] { return kNow; };
    server_ = std::make_unique<Server>(std::move(options));
    const auto port = server_->Start(0);
    ASSERT_TRUE(port.has_value());
    port_ = *port;
  }
  void SetUp() override { StartServer(); }
  Reply Post(const std::string& body, long timeout_s = 10) { return Send(port_, kRelayPath, body, timeout_s); }
  Reply PostSigned(const std::string& data) { return Post(SignedBodyOf(data)); }

  std::unique_ptr<Server> server_;
  int port_ = 0;
};

// ---- signature ---------------------------------------------------------------------------------------

TEST(RelaySimSignature, MatchesTheWorkedExampleAndRefusesNearMisses) {
  // "abc" as data text + key gives the digest text 900150983cd24fb0d6963f7d28e17f72.
  EXPECT_EQ(SignatureOf("a", "bc"), "OTAwMTUwOTgzY2QyNGZiMGQ2OTYzZjdkMjhlMTdmNzI=");
  const std::string good = SignatureOf("{\"x\":1}", kKey);
  // 44 characters, the same length as the worked example's signature above.
  EXPECT_EQ(good.size(), 44u);
  EXPECT_TRUE(SignatureMatches("{\"x\":1}", kKey, good));
  std::string last_changed = good;
  // Index 42 is the last character before the trailing '=' at 43. The changed copy keeps its
  // length and padding and differs in content only.
  last_changed[42] = last_changed[42] == 'A' ? 'B' : 'A';
  // Near misses: empty, one character short, one extra '=', one character changed, the data with a
  // trailing blank, and a key whose last digit differs.
  for (const std::string& bad : {std::string(), good.substr(0, 43), good + "=", last_changed,
                                 SignatureOf("{\"x\":1} ", kKey), SignatureOf("{\"x\":1}", "3141592653589790")}) {
    EXPECT_FALSE(SignatureMatches("{\"x\":1}", kKey, bad)) << bad;
  }
}

TEST(RelaySimSignature, SplitsTheKeyMemberOffTheBody) {
  struct Case {
    std::string body;
    bool ok;
    std::string data, signature;
  };
  // A body splits only when it ends with a string key member followed directly by '}'. The data is
  // the body without that member and its leading comma. A blank after the brace, or no key member
  // at all, is refused. An empty signature still splits, and the check decides on it later.
  const Case cases[] = {
      {R"({"action":"search","code":"A","no":"1","key":"SIG"})", true, R"({"action":"search","code":"A","no":"1"})", "SIG"},
      {R"({"action":"pushmany","code":"A","no":["1","2"],"key":"SIG"})", true,
       R"({"action":"pushmany","code":"A","no":["1","2"]})", "SIG"},
      {R"({"action":"search","code":"A","no":"1","key":""})", true, R"({"action":"search","code":"A","no":"1"})", ""},
      {R"({"action":"search","code":"A","no":"1"})", false, "", ""},
      {R"({"action":"search","code":"A","no":"1","key":"SIG"} )", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    const auto split = SplitSignedBody(c.body);
    ASSERT_EQ(split.has_value(), c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(split->data, c.data);
      EXPECT_EQ(split->signature, c.signature);
    }
  }
}

TEST_F(RelaySimServer, RefusesABadSignatureAndCountsIt) {
  const std::string data = SearchData("12345");
  // Three refusals in turn: a wrong key, no key member, and data changed after signing.
  EXPECT_EQ(Post(SignedBodyOf(data, "0000000000000000")).body, ErrorKeyReply());
  EXPECT_EQ(Post(data).body, ErrorKeyReply());  // no key member at all
  std::string tampered = SignedBodyOf(data);
  // The signature covers the data text, so one changed digit makes it mismatch.
  tampered.replace(tampered.find("12345"), 5, "12346");  // signed for another number
  EXPECT_EQ(Post(tampered).body, ErrorKeyReply());
  EXPECT_EQ(server_->Stats().refused_signatures, 3);
  // The same request properly signed is answered.
  EXPECT_NE(PostSigned(data).body.find("\"Traces\":"), std::string::npos);
}

// ---- replies -----------------------------------------------------------------------------------------

TEST_F(RelaySimServer, GivesTheSameDataForTheSameNumberTwice) {
  // A reply depends only on the code, the number and the fixed clock. The same number gives the
  // same bytes; the next number gives different ones.
  const Reply first = PostSigned(SearchData("773012345678"));
  const Reply second = PostSigned(SearchData("773012345678"));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, second.body);
  EXPECT_EQ(first.body, SearchReply("QINGWU", "773012345678", kNow));
  EXPECT_NE(first.body, PostSigned(SearchData("773012345679")).body);
}

TEST_F(RelaySimServer, AnswersEachReplyKind) {
  struct Case {
    std::string number;
    std::string must_hold;
  };
  const Case cases[] = {
      {"SIM-NULL-1", "\"Traces\":null}"},
      {"SIM-EMPTY-1", "\"Traces\":[]}"},
      {"SIM-FALSE-1", "\"Traces\":false}"},
      {"SIM-NOTRACES-1", "\"Success\":\"1\",\"State\":\"0\"}"},
      {"SIM-NOTPUSHED-1", EscapeJsonAscii("未推送")},
      {"SIM-SIGNED-1", "\"Success\":true,\"State\":\"3\",\"Traces\":[{\"AcceptTime\":\""},
      {"SIM-PRETTY-1", ",\r\n\"Success\":\"1\",\r\n\"State\":\"3\",\r\n\"Traces\":[\r\n{\"AcceptTime\":"},
      {"SIM-BREAKS-1", "\\r\\n"},
      {"SIM-QUOTE-1", EscapeJsonAscii("师傅") + "\\\""},
      {"SIM-PHOTO-1", "\\\"" + EscapeJsonAscii("运单资料&签收图") + "\\\""},
      {"SIM-PROBLEM-1", "\"State\":\"4\""},
      {"SIM-COLLECTED-1", "\"State\":\"1\""},
  };
  for (const Case& c : cases) {
    const Reply r = PostSigned(SearchData(c.number));
    EXPECT_EQ(r.status, 200) << c.number;
    EXPECT_NE(r.body.find(c.must_hold), std::string::npos) << c.number << ": " << r.body;
    // Chinese goes out as \u escapes; the only raw UTF-8 reply is the missing-code one.
    for (unsigned char ch : r.body) ASSERT_LT(ch, 0x80) << c.number;
  }
}

TEST_F(RelaySimServer, AnswersAMissingCodeOrNumberInPlainUtf8) {
  // An empty number, an empty code, a push with no number, a search with no "no" member, and a
  // number whose raw quote breaks the JSON. All get the same answer, and it is the one reply
  // exempt from the ASCII check above.
  for (const std::string& data : {SearchData("", "QINGWU"), SearchData("123", ""), PushData(""),
                                  std::string(R"({"action":"search","code":"QINGWU"})"),
                                  SearchData("1\"2")}) {  // signed, but not JSON
    const Reply r = PostSigned(data);
    EXPECT_NE(r.body.find("缺少Code或Item信息"), std::string::npos) << data << " -> " << r.body;
  }
}

TEST_F(RelaySimServer, TakesAPushOnceAndThenSaysAlreadyPushed) {
  const Reply first = PostSigned(PushData("9001"));
  // The first push is taken ("true"). A second push of the same number is not, and carries the
  // already-pushed text instead.
  EXPECT_NE(first.body.find("true"), std::string::npos);
  const Reply again = PostSigned(PushData("9001"));
  EXPECT_EQ(again.body.find("true"), std::string::npos);
  EXPECT_NE(again.body.find(EscapeJsonAscii("已推送")), std::string::npos);
}

TEST_F(RelaySimServer, RefusesAPushAskedToBeRefusedEveryTime) {
  for (int i = 0; i < 2; ++i) {
    // A refused push takes nothing, so asking twice gives the same refusal rather than the
    // already-pushed answer.
    const Reply r = PostSigned(PushData("SIM-PUSHREFUSED-1"));
    EXPECT_EQ(r.body, PushRefusedReply());
    EXPECT_EQ(r.body.find("true"), std::string::npos);
    EXPECT_EQ(r.body.find(EscapeJsonAscii("已推送")), std::string::npos);
  }
}

TEST_F(RelaySimServer, PushManyTakesUpToOneHundredNumbersAllOrNothing) {
  std::vector<std::string> hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back("B" + std::to_string(i));
  // One hundred numbers is the limit: all one hundred are taken, and a batch of 101 is refused
  // whole.
  EXPECT_EQ(PostSigned(PushManyData(hundred)).body, PushManyTakenReply(100));

  std::vector<std::string> too_many = hundred;
  too_many.push_back("B100");
  EXPECT_EQ(PostSigned(PushManyData(too_many)).body, TooManyNumbersReply());

  // One number already pushed (B5) or one empty number fails the whole batch, and takes none of it.
  const Reply already = PostSigned(PushManyData({"C1", "B5"}));
  EXPECT_NE(already.body.find(EscapeJsonAscii("订阅失败")), std::string::npos);
  EXPECT_NE(already.body.find("\"B5\""), std::string::npos);
  const Reply empty = PostSigned(PushManyData({"C2", "", "C3"}));
  EXPECT_NE(empty.body.find(EscapeJsonAscii("订阅失败")), std::string::npos);
  // C1 was in the failed batch. Its first push now being taken shows that the batch took none of
  // its numbers.
  EXPECT_NE(PostSigned(PushData("C1")).body.find("true"), std::string::npos);
}

TEST_F(RelaySimServer, ServesTheCourierTable) {
  // The table is fetched with a GET and is never signed.
  const Reply r = Send(port_, kTablePath, std::nullopt);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, CourierTableText());
}

// This server has no fixed clock, so the search after the push is compared only with the
// not-pushed reply, never with SearchReply.
TEST(RelaySimRequirePush, SearchSaysNotPushedUntilTheNumberWasPushed) {
  Options options;
  options.key = kKey;
  options.require_push = true;
  Server server(options);
  const int port = server.Start(0).value_or(0);
  ASSERT_GT(port, 0);
  const std::string not_pushed = Send(port, kRelayPath, SignedBodyOf(SearchData("5550001"))).body;
  EXPECT_EQ(not_pushed, NotPushedReply());
  Send(port, kRelayPath, SignedBodyOf(PushManyData({"5550001"})));
  EXPECT_NE(Send(port, kRelayPath, SignedBodyOf(SearchData("5550001"))).body, not_pushed);
}

// ---- faults ------------------------------------------------------------------------------------------

TEST_F(RelaySimServer, NumbersAskingForAFaultGetIt) {
  // SIM-500 answers with status 500. SIM-DROP closes the connection unanswered. SIM-STALL never
  // answers, so a 1 s limit ends in a curl timeout. Each fault is counted once under its own name.
  const Reply failed = PostSigned(SearchData("SIM-500-1"));
  EXPECT_EQ(failed.status, 500);
  const Reply dropped = PostSigned(SearchData("SIM-DROP-1"));
  EXPECT_NE(dropped.rc, CURLE_OK);
  const Reply stalled = Post(SignedBodyOf(SearchData("SIM-STALL-1")), 1);
  EXPECT_EQ(stalled.rc, CURLE_OPERATION_TIMEDOUT);
  const Statistics s = server_->Stats();
  EXPECT_EQ(s.faults.at("http500"), 1);
  EXPECT_EQ(s.faults.at("drop"), 1);
  EXPECT_EQ(s.faults.at("stall"), 1);
}

// With a rate of 1.0, every relay request draws a fault of some kind. Each of the 12 requests
// either fails in transport or gets a 500, and the counters of all kinds together add up to 12.
TEST(RelaySimFaults, AFaultRateOfOneFaultsEveryRelayRequestButNotTheTable) {
  Options options;
  options.key = kKey;
  options.fault_rate = 1.0;
  options.stall_ms = 0;  // a stall that ends at once still never answers
  Server server(options);
  const int port = server.Start(0).value_or(0);
  ASSERT_GT(port, 0);
  for (int i = 0; i < 12; ++i) {
    const Reply r = Send(port, kRelayPath, SignedBodyOf(SearchData("1000" + std::to_string(i))));
    EXPECT_TRUE(r.rc != CURLE_OK || r.status == 500) << i;
  }
  std::int64_t total = 0;
  for (const auto& [kind, n] : server.Stats().faults) total += n;
  EXPECT_EQ(total, 12);
  // The table path lies outside the fault drawing and still answers 200.
  EXPECT_EQ(Send(port, kTablePath, std::nullopt).status, 200);
}

TEST(RelaySimFaults, StopEndsAStallAtOnce) {
  Options options;
  options.key = kKey;
  options.stall_ms = 600000;
  Server server(options);
  const int port = server.Start(0).value_or(0);
  ASSERT_GT(port, 0);
  // The client's 600 s limit means it returns only when the server ends the stall.
  std::thread client([port] { Send(port, kRelayPath, SignedBodyOf(SearchData("SIM-STALL-2")), 600); });
  const bool stalled = server.WaitUntil([](const Statistics& s) { return s.faults.count("stall") > 0; },
                                        std::chrono::seconds(30));
  // Stop comes before the assertion, so the stalled connection is released whether or not the wait
  // succeeded.
  server.Stop();  // would hang here for ten minutes if the stall ignored the stop
  ASSERT_TRUE(stalled) << "the request did not reach its stall within 30 s";
  client.join();
  EXPECT_EQ(server.Stats().faults.at("stall"), 1);
}

// ---- statistics --------------------------------------------------------------------------------------

TEST_F(RelaySimServer, StatisticsCountWhatWasSent) {
  // Sent one after another. Seven numbers in seven relay requests, one of them signed with the
  // wrong key, one body that is not JSON, and one table fetch.
  PostSigned(SearchData("N1"));
  PostSigned(SearchData("N2"));
  PostSigned(PushData("N3"));
  PostSigned(PushManyData({"N4", "N5", "N6"}));
  Post(SignedBodyOf(SearchData("N7"), "0000000000000000"));
  Post("not json");
  Send(port_, kTablePath, std::nullopt);
  const Statistics s = server_->Stats();
  // N7 counts as a search and its number is recorded even though its signature was refused. "not
  // json" counts as other and as the second refused signature. A pushmany records each of its
  // numbers.
  EXPECT_EQ(s.requests.at("search"), 3);
  EXPECT_EQ(s.requests.at("push"), 1);
  EXPECT_EQ(s.requests.at("pushmany"), 1);
  EXPECT_EQ(s.requests.at("other"), 1);
  EXPECT_EQ(s.requests.at("table"), 1);
  EXPECT_EQ(s.refused_signatures, 2);
  EXPECT_EQ(s.numbers, (std::vector<std::string>{"N1", "N2", "N3", "N4", "N5", "N6", "N7"}));
  // The requests were sent one at a time, so no more than one was ever in flight, and none remain.
  EXPECT_EQ(s.peak_in_flight, 1);
  EXPECT_EQ(s.in_flight, 0);

  // The same counters come back as JSON from the statistics endpoint. A POST with an empty body to
  // the reset endpoint clears them.
  const auto json = nlohmann::json::parse(Send(port_, kStatsPath, std::nullopt).body);
  EXPECT_EQ(json["requests"]["search"], 3);
  EXPECT_EQ(json["numbers"].size(), 7u);
  EXPECT_EQ(Send(port_, kStatsResetPath, std::string()).status, 200);
  EXPECT_TRUE(server_->Stats().numbers.empty());
}

// Held answers wait, counted and in flight, until released; the in-flight
// endpoint answers once enough are out; a stop ends a hold too.
TEST(RelaySimHold, HeldAnswersWaitInFlightUntilReleased) {
  Options options;
  options.key = kKey;
  options.hold = true;
  Server server(options);
  const int port = server.Start(0).value_or(0);
  ASSERT_GT(port, 0);
  std::vector<Reply> replies(2);
  std::vector<std::thread> clients;
  for (int i = 0; i < 2; ++i) {
    clients.emplace_back([port, i, &replies] {
      replies[i] = Send(port, kRelayPath, SignedBodyOf(SearchData("SIM-SIGNED-" + std::to_string(i))), 60);
    });
  }
  // at-least=2 makes the in-flight endpoint answer only once two held requests are out, so the
  // test needs no sleep. The endpoint's own answer is not held.
  const Reply inFlight = Send(port, std::string(kInFlightPath) + "?at-least=2", std::nullopt, 60);
  EXPECT_EQ(inFlight.status, 200);
  EXPECT_EQ(nlohmann::json::parse(inFlight.body, nullptr, false).value("in_flight", -1), 2) << inFlight.body;
  // Still held: the statistics say both are out, unanswered.
  EXPECT_EQ(server.Stats().in_flight, 2);
  // Release lets both held answers go; each client then gets a normal search reply.
  EXPECT_EQ(Send(port, kReleasePath, std::string()).status, 200);
  for (auto& c : clients) c.join();
  for (const Reply& r : replies) {
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("Success"), std::string::npos) << r.body;
  }
  EXPECT_EQ(server.Stats().in_flight, 0);

  // Held again through the endpoint; the stop lets the held request go unanswered.
  EXPECT_EQ(Send(port, kHoldPath, std::string()).status, 200);
  Reply dropped;
  // `dropped` is written by the thread and read only after join.
  std::thread client([&] { dropped = Send(port, kRelayPath, SignedBodyOf(SearchData("SIM-SIGNED-9")), 60); });
  EXPECT_TRUE(server.WaitUntil([](const Statistics& s) { return s.in_flight >= 1; }, std::chrono::seconds(30)))
      << "the request did not arrive within 30 s";
  // Stopping while a hold is on closes the held connection unanswered, so curl reports an error.
  server.Stop();
  client.join();
  EXPECT_NE(dropped.rc, CURLE_OK);
}

TEST(RelaySimStatistics, PeakInFlightCountsRequestsAnsweredAtOnce) {
  Options options;
  options.key = kKey;
  // Every SIM-STALL request stalls for ten minutes, long enough that three of them are out at the
  // same time.
  options.stall_ms = 600000;
  Server server(options);
  const int port = server.Start(0).value_or(0);
  ASSERT_GT(port, 0);
  std::vector<std::thread> clients;
  for (int i = 0; i < 3; ++i) {
    clients.emplace_back([port, i] {
      Send(port, kRelayPath, SignedBodyOf(SearchData("SIM-STALL-" + std::to_string(i))), 600);
    });
  }
  // Stop comes before the assertion so that the stalled clients return in either case. Once
  // stopped, in_flight is back to 0, and the peak keeps the 3.
  const bool allIn = server.WaitUntil([](const Statistics& s) { return s.in_flight >= 3; }, std::chrono::seconds(30));
  server.Stop();
  ASSERT_TRUE(allIn) << "three requests were not in flight at once within 30 s";
  for (auto& c : clients) c.join();
  EXPECT_EQ(server.Stats().peak_in_flight, 3);
  EXPECT_EQ(server.Stats().in_flight, 0);
}

TEST(RelaySimStatistics, ManyConnectionsOpenedAtOnceAreAllAnswered) {
  Options options;
  options.key = kKey;
  // Each answer is delayed 50 ms. Every one of the 48 simultaneous connections must still get a
  // 200 within the client's 10 s limit and be counted.
  options.latency_ms = 50;
  Server server(options);
  const int port = server.Start(0).value_or(0);
  ASSERT_GT(port, 0);
  constexpr int kClients = 48;
  std::vector<Reply> replies(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([port, i, &replies] {
      replies[i] = Send(port, kRelayPath, SignedBodyOf(SearchData("SIM-SIGNED-" + std::to_string(i))));
    });
  }
  for (auto& c : clients) c.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(replies[i].status, 200) << i;
  EXPECT_EQ(server.Stats().requests.at("search"), kClients);
}

// A run of hundreds of threads, some of whose requests stall for 40 s, sees no faults but those dealt:
// the server answers every connection that is open at once, stalled ones or not.
TEST_F(RelaySimServer, HundredsOfStalledConnectionsHoldBackNoOtherRequest) {
  Options options;
  // The key and clock are filled in by StartServer. This server replaces the one SetUp started.
  options.stall_ms = 600000;
  StartServer(options);
  Server& server = *server_;
  const int port = port_;
  constexpr int kStalled = 400;
  std::vector<int> sockets;
  for (int i = 0; i < kStalled; ++i) {
    // Raw sockets allow 400 open requests without 400 threads. Each sends a complete HTTP/1.1 POST
    // with Content-Length and never reads the answer.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
    const std::string body = SignedBodyOf(SearchData("SIM-STALL-" + std::to_string(i)));
    const std::string request = std::string("POST ") + kRelayPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test process.
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    sockets.push_back(fd);
  }
  // A request counts as in flight when it arrives and as stalled a little later, once it has been read.
  const bool allStalled = server.WaitUntil(
      [&](const Statistics& s) {
        const auto it = s.faults.find("stall");
        return s.in_flight >= kStalled && it != s.faults.end() && it->second >= kStalled;
      },
      std::chrono::seconds(60));
  EXPECT_TRUE(allStalled) << "not every connection reached its stall within 60 s";
  // All 400 are still in flight, so the signed request below is answered while the stalls remain
  // open.
  EXPECT_EQ(server.Stats().in_flight, kStalled);
  // Held back, it would wait behind the stalls for ten minutes; the limit only keeps a fault from hanging.
  const Reply answered = Send(port, kRelayPath, SignedBodyOf(SearchData("SIM-SIGNED-1")), 60);
  EXPECT_EQ(answered.rc, CURLE_OK);
  EXPECT_EQ(answered.status, 200);
  // The server is stopped before the sockets are closed. The stall count stays at 400.
  server.Stop();
  for (int fd : sockets) ::close(fd);
  EXPECT_EQ(server.Stats().faults.at("stall"), kStalled);
}

// ---- histories and texts -----------------------------------------------------------------------------

TEST(RelaySimHistory, HistoriesAreOrderedRealisticAndCoverEveryOutcome) {
  std::map<Kind, int> seen;
  for (int i = 0; i < 3000; ++i) {
    // 3000 numbers spread by steps of 7919, enough to meet every history kind.
    const std::string number = "7730" + std::to_string(1000000 + i * 7919);
    const History h = HistoryFor(number, kNow);
    ++seen[h.kind];
    // Trace times must strictly increase, and the last one must not lie after the fixed now.
    for (std::size_t k = 1; k < h.traces.size(); ++k) ASSERT_LT(h.traces[k - 1].when, h.traces[k].when) << number;
    if (h.traces.empty()) continue;
    ASSERT_LE(h.traces.back().when, kNow) << number;
    const std::string& last = h.traces.back().station;
    const std::time_t age = kNow - h.traces.back().when;
    switch (h.kind) {
      case Kind::Signed:
        EXPECT_EQ(h.state, "3");
        // The last station text of a signed history must hold one of the two words checked here.
        EXPECT_TRUE(last.find("签收") != std::string::npos || last.find("妥投") != std::string::npos) << last;
        break;
      case Kind::InTransit:
      case Kind::OutForDelivery:
        EXPECT_EQ(h.state, "2");
        EXPECT_LT(age, 24 * 3600) << number;
        EXPECT_EQ(last.find("签收"), std::string::npos) << last;
        break;
      case Kind::Stale:
        EXPECT_GE(age, 24 * 3600) << number;
        break;
      case Kind::Problem:
        EXPECT_EQ(h.state, "4");
        break;
      case Kind::Collected:
        EXPECT_EQ(h.traces.size(), 1u);
        break;
      // Null, empty and false kinds carry no traces. A history of one of those kinds reaching this
      // switch, or a kind not listed, fails.
      default:
        ADD_FAILURE() << "traces for a kind without any: " << number;
    }
  }
  // Each kind listed must appear at least once among the 3000.
  for (Kind k : {Kind::TracesNull, Kind::TracesEmpty, Kind::TracesFalse, Kind::Signed, Kind::InTransit,
                 Kind::OutForDelivery, Kind::Stale, Kind::Problem, Kind::Collected}) {
    EXPECT_GT(seen[k], 0) << static_cast<int>(k);
  }
}

// Long replies for memory measurements: exactly the size asked for, still one JSON value, element 0
// and the last trace as they were.
TEST(RelaySimTexts, PaddedRepliesHaveTheSizeAskedForAndTheSameEnds) {
  for (const char* number : {"SIM-SIGNED-3", "SIM-PRETTY-1", "SIM-NULL-1", "SIM-NOTRACES-1"}) {
    const std::string reply = SearchReply("QINGWU", number, kNow);
    // The sizes are the reply's own size (nothing added), one byte more, and 1 MiB.
    for (const std::size_t size : {reply.size(), reply.size() + 1, std::size_t{1} << 20}) {
      const std::string padded = PaddedReply(reply, size);
      ASSERT_EQ(padded.size(), size) << number;
      const auto unpadded = nlohmann::json::parse(reply);
      const auto grown = nlohmann::json::parse(padded);
      EXPECT_EQ(grown["State"], unpadded["State"]) << number;
      // With a non-empty trace array, padding grows the array while its first and last traces stay
      // put. Otherwise the padded text must parse to the very same value.
      if (unpadded.contains("Traces") && unpadded["Traces"].is_array() && !unpadded["Traces"].empty()) {
        EXPECT_EQ(grown["Traces"].front(), unpadded["Traces"].front()) << number;
        EXPECT_EQ(grown["Traces"].back(), unpadded["Traces"].back()) << number;
        if (size == std::size_t{1} << 20) {
          EXPECT_GT(grown["Traces"].size(), 1000u) << number;
        }
      } else {
        EXPECT_EQ(grown, unpadded) << number;
      }
    }
  }
  // A size below the reply's own returns the reply unchanged, never cut.
  EXPECT_EQ(PaddedReply("{}", 1), "{}");
}

TEST(RelaySimTexts, EscapesJsonAsAscii) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"已签收", "\\u5df2\\u7b7e\\u6536"},
      {"a\"b\\c/d", "a\\\"b\\\\c\\/d"},
      {"\r\n\t\x01", "\\r\\n\\t\\u0001"},
      {"\xF0\x9F\x93\xA6", "\\ud83d\\udce6"},  // beyond the BMP: a surrogate pair
      {"\xB0\xA1", "\xB0\xA1"},                // not UTF-8 (GBK bytes): copied
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeJsonAscii(c.in), c.out) << c.in;
}

TEST(RelaySimTexts, CourierTableHoldsSeveralDozenDistinctCompanies) {
  const std::string table = CourierTableText();
  // Captures the code and the name of each table row.
  const std::regex row("<tr><td>([^<]*)</td><td>([^<]*)</td></tr>");
  std::set<std::string> codes;
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it) {
    // Each code must appear once and have a non-empty name. The distinct codes must number at
    // least 36 and match Companies().
    EXPECT_TRUE(codes.insert((*it)[1]).second) << "duplicate code " << (*it)[1];
    EXPECT_FALSE((*it)[2].str().empty());
  }
  EXPECT_GE(codes.size(), 36u);
  EXPECT_EQ(codes.size(), Companies().size());
  // One name travels %XX-escaped.
  EXPECT_NE(table.find("<td>%E6%99%B4%E5%B2%9A%E5%BF%AB%E9%80%92</td>"), std::string::npos);
}

// ---- the command -------------------------------------------------------------------------------------

using zentrova::testing::Finished;

// Runs relay-sim with the arguments and waits up to `limit` for it to end by itself.
Finished RunCommand(std::vector<std::string> args, std::chrono::seconds limit) {
  // The built command's path goes first, as the program name.
  args.insert(args.begin(), zentrova::test_support::RelaySimPath());
  return zentrova::testing::RunCommand(std::move(args), limit);
}

TEST(RelaySimCommand, StartsOnAFreePortAndAnswersThroughTheFixture) {
  zentrova::test_support::RelaySimProcess sim;
  ASSERT_TRUE(sim.ok()) << sim.error();
  EXPECT_GT(sim.port(), 0);
  std::ifstream cfg(sim.folder() / "relay.cfg");
  std::stringstream text;
  text << cfg.rdbuf();
  // relay.cfg must be exactly these four lines. The table port is the relay port, and the key is
  // the fixture's.
  EXPECT_EQ(text.str(), "host=127.0.0.1\nport=" + std::to_string(sim.port()) + "\ntable_port=" +
                            std::to_string(sim.port()) + "\nkey=" + sim.key() + "\n");
  const Reply r = Send(sim.port(), kRelayPath, SignedBodyOf(SearchData("SIM-SIGNED-9"), sim.key()));
  EXPECT_NE(r.body.find("\"State\":\"3\""), std::string::npos) << r.body;
  // Signed with another key: counted as a search and as a refused signature, and its number is
  // still recorded.
  Send(sim.port(), kRelayPath, SignedBodyOf(SearchData("SIM-SIGNED-9"), "1111111111111111"));
  const auto stats = sim.Stats();
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->requests.at("search"), 2);
  EXPECT_EQ(stats->refused_signatures, 1);
  EXPECT_EQ(stats->numbers, (std::vector<std::string>{"SIM-SIGNED-9", "SIM-SIGNED-9"}));
  // ResetStats goes through the running process, and the next Stats shows it empty.
  EXPECT_TRUE(sim.ResetStats());
  EXPECT_TRUE(sim.Stats()->numbers.empty());
}

TEST(RelaySimCommand, StopsByItselfAfterTheGivenTimeAndNeverPrintsTheKey) {
  zentrova::test_support::RelaySimProcess holder;  // only for a folder with a key file
  ASSERT_TRUE(holder.ok()) << holder.error();
  const std::string key_file = (holder.folder() / "relay-sim.key").string();
  // A second relay-sim reads the holder's key file and must end by itself, with status 0, about
  // one second after starting.
  const Finished f = RunCommand({"--port", "0", "--key-file", key_file, "--exit-after", "1"}, std::chrono::seconds(30));
  EXPECT_EQ(f.status, 0) << f.err;
  // rfind from position 0 matches only at the start, so this checks that the output begins with
  // the listening line.
  EXPECT_EQ(f.out.rfind("listening on 127.0.0.1:", 0), 0u) << f.out;
  EXPECT_EQ(f.out.find(holder.key()), std::string::npos);
  EXPECT_EQ(f.err.find(holder.key()), std::string::npos);
}

TEST(RelaySimCommand, RefusesBadArgumentsAndABadKeyFile) {
  zentrova::test_support::RelaySimProcess holder;
  ASSERT_TRUE(holder.ok()) << holder.error();
  const std::string bad_key = (holder.folder() / "bad.key").string();
  std::ofstream(bad_key) << "12345\n";
  const std::string good_key = (holder.folder() / "relay-sim.key").string();
  // In order: a key file holding 12345, a missing key file, no --exit-after, a port that is not a
  // number, a fault rate above 1, and an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "0", "--key-file", bad_key, "--exit-after", "5"},
      {"--port", "0", "--key-file", "/nonexistent/key", "--exit-after", "5"},
      {"--port", "0", "--key-file", good_key},
      {"--port", "x", "--key-file", good_key, "--exit-after", "5"},
      {"--port", "0", "--key-file", good_key, "--exit-after", "5", "--fault-rate", "1.5"},
      {"--port", "0", "--key-file", good_key, "--exit-after", "5", "--bogus"},
  };
  for (const auto& args : cases) {
    const Finished f = RunCommand(args, std::chrono::seconds(30));
    // Each must end with status 2 and print nothing on standard output. args.back() tells the
    // cases apart in a failure.
    EXPECT_EQ(f.status, 2) << args.back();
    EXPECT_TRUE(f.out.empty()) << f.out;
  }
}

}  // namespace
}  // namespace zentrova::relaysim
