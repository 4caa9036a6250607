// Subscription run throughput and cost against the local relay server, headless, beside a bare
// libcurl client doing the same requests.
//   subscription_run_bench --rows R --threads T[,T...] --latency-ms L [--rounds N]
// Starts one relay-sim with L ms of latency and runs N interleaved rounds (3 by default; see
// bench_rounds.h): in each, at every thread count T, the subscription engine over R numbers (mode
// "engine") and the bare client of bare_client.h waiting 500 ms and then posting the same signed
// "push" bodies (mode "bare"), each in a child process of its own. Prints what query_run_bench
// prints; the ideal is T / (0.5 s + L): every slot always busy with its 500 ms wait and then the
// relay's answer. The relay runs in its own process: none of its CPU or memory is counted. The
// run's record file goes to a temporary folder of the child's. Each run pushes numbers of its own,
// so that every run is judged on pushes taken.
#include <cstdio>
#include <filesystem>

#include <unistd.h>
#include <string>

#include "bare_client.h"
#include "bench_rounds.h"
#include "bench_support.h"
#include "engine/relay_client.h"
#include "engine/relay_protocol.h"
#include "engine/subscription_run.h"
#include "foundation/clock.h"
#include "foundation/process_memory.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

int Usage() {
  std::fprintf(stderr, "usage: subscription_run_bench --rows R --threads T[,T...] --latency-ms L [--rounds N]\n");
  return 2;
}

// Numbers no run before this one pushed: relay-sim answers a number pushed before as already
// pushed, so that with numbers shared between runs every run after the first would be judged on
// that answer (and counted as failed rows) instead of on a push taken.
std::string FreshNumbers(long rows) {
  return bench::BenchNumbers(rows, 9000000000LL + static_cast<long long>(getpid()) * 10'000'000LL);
}

int EngineChild(const bench::RoundArguments& a, const RelayClient& client) {
  ReturnLargeBlocksToTheSystem();  // as the program does
  std::string folder = (std::filesystem::temp_directory_path() / "zentrova-subscribe-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  TextTable list(SubscriptionColumnTitles());
  list.ReplaceAll(SubscriptionRowsForNumbers(FreshNumbers(a.run.rows)));
  SubscriptionInputsStore inputs;
  inputs.SetCourier("yuantong", "YTO");
  SilentRunView view;
  const Clock& clock = GetSystemClock();
  bench::Figures f;
  {
    RowRun run(list, view, clock,
               std::make_unique<SubscriptionStep>(
                   inputs,
                   [&client](const std::string& code, const std::string& number) {
                     return client.PushSubscription(code, number);
                   },
                   folder));
    const SubscriptionStep& step = run.WorkAs<SubscriptionStep>();
    const double cpuBefore = bench::CpuSeconds(), userBefore = bench::UserSeconds();
    const int64_t started = clock.SteadyMilliseconds();
    if (!run.Start(std::to_string(a.run.threads))) return 1;
    run.Wait();
    const double wall = (clock.SteadyMilliseconds() - started) / 1000.0;
    f = bench::RunFigures(wall, bench::CpuSeconds() - cpuBefore, bench::UserSeconds() - userBefore);
    f["processed"] = step.Processed();
    f["failed"] = step.Failures();
    f["peak_workers"] = run.PeakActiveWorkers();
    f["record_written"] = step.RecordWritten() ? 1 : 0;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  bench::PrintChildFigures(f);
  return 0;
}

int Main(int argc, char** argv) {
  bench::RoundArguments a;
  if (!bench::ReadRoundArguments(argc, argv, {}, a)) return Usage();
  const std::optional<int> child = bench::RunAsChild(
      a,
      {{"engine", EngineChild},
       {"bare",
        [](const bench::RoundArguments& a, const RelayClient& client) {
          return bench::BareChild(
              a, client, FreshNumbers(a.run.rows),
              [&client](const std::string& code, const std::string& number) {
                return BuildPushBody(code, number, client.Sign(BuildPushData(code, number)).signature);
              },
              std::chrono::milliseconds(500));
        }}},
      Usage);
  if (child) return *child;
  const std::optional<bench::BenchRelay> relay = bench::StartBenchRelay(a.run.latencyMs);
  if (!relay) return 1;
  const long latency = a.run.latencyMs;
  return bench::RunRounds(a, *relay, {"engine", "bare"},
                          [latency](long threads) { return threads / (0.5 + latency / 1000.0); }, a.run.flags)
             ? 0
             : 1;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) { return zentrova::Main(argc, argv); }
