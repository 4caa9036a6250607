// The relay protocol: exact request texts, the signature, and every reply kind judged through
// QueryTracking / PushSubscription against the local relay server.
#include "engine/relay_protocol.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/relay_client.h"
#include "engine/row_classification.h"
#include "foundation/date_time.h"
#include "foundation/text.h"
#include "foundation/gbk.h"
#include "local_http_server.h"
#include "relay_sim.h"
#include "replies.h"

namespace zentrova {
namespace {

// The relay-sim and every client share kKey, and kNow fixes the sim's clock, so HistoryFor and
// SearchReply give the same histories in the test as in the server.
constexpr const char* kKey = "2718281828459045";
constexpr std::time_t kNow = 1796000000;

// G turns the UTF-8 literals of the tests into the GBK bytes the program works in, so expected
// texts compare byte for byte.
std::string G(std::string_view utf8) { return Utf8ToGbk(utf8); }

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

std::string WithoutLineBreaks(std::string s) {
  // Every CR and every LF is removed wherever it stands; nothing else is touched.
  std::erase(s, '\r');
  std::erase(s, '\n');
  return s;
}

// The relay's JSON escapes decoded into UTF-8 (\uXXXX of the BMP and the one-letter escapes), written
// here independently of the program's own decoder.
std::string DecodeJsonEscapes(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash that is the last byte has no escape letter after it and is copied as it is.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i]);
      continue;
    }
    const char e = s[++i];
    if (e == 'u') {
      const unsigned cp = static_cast<unsigned>(std::stoul(std::string(s.substr(i + 1, 4)), nullptr, 16));
      i += 4;
      if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
      } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
    } else {
      out.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e);
    }
  }
  return out;
}

// The relay's quotes around 运单资料&签收图 and inside 【】 taken out, as the judging does.
std::string FixedUp(std::string utf8) {
  // The quotes around the waybill-photo label go first, then a quote right after the opening
  // bracket and one right before the closing bracket.
  utf8 = ReplaceAll(utf8, "\"运单资料&签收图\"", "运单资料&签收图");
  utf8 = ReplaceAll(utf8, "【\"", "【");
  return ReplaceAll(utf8, "\"】", "】");
}

// The digest the relay's history for `number` must give.
std::string ExpectedDigest(const std::string& code, const std::string& number) {
  // The expected digest is rebuilt from the sim's own history and reply text, not from the
  // client's parser, so any misreading by the client shows up as a mismatch.
  const relaysim::History h = relaysim::HistoryFor(number, kNow);
  const std::string reply = relaysim::SearchReply(code, number, kNow);
  // Histories with success_one keep their line breaks; for the others every CR and LF is removed
  // from each trace value and from the whole reply text.
  const bool keepsBreaks = h.success_one;
  auto value = [&](std::string utf8) {
    utf8 = FixedUp(std::move(utf8));
    return G(keepsBreaks ? utf8 : WithoutLineBreaks(utf8));
  };
  // With no traces the first-trace field is TraceText of two empty strings, and the latest-trace
  // field stays empty.
  std::string first = TraceText("", "");
  std::string latest;
  if (!h.traces.empty()) {
    first = TraceText(value(relaysim::FormatLocalTime(h.traces.front().when)), value(h.traces.front().station));
    latest = TraceText(value(relaysim::FormatLocalTime(h.traces.back().when)), value(h.traces.back().station));
  }
  // The whole reply is unescaped, fixed up and converted to GBK, in that order, before it goes
  // into the digest as its last field.
  std::string whole = G(FixedUp(DecodeJsonEscapes(reply)));
  if (!keepsBreaks) whole = WithoutLineBreaks(whole);
  return TraceDigest(h.state, first, latest, whole);
}

// The signature comes from the relay-sim, so the client's Sign is checked against a second
// implementation, by default with kKey.
std::string Signature(const std::string& data, const std::string& key = kKey) {
  return relaysim::SignatureOf(data, key);  // the relay's own implementation, not the program's
}

// A client of the relay at 127.0.0.1:`port` with the test's key.
RelayClient ClientOf(int port) {
  // Settings are given directly, with no relay.cfg, for tests whose server is a bare httplib
  // server and not the relay-sim.
  RelaySettings settings;
  settings.host = "127.0.0.1";
  settings.port = port;
  settings.key = AccessKey::FromText(kKey);
  return RelayClient(settings);
}

// A relay-sim in this process on a free port, and a program folder whose relay.cfg points at it.
class LocalRelay {
 public:
  explicit LocalRelay(relaysim::Options options = {}) {
    // Key and clock are set over whatever options the caller passes, so every LocalRelay signs and
    // dates replies as the expected digests assume.
    options.key = kKey;
    options.clock = [] { return kNow; };
    server_ = std::make_unique<relaysim::Server>(std::move(options));
    // Start(0) lets the server take a free port; a start that fails leaves port_ at 0.
    port_ = server_->Start(0).value_or(0);
    // Process id and port together name the folder, so relays in concurrent test processes get
    // folders of their own.
    folder_ = std::filesystem::temp_directory_path() /
              ("zentrova_relay_" + std::to_string(::getpid()) + "_" + std::to_string(port_));
    std::filesystem::create_directories(folder_);
    WriteConfig(kKey);
  }
  ~LocalRelay() {
    // The server stops before the folder and its relay.cfg are removed.
    server_->Stop();
    std::filesystem::remove_all(folder_);
  }
  void WriteConfig(const std::string& key, int port = -1) const {
    // A port of -1 means this relay's own port; a test can pass another port, or another key, to
    // point the client at a closed port or make the relay refuse the signature. port and
    // table_port both get the same value, and each line ends in CR LF.
    const std::string p = std::to_string(port < 0 ? port_ : port);
    std::ofstream(folder_ / "relay.cfg", std::ios::binary)
        << "host=127.0.0.1\r\nport=" << p << "\r\ntable_port=" << p << "\r\nkey=" << key << "\r\n";
  }
  // Each call builds a new client from the folder; the tests call it after WriteConfig so that the
  // client works from the rewritten relay.cfg.
  RelayClient Client() const { return RelayClient(folder_); }
  relaysim::Server& server() { return *server_; }
  int port() const { return port_; }

