// The hundred-number subscription against relay-sim and against a raw server
// whose replies the tests choose: what is sent, how many requests go out, and
// the message every kind of reply gives.
#include "engine/batch_subscription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/relay_client.h"
#include "engine/relay_protocol.h"
#include "local_http_server.h"
#include "relay_sim_fixture.h"
#include "replies.h"
#include "support/digests.h"

namespace zentrova {
namespace {

using test_support::RelaySimProcess;

constexpr const char* kKey = "3141592653589793";

using testing::G;

std::string NumbersText(int count, const std::string& prefix) { return testing::NumberLines(count, prefix); }

std::vector<std::string> NumbersList(int count, const std::string& prefix) {
  std::vector<std::string> list;
  for (int i = 0; i < count; ++i) list.push_back(prefix + std::to_string(i + 1));
  return list;
}

std::int64_t PushManyRequests(const RelaySimProcess& relay) {
  const auto stats = relay.Stats();
  if (!stats) return -1;
  const auto found = stats->requests.find("pushmany");
  return found == stats->requests.end() ? 0 : found->second;
}

// A relay client that talks to a local server with the test's key.
RelayClient ClientFor(int port) {
  RelaySettings settings;
  settings.host = "127.0.0.1";
  settings.port = port;
  settings.key = AccessKey::FromText(kKey);
  return RelayClient(std::move(settings));
}

std::string BodyOf(const std::string& request) {
  const std::size_t at = request.find("\r\n\r\n");
  return at == std::string::npos ? "" : request.substr(at + 4);
}

TEST(BatchSubscription, ChecksCourierThenNumbers) {
  EXPECT_EQ(CheckBatchSubscription("", ""), G("请先选择快递公司！"));
  EXPECT_EQ(CheckBatchSubscription("", "123"), G("请先选择快递公司！"));
  EXPECT_EQ(CheckBatchSubscription("QINGWU", ""), G("请先输入快递单号！"));
  // A box holding only a line break is not empty.
  EXPECT_EQ(CheckBatchSubscription("QINGWU", "\r\n"), std::nullopt);
  EXPECT_EQ(kBatchCheckTitle, G("温馨提示"));
  EXPECT_EQ(kBatchStillOutText, G("上一批订阅尚未返回，请稍候再试"));
}

TEST(BatchSubscription, OneHundredLinesGoInOneRequestAndAreTaken) {
  RelaySimProcess relay;
  ASSERT_TRUE(relay.ok()) << relay.error();
  const RelayClient client(relay.folder());
  EXPECT_EQ(RunBatchSubscription(client, "QINGWU", NumbersText(100, "BATCH")), G("订阅成功"));
  const auto stats = relay.Stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(PushManyRequests(relay), 1);
  EXPECT_EQ(stats->refused_signatures, 0);
  EXPECT_EQ(stats->numbers, NumbersList(100, "BATCH"));
  // The relay took them: the same batch again is refused as already pushed.
  EXPECT_EQ(RunBatchSubscription(client, "QINGWU", NumbersText(100, "BATCH")), G("订阅失败"));
}

TEST(BatchSubscription, TheBodyCarriesTheListUnderAnIndependentSignature) {
  test::RawHttpServer server(test::MakeReply(200, relaysim::PushManyTakenReply(100)));
  EXPECT_EQ(RunBatchSubscription(ClientFor(server.port()), "QINGWU", NumbersText(100, "N")), G("订阅成功"));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind("POST /index.php/Home/Push/index ", 0), 0u);
  const auto body = relaysim::SplitSignedBody(BodyOf(requests[0]));
  ASSERT_TRUE(body);
  std::string list;
  for (const std::string& number : NumbersList(100, "N")) list += (list.empty() ? "\"" : ",\"") + number + "\"";
  EXPECT_EQ(body->data, R"({"action":"pushmany","code":"QINGWU","no":[)" + list + "]}");
  EXPECT_EQ(body->signature, relaysim::SignatureOf(body->data, kKey));
}

TEST(BatchSubscription, MoreThanOneHundredLinesSendNothing) {
  RelaySimProcess relay;
  ASSERT_TRUE(relay.ok()) << relay.error();
  const RelayClient client(relay.folder());
  EXPECT_EQ(RunBatchSubscription(client, "QINGWU", NumbersText(101, "OVER")), G("每次订阅不能超过100个单号"));
  EXPECT_EQ(PushManyRequests(relay), 0);
  // Lines, not line ends, are counted: 100 numbers with a final CR LF are 100.
  EXPECT_EQ(RunBatchSubscription(client, "QINGWU", NumbersText(100, "EDGE")), G("订阅成功"));
  EXPECT_EQ(PushManyRequests(relay), 1);
}

TEST(BatchSubscription, EmptyLinesAreSentAsEmptyTexts) {
  RelaySimProcess relay;
  ASSERT_TRUE(relay.ok()) << relay.error();
  const RelayClient client(relay.folder());
  // The relay refuses a batch holding an empty number: a reply without "订阅成功".
  EXPECT_EQ(RunBatchSubscription(client, "QINGWU", "E1\r\n\r\nE3\r\n"), G("订阅失败"));
  EXPECT_EQ(RunBatchSubscription(client, "QINGWU", "\r\n"), G("订阅失败"));
  const auto stats = relay.Stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(PushManyRequests(relay), 2);
  EXPECT_EQ(stats->numbers, (std::vector<std::string>{"E1", "", "E3", ""}));
}

struct ReplyCase {
  const char* name;
  int status;
  std::string body;
  std::string message;
};

TEST(BatchSubscription, JudgesTheDecodedReply) {
  const ReplyCase cases[] = {
      {"escaped words", 200, R"({"Success":true,"Reason":"\u8ba2\u9605\u6210\u529f"})", G("订阅成功")},
      {"inside a longer text", 200, "ok " + G("全部订阅成功了"), G("订阅成功")},
      {"%u escapes", 200, "%u8BA2%u9605%u6210%u529F", G("订阅成功")},
      // The unescape step turns %25 into "%"; the %XX step then reads the GBK bytes.
      {"%XX after the unescape", 200, "%25B6%25A9%25D4%25C4%25B3%25C9%25B9%25A6", G("订阅成功")},
      {"refused", 200, relaysim::PushManyRefusedReply("单号已推送", {"A"}), G("订阅失败")},
      {"signature refused", 200, relaysim::ErrorKeyReply(), G("订阅失败")},
      {"empty reply", 200, "", G("订阅失败")},
      {"cut at a zero byte", 200, std::string("{\"a\":1}\0", 8) + G("订阅成功"), G("订阅失败")},
      {"not a 2xx status", 500, G("订阅成功"), G("订阅失败")},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::RawHttpServer server(test::MakeReply(c.status, c.body));
    EXPECT_EQ(RunBatchSubscription(ClientFor(server.port()), "QINGWU", "A\r\nB"), c.message);
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(BatchSubscription, AFailedRequestIsAFailure) {
  EXPECT_EQ(RunBatchSubscription(ClientFor(test::UnusedLocalPort()), "QINGWU", "A"), G("订阅失败"));
  RelaySimProcess relay;
  ASSERT_TRUE(relay.ok()) << relay.error();
  EXPECT_EQ(RunBatchSubscription(RelayClient(relay.folder()), "QINGWU", "SIM-DROP-9"), G("订阅失败"));
  // Without a usable key nothing is signed and nothing goes out.
  RelaySettings noKey;
  noKey.host = "127.0.0.1";
  noKey.port = relay.port();
  EXPECT_EQ(RunBatchSubscription(RelayClient(noKey), "QINGWU", "A"), G("订阅失败"));
  EXPECT_EQ(PushManyRequests(relay), 1);
}

}  // namespace
}  // namespace zentrova
