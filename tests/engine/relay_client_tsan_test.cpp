// Many workers query and push through one RelayClient at once, as the runs do.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "engine/relay_client.h"
#include "engine/relay_protocol.h"
#include "relay_sim_fixture.h"

namespace zentrova {
namespace {

TEST(RelayClientConcurrency, WorkersShareOneClient) {
  test_support::RelaySimOptions options;
  // The 20 ms latency option holds every reply back, so requests from the eight threads are in
  // flight together on the one const client.
  options.latency_ms = 20;
  test_support::RelaySimProcess sim(options);
  ASSERT_TRUE(sim.ok()) << sim.error();
  const RelayClient client(sim.folder());

  constexpr int kWorkers = 8;
  constexpr int kPerWorker = 6;
  // Each worker appends only to its own results[w], so no lock is needed; it pushes a query reply
  // and then a push reply, so entry 2*i is the i-th query and 2*i+1 its push.
  std::vector<std::vector<std::string>> results(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&client, &results, w] {
      for (int i = 0; i < kPerWorker; ++i) {
        // Since i stays below 100, every worker and step gives a different number: worker 2, step
        // 3 gives SIM-SIGNED-203.
        const std::string number = "SIM-SIGNED-" + std::to_string(w * 100 + i);
        results[w].push_back(client.QueryTracking("QINGWU", number));
        results[w].push_back(client.PushSubscription("QINGWU", number));
      }
    });
  }
  // Joining every thread before the checks makes all of their writes to results visible here.
  for (auto& t : workers) t.join();

  for (int w = 0; w < kWorkers; ++w) {
    for (int i = 0; i < kPerWorker; ++i) {
      const std::string number = "SIM-SIGNED-" + std::to_string(w * 100 + i);
      // The same answer as a lone query, and every push taken once.
      EXPECT_EQ(results[w][2 * i].rfind("%State%3%", 0), 0u) << number << ": " << results[w][2 * i];
      EXPECT_EQ(results[w][2 * i + 1], kSubscribedText) << number;
    }
  }
  const auto stats = sim.Stats();
  ASSERT_TRUE(stats.has_value());
  // Both counts must be exactly 8 * 6 = 48, so no request was lost or sent twice under
  // concurrency, and the distinct-number check shows none carried another thread's number.
  EXPECT_EQ(stats->requests.at("search"), kWorkers * kPerWorker);
  EXPECT_EQ(stats->requests.at("push"), kWorkers * kPerWorker);
  EXPECT_EQ(stats->refused_signatures, 0);
  EXPECT_EQ(std::set<std::string>(stats->numbers.begin(), stats->numbers.end()).size(),
            static_cast<std::size_t>(kWorkers * kPerWorker));
}

}  // namespace
}  // namespace zentrova