 private:
  std::unique_ptr<relaysim::Server> server_;
  int port_ = 0;
  std::filesystem::path folder_;
};

// ---- request texts -----------------------------------------------------------------------------------

// Every CR and LF goes, wherever it stands and however many stand together; nothing else does.
TEST(RemoveLineBreaks, DropsEveryBreakAndKeepsEveryOtherByte) {
  // byHand is the reference: it copies every byte that is neither CR nor LF.
  const auto byHand = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
  };
  // The fixed texts cover the empty text, runs of breaks, breaks at both ends, GBK bytes (a 0x0D
  // right after a lead byte is removed all the same) and a text longer than 600 bytes.
  const std::string texts[] = {"",           "\r\n",       "\n\r\n\r",        "ab",
                               "a\r\nb",     "\r\nab\r\n",   "a\rb\nc\r\n\r\nd", "{\"A\":\r\n\"\xb9\x0d\"}",
                               "\xd5\n\xc5\r", std::string(300, 'x') + "\r\n" + std::string(300, 'y') + "\n"};
  for (const std::string& text : texts) EXPECT_EQ(RemoveLineBreaks(text), byHand(text)) << text;
  // A linear congruential generator from a fixed seed gives the same 500 texts on every run.
  uint32_t seed = 7;
  for (int round = 0; round < 500; ++round) {
    std::string text;
    // The top 8 bits of the state give sizes from 0 to 255.
    const int size = static_cast<int>((seed = seed * 1103515245 + 12345) >> 24);
    for (int k = 0; k < size; ++k) {
      seed = seed * 1103515245 + 12345;
      // pick is the top 4 bits, 0 to 15: 0 to 2 give CR, 3 to 5 LF, and the rest an arbitrary
      // byte, so about 6 bytes in 16 are breaks.
      const int pick = static_cast<int>(seed >> 28);
      text.push_back(pick < 3 ? '\r' : pick < 6 ? '\n' : static_cast<char>(seed >> 16));
    }
    ASSERT_EQ(RemoveLineBreaks(text), byHand(text)) << round;
  }
}

TEST(RelayRequestTexts, SearchAndPushTextsAreExact) {
  // The texts must match exactly because the signature is computed over the data text, and the
  // body is that same text with "key" added before the closing brace.
  EXPECT_EQ(BuildSearchData("QINGWU", "773012345678"), R"({"action":"search","code":"QINGWU","no":"773012345678"})");
  EXPECT_EQ(BuildSearchBody("QINGWU", "773012345678", "SIG="),
            R"({"action":"search","code":"QINGWU","no":"773012345678","key":"SIG="})");
  EXPECT_EQ(BuildPushData("QINGWU", "773012345678"), R"({"action":"push","code":"QINGWU","no":"773012345678"})");
  EXPECT_EQ(BuildPushBody("QINGWU", "773012345678", "SIG="),
            R"({"action":"push","code":"QINGWU","no":"773012345678","key":"SIG="})");
  // Empty code and number go out empty; GBK bytes go out as they are.
  EXPECT_EQ(BuildSearchData("", ""), R"({"action":"search","code":"","no":""})");
  // GBK bytes in the number pass through without escaping.
  EXPECT_EQ(BuildSearchData("A", G("单号")), "{\"action\":\"search\",\"code\":\"A\",\"no\":\"" + G("单号") + "\"}");
}

TEST(RelayRequestTexts, CodeAndNumberAreJsonEscaped) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"12\"34", "12\\\"34"},
      {"a\\b", "a\\\\b"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("x\x01y", 3), "x\\u0001y"},
      {"\x95\x5C", "\x95\x5C"},  // a GBK character whose second byte is a backslash stays whole
      {"SF1234567890", "SF1234567890"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeJsonText(c.in), c.out) << c.in;
    // Code and number are escaped the same way inside the search data.
    EXPECT_EQ(BuildSearchData(c.in, c.in), "{\"action\":\"search\",\"code\":\"" + c.out + "\",\"no\":\"" + c.out + "\"}");
  }
}

TEST(RelayRequestTexts, PushManyTextsForZeroOneHundredAndMoreLines) {
  // staging starts as "old" to show it is overwritten on every call, and emptied for an empty
  // list.
  std::string staging = "old";
  EXPECT_EQ(BuildPushManyData("QINGWU", {}, &staging), R"({"action":"pushmany","code":"QINGWU","no":[]})");
  EXPECT_EQ(staging, "");
  EXPECT_EQ(BuildPushManyData("QINGWU", {"A1"}, &staging), R"({"action":"pushmany","code":"QINGWU","no":["A1"]})");
  EXPECT_EQ(BuildPushManyData("QINGWU", {"a", "", "b"}, &staging),
            R"({"action":"pushmany","code":"QINGWU","no":["a","","b"]})");
  // staging holds each quoted number followed by a comma, the last one too: "a","","b", for three
  // numbers.
  EXPECT_EQ(staging, R"("a","","b",)");
  // The full request leaves staging just as the data text did for the same list.
  EXPECT_EQ(BuildPushManyRequest("QINGWU", {"a", "", "b"}, "SIG=", &staging),
            R"({"action":"pushmany","code":"QINGWU","no":["a","","b"],"key":"SIG="})");
  EXPECT_EQ(staging, R"("a","","b",)");

  std::vector<std::string> lines;
  std::string list;
  // list puts commas only between the items, so it is the exact "no" array for 100 numbers, the
  // largest list that is accepted.
  for (int i = 0; i < 100; ++i) {
    lines.push_back("N" + std::to_string(i));
    list += (i ? ",\"" : "\"") + lines.back() + "\"";
  }
  EXPECT_EQ(BuildPushManyData("C", lines, &staging), "{\"action\":\"pushmany\",\"code\":\"C\",\"no\":[" + list + "]}");
  lines.push_back("N100");
  // The 101st number gives the limit text in place of JSON, and staging is emptied.
  EXPECT_EQ(BuildPushManyData("C", lines, &staging), kPushManyLimitText);
  EXPECT_EQ(staging, "");
  EXPECT_EQ(kPushManyLimitText, G("每次订阅不能超过100个单号"));
  // The request builder does not count.
  EXPECT_EQ(BuildPushManyRequest("C", lines, "S", &staging),
            "{\"action\":\"pushmany\",\"code\":\"C\",\"no\":[" + list + ",\"N100\"],\"key\":\"S\"}");
}

