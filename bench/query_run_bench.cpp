// Query run throughput against the local relay server, headless.
//   query_run_bench --rows R --threads T --latency-ms L [--engine-only | --exchange-only]
//                   [--fault-rate P] [--reply-bytes N]
// Starts relay-sim with L ms of latency, runs the engine over R numbers with
// the thread limit T and prints, as its last line:
//   rows=R threads=T latency_ms=L rows_per_s=X ideal_rows_per_s=Y efficiency=Z cpu_s=C peak_rss_mb=M
// where the ideal is T / L (every slot always busy waiting on the relay).
// CPU time and memory are this process's own; the relay runs in its own process.
// --engine-only puts an in-process stand-in that only waits L ms in place of
// the relay, to tell the engine's own cost from the HTTP exchange's.
// --exchange-only sends each row's signed request but leaves the reply unread
// (every row then reads as not signed): the cost of the exchange alone.
// --fault-rate P has the relay drop, refuse (500) or stall that share of the requests; the faults it
// dealt are printed beside the failed rows, which should match them. --reply-bytes N has it grow
// every search reply to N bytes (peak_rss_mb then shows what long replies in flight cost).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_support.h"
#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "engine/relay_protocol.h"
#include "foundation/clock.h"
#include "foundation/process_memory.h"

namespace zentrova {
namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: query_run_bench --rows R --threads T --latency-ms L [--engine-only | --exchange-only]\n"
               "                       [--fault-rate P] [--reply-bytes N]\n");
  return 2;
}

int Main(int argc, char** argv) {
  bench::RunArguments args;
  if (!bench::ReadRunArguments(argc, argv, {"--engine-only", "--exchange-only"}, args)) return Usage();
  const long rows = args.rows, threads = args.threads, latency = args.latencyMs;
  const bool engineOnly = args.Has("--engine-only");
  const bool exchangeOnly = args.Has("--exchange-only");

  const std::optional<bench::BenchRelay> relay = bench::StartBenchRelay(latency, args.faultRate, args.replyBytes);
  if (!relay) return 1;
  const RelayClient& client = *relay->client;

  TextTable list(ResultColumnTitles());
  const std::string numbers = bench::BenchNumbers(rows);
  list.ReplaceAll(RowsForNumbers(numbers));
  RunInputsStore inputs;
  inputs.SetCourier("yuantong", "YTO");
  SilentRunView view;
  const Clock& clock = GetSystemClock();
  const std::string standIn = "%State%2";  // a digest without traces: a parcel not signed
  RowRun run(list, view, clock,
             std::make_unique<QueryStep>(inputs, [&](const std::string& code, const std::string& number) -> std::string {
               if (engineOnly) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(latency));
                 return standIn;
               }
               if (exchangeOnly) {
                 const SignedRequest signature = client.Sign(BuildSearchData(code, number));
                 client.Post(BuildSearchBody(code, number, signature.signature));
                 return standIn;
               }
               return client.QueryTracking(code, number);
             }));

  const double cpuBefore = bench::CpuSeconds();
  const double userBefore = bench::UserSeconds();
  const int64_t started = clock.SteadyMilliseconds();
  if (!run.Start(std::to_string(threads))) return 1;
  run.Wait();
  const double wall = (clock.SteadyMilliseconds() - started) / 1000.0;
  const double cpu = bench::CpuSeconds() - cpuBefore;
  const double user = bench::UserSeconds() - userBefore;

  const RunCounters c = run.WorkAs<QueryStep>().Counters();
  bench::PrintRelayFaults(*relay);
  std::fprintf(stderr, "signed=%d not_signed=%d failed=%d peak_workers=%d wall_s=%.3f user_s=%.3f system_s=%.3f\n",
               c.Signed, c.NotSigned, c.Failed, run.PeakActiveWorkers(), wall, user, cpu - user);
  bench::PrintRunResult(args, wall, latency > 0 ? threads * 1000.0 / latency : 0.0, cpu);
  return 0;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  zentrova::ReturnLargeBlocksToTheSystem();  // as the program and zentrova-query do
  return zentrova::Main(argc, argv);
}
