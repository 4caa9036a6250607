// Reply bodies take their room from the one reply budget as they arrive, on every thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "foundation/http_client.h"
#include "local_http_server.h"
#include "reply_budget_of_size.h"

namespace zentrova {
namespace {

using namespace std::chrono_literals;
using test::ReplyBudgetOfSize;

// A body of `size` bytes that says which request it answers.
std::string LongBody(const std::string& request, size_t size) {
  const size_t from = request.find("\r\n\r\n");
  std::string body = from == std::string::npos ? std::string("?") : request.substr(from + 4);
  body.resize(size, '.');
  return body;
}

// Many threads read replies each larger than the whole budget: every body arrives whole, and
// what the bodies hold at once never passes the budget by more than one reply.
TEST(HttpReplyBudget, RepliesLargerThanTheBudgetAreReadWholeOneAtATimeBeyondIt) {
  constexpr size_t kReply = 300 * 1024;
  const ReplyBudgetOfSize budget(100 * 1024);
  test::RawHttpServer server([](const std::string& request) { return test::MakeReply(200, LongBody(request, kReply)); });
  std::vector<std::thread> threads;
  std::atomic<int> whole{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        const std::string asked = "row-" + std::to_string(t) + "-" + std::to_string(i);
        const HttpReply reply = RequestHttpBytes(server.Url("/long"), HttpMethod::kPost, asked);
        if (reply.Succeeded() && reply.body == LongBody("\r\n\r\n" + asked, kReply)) ++whole;
        EXPECT_EQ(reply.bodyShare.bytes(), kReply);  // its room is the announced length, taken once
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(whole.load(), 32);
  EXPECT_GE(HttpReplyBudget().Peak(), kReply);  // the bodies took their room
  EXPECT_LE(HttpReplyBudget().Peak(), 100 * 1024 + kReply);
  EXPECT_EQ(HttpReplyBudget().InUse(), 0u);  // and gave it back with their replies
}

// A body keeps its room as long as the reply, or the ReplyBody it moved into, is kept.
TEST(HttpReplyBudget, ABodyHoldsItsRoomUntilItGoes) {
  test::RawHttpServer server(test::MakeReply(200, std::string(5000, 'x')));
  ASSERT_EQ(HttpReplyBudget().InUse(), 0u);
  HttpReply reply = RequestHttpBytes(server.Url("/"));
  ASSERT_TRUE(reply.Succeeded()) << reply.errorText;
  EXPECT_GE(HttpReplyBudget().InUse(), 5000u);
  ReplyBody kept(std::move(reply));
  EXPECT_EQ(kept.bytes, std::string(5000, 'x'));
  EXPECT_GE(HttpReplyBudget().InUse(), 5000u);
  kept = ReplyBody("a stand-in");
  EXPECT_EQ(HttpReplyBudget().InUse(), 0u);
}

// A request whose body waits for room longer than its whole-exchange time-out still gets its
// reply: the wait is not the server's slowness. The marker of "longer" is a second request with
// the same time-out, begun after the first was seen waiting, timing out on a server that never
// answers.
TEST(HttpReplyBudget, WaitingForRoomDoesNotCountAgainstTheTimeOut) {
  // More than curl reads in one go: it looks at the time before it reads the rest.
  constexpr size_t kReply = 4 * 1024 * 1024;
  test::RawHttpServer answering(test::MakeReply(200, std::string(kReply, 'y')));
  test::RawHttpServer stalled("", /*stall=*/true);
  StreamBudget::Share past = HttpReplyBudget().Open();
  ASSERT_TRUE(past.GrowTo(HttpReplyBudget().total() + 1));  // past the budget: every body waits
  auto waiting = std::async(std::launch::async, [&] {
    HttpRequest request;
    request.url = answering.Url("/long");
    request.totalTimeout = 500ms;
    return RequestHttpBytes(request);
  });
  const bool waited = HttpReplyBudget().WaitForWaiting(1, 30s);
  HttpRequest marker;
  marker.url = stalled.Url("/never");
  marker.totalTimeout = 500ms;
  const HttpReply markerReply = RequestHttpBytes(marker);
  past.Release();
  const HttpReply reply = waiting.get();
  ASSERT_TRUE(waited) << "the body did not wait for room";
  ASSERT_EQ(markerReply.error, HttpError::Timeout) << markerReply.errorText;
  EXPECT_EQ(reply.error, HttpError::None) << reply.errorText;
  EXPECT_TRUE(reply.Succeeded());
  EXPECT_EQ(reply.body.size(), kReply);
}

// A stop while a body waits for room ends the request at once, as an abandoned one.
TEST(HttpReplyBudget, AnAbandonedRequestStopsWaitingForRoom) {
  test::RawHttpServer server(test::MakeReply(200, std::string(5000, 'z')));
  StreamBudget::Share past = HttpReplyBudget().Open();
  ASSERT_TRUE(past.GrowTo(HttpReplyBudget().total() + 1));
  std::atomic<bool> abandon{false};
  auto waiting = std::async(std::launch::async, [&] {
    const HttpAbandonScope scope(abandon);
    return RequestHttpBytes(server.Url("/"));
  });
  const bool waited = HttpReplyBudget().WaitForWaiting(1, 30s);
  abandon = true;
  WakeAbandonedRequests();
  const bool ended = waiting.wait_for(30s) == std::future_status::ready;
  past.Release();  // lets a request that did not stop end, so that the test ends either way
  ASSERT_TRUE(waited) << "the body did not wait for room";
  ASSERT_TRUE(ended) << "the request went on waiting after the stop";
  const HttpReply reply = waiting.get();
  EXPECT_EQ(reply.error, HttpError::Transfer) << reply.errorText;
  EXPECT_FALSE(reply.Succeeded());
  EXPECT_EQ(HttpReplyBudget().InUse(), 0u);
}

}  // namespace
}  // namespace zentrova