TEST(RelayRequestTexts, RequestsReachTheRelaySignedWithTheKeyOfRelayCfg) {
  LocalRelay relay;
  const RelayClient client = relay.Client();
  ASSERT_EQ(client.Problem(), "");
  const std::string data = BuildSearchData("QINGWU", "773012345678");
  // Sign gives an ok flag and the signature text, which must equal the relay's own signature of
  // the same data and be exactly 44 characters long.
  const SignedRequest signature = client.Sign(data);
  ASSERT_TRUE(signature.ok);
  EXPECT_EQ(signature.signature, Signature(data));
  EXPECT_EQ(signature.signature.size(), 44u);
  // A number with a quote and a backslash arrives whole: the relay read valid JSON.
  client.QueryTracking("QINGWU", "12\"3\\4");
  client.PushSubscription("QINGWU", "P-1");
  const relaysim::Statistics stats = relay.server().Stats();
  // numbers records one entry per request, in the order the requests arrived.
  EXPECT_EQ(stats.numbers, (std::vector<std::string>{"12\"3\\4", "P-1"}));
  // No refusal means the relay's signature over the data it received matched the client's, so the
  // data that was signed and the data that was sent agree after escaping.
  EXPECT_EQ(stats.refused_signatures, 0);
}

// ---- search replies ----------------------------------------------------------------------------------

TEST(QueryTracking, JudgesEveryReplyKindOfTheRelay) {
  LocalRelay relay;
  const RelayClient client = relay.Client();
  struct Case {
    std::string code, number;
    std::string expected;
  };
  // The SIM- prefixes pick fixed reply kinds in the sim; kinds with no parcel map to fixed texts,
  // and the rest must match the digest rebuilt from the sim's history. An empty code and an empty
  // number both give the missing-code text.
  const Case cases[] = {
      {"QINGWU", "SIM-NULL-1", std::string(kNoTracesText)},
      {"QINGWU", "SIM-EMPTY-1", std::string(kPushFailedText)},
      {"QINGWU", "SIM-FALSE-1", std::string(kPushFailedText)},
      {"QINGWU", "SIM-NOTPUSHED-1", std::string(kNotYetPushedText)},
      {"", "773012345678", std::string(kMissingCodeText)},
      {"QINGWU", "", std::string(kMissingCodeText)},
      {"QINGWU", "SIM-500-1", std::string(kQueryFailedText)},
      {"QINGWU", "SIM-DROP-1", std::string(kQueryFailedText)},
      {"QINGWU", "SIM-SIGNED-1", ExpectedDigest("QINGWU", "SIM-SIGNED-1")},
      {"QINGWU", "SIM-PRETTY-1", ExpectedDigest("QINGWU", "SIM-PRETTY-1")},
      {"QINGWU", "SIM-BREAKS-1", ExpectedDigest("QINGWU", "SIM-BREAKS-1")},
      {"QINGWU", "SIM-QUOTE-1", ExpectedDigest("QINGWU", "SIM-QUOTE-1")},
      {"QINGWU", "SIM-PHOTO-1", ExpectedDigest("QINGWU", "SIM-PHOTO-1")},
      {"QINGWU", "SIM-NOTRACES-1", ExpectedDigest("QINGWU", "SIM-NOTRACES-1")},
      {"QINGWU", "SIM-COLLECTED-1", ExpectedDigest("QINGWU", "SIM-COLLECTED-1")},
      {"QINGWU", "SIM-PROBLEM-1", ExpectedDigest("QINGWU", "SIM-PROBLEM-1")},
      {"QINGWU", "SIM-STALE-1", ExpectedDigest("QINGWU", "SIM-STALE-1")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client.QueryTracking(c.code, c.number), c.expected) << c.number;
  }
  // Ordinary numbers, whose kind and reply style come from their hash.
  using relaysim::Kind;
  for (Kind kind : {Kind::TracesNull, Kind::TracesEmpty, Kind::TracesFalse, Kind::Signed, Kind::InTransit,
                    Kind::OutForDelivery, Kind::Stale, Kind::Problem, Kind::Collected}) {
    // Numbers from 773012345000 upward are scanned until three of each kind are found; the loop
    // has no upper bound, so it relies on every kind turning up among the hashes.
    for (int found = 0, i = 0; found < 3; ++i) {
      const std::string number = "77301234" + std::to_string(5000 + i);
      if (relaysim::HistoryFor(number, kNow).kind != kind) continue;
      ++found;
      // The digest is built with code YUNXIU because the code is part of the reply text.
      const std::string expected = kind == Kind::TracesNull    ? std::string(kNoTracesText)
                                   : kind == Kind::TracesEmpty ? std::string(kPushFailedText)
                                   : kind == Kind::TracesFalse ? std::string(kPushFailedText)
                                                               : ExpectedDigest("YUNXIU", number);
      EXPECT_EQ(client.QueryTracking("YUNXIU", number), expected) << number;
    }
  }
}

