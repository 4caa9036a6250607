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
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench_support.h"
#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "engine/relay_protocol.h"
#include "foundation/clock.h"
#include "foundation/process_memory.h"
#include "relay_sim_fixture.h"

namespace zentrova {
namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: query_run_bench --rows R --threads T --latency-ms L [--engine-only | --exchange-only]\n"
               "                       [--fault-rate P] [--reply-bytes N]\n");
  return 2;
}

int Main(int argc, char** argv) {
  long rows = -1, threads = -1, latency = -1, replyBytes = 0;
  double faultRate = 0.0;
  bool engineOnly = false;
  bool exchangeOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--engine-only")) {
      engineOnly = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--exchange-only")) {
      exchangeOnly = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--rows")) rows = value;
    else if (!std::strcmp(argv[i], "--threads")) threads = value;
    else if (!std::strcmp(argv[i], "--latency-ms")) latency = value;
    else if (!std::strcmp(argv[i], "--reply-bytes")) replyBytes = value;
    else if (!std::strcmp(argv[i], "--fault-rate")) faultRate = std::strtod(argv[i + 1], nullptr);
    else return Usage();
    ++i;
  }
  if (rows < 0 || threads < 1 || latency < 0 || replyBytes < 0 || faultRate < 0 || faultRate > 1) return Usage();

  test_support::RelaySimOptions options;
  options.latency_ms = static_cast<int>(latency);
  options.fault_rate = faultRate;
  options.reply_bytes = static_cast<std::size_t>(replyBytes);
  test_support::RelaySimProcess relay(options);
  if (!relay.ok()) {
    std::fprintf(stderr, "relay-sim did not start: %s\n", relay.error().c_str());
    return 1;
  }
  const RelayClient client(relay.folder());
  if (!client.Problem().empty()) {
    std::fprintf(stderr, "relay.cfg: %s\n", client.Problem().c_str());
    return 1;
  }

  TextTable list(ResultColumnTitles());
  const std::string numbers = bench::BenchNumbers(rows);
  list.ReplaceAll(RowsForNumbers(numbers));
  RunInputsStore inputs;
  inputs.SetCourier("yuantong", "YTO");
  SilentRunView view;
  const Clock& clock = GetSystemClock();
  const std::string standIn = "%State%2";  // a digest without traces: a parcel not signed
  QueryRun run(list, inputs, view, clock,
               [&](const std::string& code, const std::string& number) -> std::string {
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
               });

  const double cpuBefore = bench::CpuSeconds();
  const double userBefore = bench::UserSeconds();
  const int64_t started = clock.SteadyMilliseconds();
  if (!run.Start(std::to_string(threads))) return 1;
  run.Wait();
  const double wall = (clock.SteadyMilliseconds() - started) / 1000.0;
  const double cpu = bench::CpuSeconds() - cpuBefore;
  const double user = bench::UserSeconds() - userBefore;

  const RunCounters c = run.Counters();
  if (const auto stats = relay.Stats()) {
    long faults = 0;
    for (const auto& [kind, n] : stats->faults) faults += static_cast<long>(n);
    std::fprintf(stderr, "relay_faults=%ld (drop=%ld http500=%ld stall=%ld) searches=%ld\n", faults,
                 static_cast<long>(stats->faults.count("drop") ? stats->faults.at("drop") : 0),
                 static_cast<long>(stats->faults.count("http500") ? stats->faults.at("http500") : 0),
                 static_cast<long>(stats->faults.count("stall") ? stats->faults.at("stall") : 0),
                 static_cast<long>(stats->requests.count("search") ? stats->requests.at("search") : 0));
  }
  std::fprintf(stderr, "signed=%d not_signed=%d failed=%d peak_workers=%d wall_s=%.3f user_s=%.3f system_s=%.3f\n",
               c.Signed, c.NotSigned, c.Failed, run.PeakActiveWorkers(), wall, user, cpu - user);
  const double rowsPerSecond = wall > 0 ? rows / wall : 0.0;
  const double ideal = latency > 0 ? threads * 1000.0 / latency : 0.0;
  const double efficiency = ideal > 0 ? rowsPerSecond / ideal : 0.0;
  std::printf(
      "rows=%ld threads=%ld latency_ms=%ld rows_per_s=%.1f ideal_rows_per_s=%.1f efficiency=%.3f "
      "cpu_s=%.3f peak_rss_mb=%.1f\n",
      rows, threads, latency, rowsPerSecond, ideal, efficiency, cpu, bench::PeakRssMb());
  return 0;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  zentrova::ReturnLargeBlocksToTheSystem();  // as the program and zentrova-query do
  return zentrova::Main(argc, argv);
}
