// Worker threads each run a whole relay exchange at once: request, decode the
// reply, read it as JSON. Nothing may be shared between them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/codec.h"
#include "foundation/http_client.h"
#include "foundation/json_object.h"
#include "local_http_server.h"

namespace zentrova {
namespace {

TEST(ReplyPipelineThreads, EightWorkersReadTheirOwnReplies) {
  // Our own socket server, one thread per connection, so that every line the
  // sanitizer watches is instrumented.
  test::RawHttpServer server([](const std::string& request) {
    // The number sent comes back in the reply, so a crossed reply shows.
    const size_t from = request.find(": \"", request.find("\r\n\r\n")) + 3;
    const std::string number = request.substr(from, request.rfind('"') - from);
    return test::MakeReply(200, "{\"State\":\"3\",\"Success\":true,\"Num\":\"" + number +
                                    "\",\"Traces\":[{\"AcceptTime\":\"2016-08-06 09:05:03\","
                                    "\"AcceptStation\":\"\\u5feb\\u4ef6\\u5df2\\u7b7e\\u6536\"},"
                                    "{\"AcceptTime\":\"t1\",\"AcceptStation\":\"tab\\there\"}]}");
  });

  constexpr int kThreads = 8;
  constexpr int kRequestsEach = 20;
  std::atomic<int> good{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kRequestsEach; ++i) {
        const std::string number = "SF" + std::to_string(t * 1000 + i);
        const HttpReply reply = RequestHttpBytes(server.Url("/api"), HttpMethod::kPost, "{\"num\": \"" + number + "\"}");
        if (!reply.Succeeded()) continue;
        JsonObject json;
        if (!json.Parse(UnescapeUnicodeText(reply.body))) continue;
        if (json.GetText("Num") == number && json.GetText("Success") == "-1" && json.Count("Traces") == 2 &&
            json.GetText("Traces[0].AcceptStation") == "\xBF\xEC\xBC\xFE\xD2\xD1\xC7\xA9\xCA\xD5" &&
            json.GetText("Traces[1].AcceptStation") == "tab\there") {
          ++good;
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(good.load(), kThreads * kRequestsEach);
}

}  // namespace
}  // namespace zentrova