TEST(QueryTracking, DigestPiecesOfAnOrdinaryHistory) {
  LocalRelay relay;
  // The digest starts with "%State%" and the state, then the first-trace label and its TraceText,
  // the latest-trace label and its TraceText, then the label for the whole text and the reply
  // itself; every field is closed by '%'.
  const std::string digest = relay.Client().QueryTracking("QINGWU", "SIM-SIGNED-2");
  const relaysim::History h = relaysim::HistoryFor("SIM-SIGNED-2", kNow);
  // At least three traces make the first and latest traces different ones.
  ASSERT_GE(h.traces.size(), 3u);
  // FormatLocalTime is not passed through G, since its digits, dashes and colons are ASCII
  // already.
  const std::string first = TraceText(relaysim::FormatLocalTime(h.traces.front().when), G(h.traces.front().station));
  const std::string latest = TraceText(relaysim::FormatLocalTime(h.traces.back().when), G(h.traces.back().station));
  EXPECT_EQ(digest.rfind("%State%3%" + G("发出物流信息") + "%" + first + "%" + G("最新物流信息") + "%" + latest + "%" +
                             G("全部") + "%{\"ShipperCode\":\"QINGWU\"",
                         0),
            0u)
      << digest;
  EXPECT_EQ(digest.back(), '%');
}

TEST(QueryTracking, EscapedQuotesInDescriptionsStillGiveWholeDescriptions) {
  LocalRelay relay;
  const std::string digest = relay.Client().QueryTracking("QINGWU", "SIM-QUOTE-7");
  const relaysim::History h = relaysim::HistoryFor("SIM-QUOTE-7", kNow);
  // The last station must hold a quote, or the test below would prove nothing.
  EXPECT_NE(h.traces.back().station.find('"'), std::string::npos);
  // The station text must appear whole between "&&context=" and "&&", so the escaped quote inside
  // it did not end the value.
  EXPECT_NE(digest.find("&&context=" + G(h.traces.back().station) + "&&"), std::string::npos) << digest;
  EXPECT_EQ(digest.rfind("%State%3%", 0), 0u);
}

TEST(QueryTracking, AWrongKeyGivesErrorKeyAndNoKeyAtAllSendsNothing) {
  LocalRelay relay;
  // With a wrong 16-character key, requests are sent and refused: the relay counts two refused
  // signatures, one for the query and one for the push.
  relay.WriteConfig("1111111111111111");
  EXPECT_EQ(relay.Client().QueryTracking("QINGWU", "773012345678"), kErrorKeyText);
  EXPECT_EQ(relay.Client().PushSubscription("QINGWU", "773012345678"), kErrorKeyText);
  EXPECT_EQ(relay.server().Stats().refused_signatures, 2);

  // The key "12345" leaves the client with a Problem, and its query and push fail without anything
  // being sent.
  relay.WriteConfig("12345");
  const RelayClient noKey = relay.Client();
  EXPECT_NE(noKey.Problem(), "");
  EXPECT_EQ(noKey.QueryTracking("QINGWU", "773012345678"), kQueryFailedText);
  EXPECT_EQ(noKey.PushSubscription("QINGWU", "773012345678"), kSubscribeFailedText);
  // The search count stays at the one from the wrong-key client, so the client without a key sent
  // nothing.
  EXPECT_EQ(relay.server().Stats().requests.at("search"), 1);
}

TEST(QueryTracking, NoConnectionIsAFailureOfItsOwn) {
  // The inner scope starts and destroys a relay, so its port is known and nothing listens there
  // any more.
  int closedPort = 0;
  {
    LocalRelay gone;
    closedPort = gone.port();
  }
  LocalRelay relay;
  relay.WriteConfig(kKey, closedPort);
  EXPECT_EQ(relay.Client().QueryTracking("QINGWU", "773012345678"), kQueryFailedText);
  EXPECT_EQ(relay.Client().PushSubscription("QINGWU", "773012345678"), kSubscribeFailedText);
}

TEST(QueryTracking, AnEmptyOrZeroLeadingBodyIsAFailureOfItsOwn) {
  // The second body is 16 bytes that start with a NUL; the explicit length keeps the NUL and the
  // JSON after it, and the client must not judge that as success.
  for (const std::string& body : {std::string(), std::string("\0{\"Success\":\"1\"}", 16)}) {
    test::LocalHttpServer server;
    // A bare httplib server answers every relay POST with the fixed body; ClientOf points at it
    // with the test key.
    server.server.Post(std::string(kRelayPath), [&body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "text/html");
    });
    server.Start();
    const RelayClient client = ClientOf(server.port());
    EXPECT_EQ(client.QueryTracking("QINGWU", "773012345678"), kQueryFailedText) << body.size();
    EXPECT_EQ(client.PushSubscription("QINGWU", "773012345678"), kSubscribeFailedText);
  }
}

TEST(QueryTracking, NotPushedUntilPushedWhenTheRelayAsksForIt) {
  relaysim::Options options;
  // With require_push the sim answers not-yet-pushed for a number until that number has been
  // pushed.
  options.require_push = true;
  LocalRelay relay(options);
  const RelayClient client = relay.Client();
  EXPECT_EQ(client.QueryTracking("QINGWU", "8800001"), kNotYetPushedText);
  EXPECT_EQ(client.PushSubscription("QINGWU", "8800001"), kSubscribedText);
  // After the push, two queries in a row give the same text.
  EXPECT_EQ(client.QueryTracking("QINGWU", "8800001"), client.QueryTracking("QINGWU", "8800001"));
  EXPECT_EQ(client.QueryTracking("QINGWU", "SIM-SIGNED-8"), kNotYetPushedText);
  EXPECT_EQ(client.PushSubscription("QINGWU", "SIM-SIGNED-8"), kSubscribedText);
  EXPECT_EQ(client.QueryTracking("QINGWU", "SIM-SIGNED-8"), ExpectedDigest("QINGWU", "SIM-SIGNED-8"));
}

