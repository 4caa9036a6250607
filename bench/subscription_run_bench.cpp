// Subscription run throughput against the local relay server, headless.
//   subscription_run_bench --rows R --threads T --latency-ms L
// Starts relay-sim with L ms of latency, runs the subscription engine over R
// numbers with the thread limit T and prints, as its last line:
//   rows=R threads=T latency_ms=L rows_per_s=X ideal_rows_per_s=Y efficiency=Z cpu_s=C peak_rss_mb=M
// where the ideal is T / (0.5 s + L): every slot always busy with its 500 ms
// wait and then the relay's answer. CPU time and memory are this process's
// own; the relay runs in its own process. The run's record file goes to the
// relay's temporary folder.
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "engine/relay_client.h"
#include "engine/subscription_run.h"
#include "foundation/clock.h"

namespace zentrova {
namespace {

int Main(int argc, char** argv) {
  bench::RunArguments args;
  if (!bench::ReadRunArguments(argc, argv, {}, args)) {
    std::fprintf(stderr, "usage: subscription_run_bench --rows R --threads T --latency-ms L\n");
    return 2;
  }
  const std::optional<bench::BenchRelay> relay = bench::StartBenchRelay(args.latencyMs);
  if (!relay) return 1;
  const RelayClient& client = *relay->client;

  TextTable list(SubscriptionColumnTitles());
  list.ReplaceAll(SubscriptionRowsForNumbers(bench::BenchNumbers(args.rows)));
  SubscriptionInputsStore inputs;
  inputs.SetCourier("yuantong", "YTO");
  SilentRunView view;
  const Clock& clock = GetSystemClock();
  RowRun run(list, view, clock,
             std::make_unique<SubscriptionStep>(
                 inputs,
                 [&client](const std::string& code, const std::string& number) {
                   return client.PushSubscription(code, number);
                 },
                 relay->relay->folder()));
  const SubscriptionStep& step = run.WorkAs<SubscriptionStep>();

  const double cpuBefore = bench::CpuSeconds();
  const double userBefore = bench::UserSeconds();
  const int64_t started = clock.SteadyMilliseconds();
  if (!run.Start(std::to_string(args.threads))) return 1;
  run.Wait();
  const double wall = (clock.SteadyMilliseconds() - started) / 1000.0;
  const double cpu = bench::CpuSeconds() - cpuBefore;
  const double user = bench::UserSeconds() - userBefore;

  std::fprintf(stderr, "processed=%d failed=%d peak_workers=%d record_written=%d wall_s=%.3f user_s=%.3f system_s=%.3f\n",
               step.Processed(), step.Failures(), run.PeakActiveWorkers(), step.RecordWritten() ? 1 : 0, wall, user,
               cpu - user);
  const double ideal = args.threads / (0.5 + args.latencyMs / 1000.0);
  bench::PrintRunResult(args, wall, ideal, cpu);
  return 0;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) { return zentrova::Main(argc, argv); }