// Replies the relay-sim does not send, judged directly.
TEST(JudgeSearchReply, FollowsTheTestOrderAndTheLineBreakRules) {
  const std::string trace0 = R"({"AcceptTime":"2016-08-01 10:00:00","AcceptStation":"A"})";
  const std::string trace1 = R"({"AcceptTime":"2016-08-01 11:00:00","AcceptStation":"B"})";
  const std::string trace2 = R"({"AcceptTime":"2016-08-02 10:30:00","AcceptStation":"\u5df2\u7b7e\u6536"})";
  const std::string three = "[" + trace0 + ",\r\n" + trace1 + ",\r\n" + trace2 + "]";
  // signedOne has Success "1", so its CR LF stay in the whole text of the digest; signedTrue has
  // Success true, so its expected whole text has every line break removed.
  const std::string signedOne = "{\"Success\":\"1\",\r\n\"State\":\"3\",\r\n\"Traces\":" + three + "}";
  const std::string signedTrue = "{\"Success\":true,\r\n\"State\":\"3\",\r\n\"Traces\":" + three + "}";
  const std::string first = TraceText("2016-08-01 10:00:00", "A");
  const std::string latest = TraceText("2016-08-02 10:30:00", G("已签收"));
  // decoded unescapes only the one escape sequence used in trace2, as the digest holds the
  // unescaped text.
  auto decoded = [](const std::string& s) { return ReplaceAll(s, "\\u5df2\\u7b7e\\u6536", G("已签收")); };
  struct Case {
    std::string reply, expected;
  };
  // The cases follow the test order: Error-Key, then missing code, not pushed, a null list, an
  // empty list and a false list; the empty string and a text cut at a NUL come last.
  const Case cases[] = {
      {R"({"Reason":"Error-Key","Traces":null})", "Error-Key"},
      {"{\"Reason\":\"缺少Code或Item信息\",\"Traces\":null}", std::string(kMissingCodeText)},
      {R"({"Traces":[{"AcceptTime":"1","AcceptStation":"\u672a\u63a8\u9001"}]})", std::string(kNotYetPushedText)},
      {R"({"Success":"1","Traces":null})", std::string(kNoTracesText)},
      {R"({"Success":"1","Traces":[]})", std::string(kPushFailedText)},
      {R"({"Success":"1","Traces":false})", std::string(kPushFailedText)},
      // Only after the line breaks are gone does the empty list show.
      {"{\"Success\":true,\"Traces\":[\r\n]}", std::string(kPushFailedText)},
      {signedOne, TraceDigest("3", first, latest, decoded(signedOne))},
      {signedTrue, TraceDigest("3", first, latest, WithoutLineBreaks(decoded(signedTrue)))},
      {R"({"Success":"1","State":"2"})", TraceDigest("2", TraceText("", ""), "", R"({"Success":"1","State":"2"})")},
      // Nothing in it to judge: not a parcel without traces but a failed query.
      {"", std::string(kQueryFailedText)},
      {std::string("{\"Success\":\"1\",\"State\":\"2\"}\0junk", 33),
       TraceDigest("2", TraceText("", ""), "", R"({"Success":"1","State":"2"})")},
      // A "%" inside a value goes into the digest as it is.
      {R"({"Success":"1","State":"5%","Traces":[{"AcceptTime":"t","AcceptStation":"100%"}]})",
       TraceDigest("5%", TraceText("t", "100%"), TraceText("t", "100%"),
                   R"({"Success":"1","State":"5%","Traces":[{"AcceptTime":"t","AcceptStation":"100%"}]})")},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeSearchReply(c.reply), c.expected) << c.reply;
}

// The euro sign's GBK form is the one byte 0x80, which takes the byte after it as its second: a
// CR LF, quote or "{$}" right after it in a station text stays as the reading leaves it, in the
// plain reading, the document's and the push judging alike.
TEST(JudgeSearchReply, AMarkerRightAfterTheEuroSignStaysAsItIs) {
  const std::string head = R"({"Success":"1","State":"3","Traces":[{"AcceptTime":"t","AcceptStation":"a)";
  // What follows the euro sign's escape in the reply, and the station text read from it.
  const std::pair<std::string, std::string> cases[] = {
      {"\r\nb", "\x80{$}b"},
      {"'x'", "\x80\xA1\xAFx'"},
      {"{$}", "\x80{$}"},
  };
  // Each case adds the euro sign's escape and `after` to the station, and the reply is judged both
  // directly and through the document, which must give the same digest.
  for (const auto& [after, station] : cases) {
    const std::string reply = head + "\\u20ac" + after + "\"}]}";
    const std::string trace = TraceText("t", "a" + station);
    const std::string expected = TraceDigest("3", trace, trace, head + station + "\"}]}");
    EXPECT_EQ(JudgeSearchReply(reply), expected) << after;
    EXPECT_EQ(JudgeSearchReplyThroughDocument(reply), expected) << after;
  }
  // A push reply's words are looked for in the same text: after the euro sign and a quote the
  // reading is out of step, so the "t" of "true" is a second byte and the word is not there.
  EXPECT_EQ(JudgePushReply("\\u20ac\r\ntrue"), kSubscribedText);
  EXPECT_EQ(JudgePushReply("\\u20ac'true"), kSubscribeFailedText);
}

// The trace-list words count wherever they stand as words of the text: "Traces\":false" with or
// without a quote before it, the other two only with theirs, and only where that quote starts a
// character (not as the second byte of a two-byte one); null counts before [] and false.
TEST(JudgeSearchReply, FindsTheTraceListWordsWhereverTheyStandAsWords) {
  struct Case {
    std::string reply, expected;
  };
  const Case cases[] = {
      {R"({"Success":"1","xTraces":false})", std::string(kPushFailedText)},
      {R"({"Success":"1","Traces":[],"b":{"Traces":null}})", std::string(kNoTracesText)},
      {R"({"Success":"1","b":{"Traces":false},"Traces":[],"c":{"Traces":null}})", std::string(kNoTracesText)},
      {R"({"Success":"1","b":{"Traces":false},"Traces":[]})", std::string(kPushFailedText)},
      {R"({"Success":"1","Traces":[{"AcceptTime":"t","AcceptStation":"x"}],"b":{"Traces":[]}})",
       std::string(kPushFailedText)},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeSearchReply(c.reply), c.expected) << c.reply;
  // 0xB0 is a lead byte that takes the following quote as its second byte, so no word that starts
  // with that quote counts there.
  for (const char* word : {"null}", "[]}"}) {
    const std::string reply = std::string("{\"Success\":\"1\",\"x\":\"\xB0\"Traces\":") + word;
    EXPECT_NE(JudgeSearchReply(reply), kNoTracesText) << reply;
    EXPECT_NE(JudgeSearchReply(reply), kPushFailedText) << reply;
  }
}

// The text's own words (looked for together in one pass) count in the test order, wherever they
// stand in a long reply, and only at character starts.
TEST(JudgeSearchReply, TextWordsCountInTheTestOrderWhereverTheyStand) {
  // 21 repetitions of three escapes plus one more make 64 escaped characters, 384 bytes of reply
  // text.
  std::string chinese;  // 64 characters of 已签收, once unescaped
  for (int i = 0; i < 21; ++i) chinese += R"(\u5df2\u7b7e\u6536)";
  chinese += R"(\u5df2)";
  const std::string notPushed = R"(\u672a\u63a8\u9001)";
  const std::string missingCode = "缺少Code或Item信息";
  struct Case {
    const char* what;
    std::string reply, expected;
  };
  // The first case holds all four words, with the last one in test order standing last, and still
  // gives Error-Key, as the test order decides and not the position.
  const Case cases[] = {
      {"all four, the last first",
       R"({"Traces":null,"a":")" + chinese + notPushed + missingCode + R"(",)" + chinese + R"("Error-Key":1})",
       "Error-Key"},
      {"missing code after not pushed", R"({"a":")" + notPushed + chinese + missingCode + R"(","Traces":null})",
       std::string(kMissingCodeText)},
      {"not pushed before a null list", R"({"a":")" + chinese + notPushed + R"(","Traces":null})",
       std::string(kNotYetPushedText)},
      {"a null list in the last bytes", R"({"a":")" + chinese + R"(","Traces":null})", std::string(kNoTracesText)},
      {"a false list after Chinese text", R"({"a":")" + chinese + R"(","Traces":false})",
       std::string(kPushFailedText)},
      {"Error-Key at the first byte", "Error-Key" + chinese, "Error-Key"},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeSearchReply(c.reply), c.expected) << c.what;
  // The words' bytes from the second byte of a character on: no word there.
  for (const std::string& word : {G("未推送"), std::string("\"Traces\":null")}) {
    const std::string reply = "{\"a\":\"" + chinese + "\xB0" + word + "\"}";
    EXPECT_NE(JudgeSearchReply(reply), kNotYetPushedText) << reply;
    EXPECT_NE(JudgeSearchReply(reply), kNoTracesText) << reply;
  }
}

// The quotes the fix-ups drop are gone before the text's words are looked for, wherever they
// stand against the words: a null list whose quote goes with a "【" is no null list any more.
TEST(JudgeSearchReply, TextWordsCountAsTheyStandAfterTheQuoteFixUps) {
  // left ends in the quote that the fix-up removes, right begins with one; photo is the quoted
  // waybill-photo label.
  const std::string left = R"(\u3010")", right = R"("\u3011)";
  const std::string photo = R"("\u8fd0\u5355\u8d44\u6599&\u7b7e\u6536\u56fe")";
  const std::string notPushed = R"(\u672a\u63a8\u9001)";
  struct Case {
    const char* what;
    std::string reply, expected;
  };
  // In the first two cases the quote before Traces goes with the bracket and is removed, so the
  // null or empty list loses its quote and the query fails; "Traces\":false" counts even without
  // its quote, so the third is still a failed push.
  const Case cases[] = {
      {"a null list unquoted by a fix-up", R"({"a":")" + left + R"(Traces":null})", std::string(kQueryFailedText)},
      {"an empty list unquoted by a fix-up", R"({"a":")" + left + R"(Traces":[]})", std::string(kQueryFailedText)},
      {"a false list after a fix-up", R"({"a":")" + left + R"(Traces":false})", std::string(kPushFailedText)},
      {"a null list before a fix-up", R"({"Traces":null,"a":"x)" + right + R"("})", std::string(kNoTracesText)},
      {"a null list after the waybill-photo label", R"({"a":)" + photo + R"(,"Traces":null})",
       std::string(kNoTracesText)},
      {"Error-Key after a fix-up", R"({"a":")" + left + R"(x","Error-Key":1})", "Error-Key"},
      {"Error-Key before a fix-up", R"({"Error-Key":1,"a":")" + left + R"(x"})", "Error-Key"},
      {"not pushed between fix-ups", R"({"a":")" + left + notPushed + right + R"("})",
       std::string(kNotYetPushedText)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeSearchReply(c.reply), c.expected) << c.what;
    EXPECT_EQ(JudgeSearchReplyThroughDocument(c.reply), c.expected) << c.what;
  }
}

TEST(FixUpReplyQuotes, DropsTheQuotesAroundTheWordsAtCharacterStarts) {
  // 40 dots and 40 bytes of two-byte characters make 80 bytes, so the words after the text start
  // on a character boundary.
  const std::string text = std::string(40, '.') + G("上海上海上海上海上海上海上海上海上海上海");  // 80 bytes
  const std::string photo = G("\"运单资料&签收图\""), left = G("【\""), right = G("\"】");
  struct Case {
    const char* what;
    std::string text, expected;
  };
  const Case cases[] = {
      {"none", text + G("【上海】") + "\"", text + G("【上海】") + "\""},
      {"at the first bytes", left + text, G("【") + text},
      {"in the last bytes", text + right, text + G("】")},
      {"several, of each kind", left + text + right + text + photo + left + "x" + right,
       G("【") + text + G("】") + text + G("运单资料&签收图") + G("【") + "x" + G("】")},
      // B0 A1 | BE 22: 【's bytes straddle a character and the quote.
      {"straddling a character", text + "\xB0" + left, text + "\xB0" + left},
  };
  for (const Case& c : cases) EXPECT_EQ(FixUpReplyQuotes(c.text), c.expected) << c.what;
}

// A 200 reply that is no JSON value at all fails its row, unless one of the relay's error texts is in it.
TEST(JudgeSearchReply, RepliesThatAreNoJsonValueFailUnlessTheyHoldAnErrorText) {
  std::string randomBytes;
  uint32_t seed = 20161;
  // 4096 pseudo-random bytes from a fixed seed, each between 1 and 255.
  for (int i = 0; i < 4096; ++i) {
    seed = seed * 1103515245u + 12345u;
    randomBytes.push_back(static_cast<char>(((seed >> 16) % 255) + 1));  // no zero byte to cut it short
  }
  // Nesting 100,000 levels deep, in arrays or in objects, must still end in a failed query.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deepObject = [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += "{\"a\":";
    return s + "1" + std::string(100000, '}');
  }();
  const std::string traces = R"("Traces":[{"AcceptTime":"2016-08-01 10:00:00","AcceptStation":"A"}])";
  struct Case {
    const char* what;
    std::string reply;
    std::string expected;
  };
  const Case cases[] = {
      {"random bytes", randomBytes, std::string(kQueryFailedText)},
      {"100,000 nested arrays", deep, std::string(kQueryFailedText)},
      {"100,000 nested objects", deepObject, std::string(kQueryFailedText)},
      // \u escapes that are wrong in the reply as it came and break it once decoded.
      {"bad \\u escapes", R"({"Success":"1","State":"\u0022\uZZZZ",)" + traces + "}", std::string(kQueryFailedText)},
      {"short \\u escape", R"({"Success":"1","State":"3","Traces":[{"AcceptTime":"\u005c\uD8","AcceptStation":"A"}]})",
       std::string(kQueryFailedText)},
      {"cut short", R"({"Success":"1","State":"3",)" + traces.substr(0, 30), std::string(kQueryFailedText)},
      {"html page", "<html><body>502 Bad Gateway</body></html>", std::string(kQueryFailedText)},
      {"two values", R"({"Success":"1"}{"Success":"1"})", std::string(kQueryFailedText)},
      // Judged by their texts, whatever else the reply holds.
      {"Error-Key in junk", "<html>Error-Key</html>" + randomBytes, "Error-Key"},
      {"missing code in junk", "\x01\x02 缺少Code或Item信息 [[[", std::string(kMissingCodeText)},
      {"not pushed in junk", R"(\u672a\u63a8\u9001 ]]] {)", std::string(kNotYetPushedText)},
      {"deep but not pushed", deep + R"(\u672a\u63a8\u9001)", std::string(kNotYetPushedText)},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeSearchReply(c.reply), c.expected) << c.what;
}

// A relay (or whatever answers in its place) that sends 200 with bytes that are no JSON: the row fails.
TEST(QueryTracking, ANonJsonReplyFailsTheRowAndShowsNoParcel) {
  test::LocalHttpServer server;
  server.server.Post(std::string(kRelayPath), [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100000, '[') + "\xFF\xFE garbage", "text/html");
  });
  server.Start();
  const RelayClient client = ClientOf(server.port());
  const std::string result = client.QueryTracking("QINGWU", "773012345678");
  EXPECT_EQ(result, kQueryFailedText);
  // Default RunInputs and one time for both moments are enough: the failed query must give a
  // failed row and no parcel.
  RunInputs inputs;
  const DateTime at = TextToDateTime("2016-08-06 12:00:00");
  EXPECT_EQ(ClassifyRow("773012345678", result, inputs, at, at).rowClass, RowClass::kFailed);
}

// A relay reply is capped at kMaxRelayReply: one byte more fails the request.
TEST(QueryTracking, RepliesLongerThanTheCapFailTheirRow) {
  const std::string head = R"({"Success":"1","State":"3","Traces":[{"AcceptTime":"2016-08-01 10:00:00","AcceptStation":"A"}])";
  for (const bool chunked : {false, true}) {
    for (const size_t size : {kMaxRelayReply, kMaxRelayReply + 1}) {
      // head, the space padding and the closing brace add up to exactly `size` bytes: the cap
      // itself, then one byte over it.
      std::string reply = head + std::string(size - head.size() - 1, ' ') + "}";
      test::LocalHttpServer server;
      server.server.Post(std::string(kRelayPath), [&reply, chunked](const httplib::Request&, httplib::Response& res) {
        // Without chunking the reply goes out as one body; with chunking it is streamed, so both a
        // body of known length and a streamed one are checked against the cap.
        if (!chunked) return res.set_content(reply, "text/html");
        res.set_chunked_content_provider("text/html", [&reply](size_t offset, httplib::DataSink& sink) {
          // Each call writes up to 65536 bytes from offset and signals done after the last piece.
          const size_t n = std::min<size_t>(65536, reply.size() - offset);
          sink.write(reply.data() + offset, n);
          if (offset + n == reply.size()) sink.done();
          return true;
        });
      });
      server.Start();
      const RelayClient client = ClientOf(server.port());
      const std::string result = client.QueryTracking("QINGWU", "773012345678");
      if (size == kMaxRelayReply) {
        EXPECT_EQ(result.rfind("%State%3%", 0), 0u) << chunked;
      } else {
        EXPECT_EQ(result, kQueryFailedText) << chunked;
        // A push that gets the same oversized reply fails as well.
        EXPECT_EQ(client.PushSubscription("QINGWU", "773012345678"), kSubscribeFailedText) << chunked;
      }
    }
  }
}

// A redirect would carry the signed request to wherever "Location" points: relay requests follow none.
TEST(QueryTracking, RedirectsAreNotFollowedToAnotherHost) {
  // elsewhere counts requests that reach the redirect target; it must still be 0 at the end.
  std::atomic<int> elsewhere{0};
  test::LocalHttpServer other;
  other.server.Post(std::string(kRelayPath), [&elsewhere](const httplib::Request&, httplib::Response& res) {
    ++elsewhere;
    res.set_content(R"({"Success":"1","State":"3"})", "text/html");
  });
  other.Start();
  for (const int status : {301, 302, 303, 307, 308}) {
    test::LocalHttpServer relay;
    const std::string target = "http://localhost:" + std::to_string(other.port()) + std::string(kRelayPath);
    relay.server.Post(std::string(kRelayPath), [&](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_header("Location", target);
      res.set_content("moved", "text/html");
    });
    relay.Start();
    const RelayClient client = ClientOf(relay.port());
    // Every redirect status gives a failed query and a failed push.
    EXPECT_EQ(client.QueryTracking("QINGWU", "773012345678"), kQueryFailedText) << status;
    EXPECT_EQ(client.PushSubscription("QINGWU", "773012345678"), kSubscribeFailedText) << status;
  }
  EXPECT_EQ(elsewhere.load(), 0);
}

// ---- push --------------------------------------------------------------------------------------------

TEST(PushSubscription, TakenThenAlreadyPushedAndFailures) {
  LocalRelay relay;
  const RelayClient client = relay.Client();
  // The first push of a number is taken; the second for the same number gets the
  // already-subscribed text.
  EXPECT_EQ(client.PushSubscription("QINGWU", "9900001"), kSubscribedText);
  EXPECT_EQ(client.PushSubscription("QINGWU", "9900001"), kAlreadySubscribedText);
  // An empty number, a server error and a dropped connection all give the failed-push text.
  EXPECT_EQ(client.PushSubscription("QINGWU", ""), kSubscribeFailedText);
  EXPECT_EQ(client.PushSubscription("QINGWU", "SIM-500-2"), kSubscribeFailedText);
  EXPECT_EQ(client.PushSubscription("QINGWU", "SIM-DROP-2"), kSubscribeFailedText);
  EXPECT_EQ(kSubscribedText, G("订阅成功"));
  EXPECT_EQ(kAlreadySubscribedText, G("重复订阅"));
  EXPECT_EQ(kSubscribeFailedText, G("订阅失败"));
}

// Only the reply text is judged: true with the already-pushed text gives subscribed, that text
// alone gives already subscribed, True is not true, an Error-Key reason gives the key text unless
// one of those two answers comes first, and a lowercase error-key is an ordinary failure.
TEST(PushSubscription, JudgesByTextAlone) {
  const struct {
    std::string reply;
    std::string judged;
  } cases[] = {
      {"{\"a\":true,\"b\":\"\\u5df2\\u63a8\\u9001\"}", std::string(kSubscribedText)},
      {"{\"b\":\"\\u5df2\\u63a8\\u9001\"}", std::string(kAlreadySubscribedText)},
      {"{\"a\":True}", std::string(kSubscribeFailedText)},
      {"", std::string(kSubscribeFailedText)},
      // A refused signature is a failure the run counts apart; the two answers that say the number
      // is subscribed still come first.
      {R"({"Success":false,"Reason":"Error-Key"})", std::string(kErrorKeyText)},
      {R"({"Success":true,"Reason":"Error-Key"})", std::string(kSubscribedText)},
      {"{\"Reason\":\"Error-Key\\u5df2\\u63a8\\u9001\"}", std::string(kAlreadySubscribedText)},
      {R"({"Reason":"error-key"})", std::string(kSubscribeFailedText)},
  };
  for (const auto& c : cases) EXPECT_EQ(JudgePushReply(c.reply), c.judged) << c.reply;
}

TEST(PushMany, TheBuiltRequestIsTakenByTheRelay) {
  LocalRelay relay;
  const RelayClient client = relay.Client();
  const std::vector<std::string> lines = {"7001", "7002", "7003"};
  // The pushmany data is signed with Sign and sent with Post directly, and the reply must equal
  // the sim's own taken-reply for three numbers.
  const std::string data = BuildPushManyData("QINGWU", lines);
  const SignedRequest signature = client.Sign(data);
  ASSERT_TRUE(signature.ok);
  EXPECT_EQ(signature.signature, Signature(data));
  const HttpReply reply = client.Post(BuildPushManyRequest("QINGWU", lines, signature.signature));
  ASSERT_TRUE(reply.Succeeded());
  EXPECT_EQ(reply.body, relaysim::PushManyTakenReply(3));
  // 7002 was pushed by the batch, so a single push of it now gets the already-subscribed text.
  EXPECT_EQ(client.PushSubscription("QINGWU", "7002"), kAlreadySubscribedText);
}

}  // namespace
}  // namespace zentrova
