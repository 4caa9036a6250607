// Query run throughput and cost against the local relay server, headless, beside a bare libcurl
// client doing the same requests.
//   query_run_bench --rows R --threads T[,T...] --latency-ms L [--rounds N]
//                   [--engine-only | --exchange-only] [--fault-rate P] [--reply-bytes N] [--default-malloc]
//                   [--quoted-replies]
// Starts one relay-sim with L ms of latency and runs N interleaved rounds (3 by default; see
// bench_rounds.h): in each, at every thread count T, the engine over R numbers (mode "engine") and
// the bare client of bare_client.h posting the same signed bodies, once with curl's own header lines
// (mode "bare") and once with the header lines the engine's requests carry (mode "bare-same"), each in
// a child process of its own. Before the rounds it captures one request of the engine and one of each
// bare mode on a local socket, prints their sizes, and stops unless "bare-same" sent the very bytes
// the engine sent. Prints per thread count the min/median of rows per second, the efficiency against
// the ideal T / L (every slot always busy waiting on the relay), CPU microseconds per row (whole
// process, user and system), peak RSS, and the per-round CPU ratios engine / bare and
// engine / bare-same; with two thread counts or more, the memory each extra worker costs in each mode.
// The relay runs in its own process: none of its CPU or memory is counted.
// --engine-only puts an in-process stand-in that only waits L ms in place of the relay, to tell the
// engine's own cost from the HTTP exchange's.
// --exchange-only sends each row's signed request but leaves the reply unread
// (every row then reads as not signed): the cost of the exchange alone.
// --fault-rate P has the relay drop, refuse (500) or stall that share of the requests; the faults it
// dealt are printed beside each run's failed rows, which should match them. --reply-bytes N has it grow
// every search reply to N bytes (peak_rss_mb then shows what long replies in flight cost).
// --default-malloc leaves the C library's heap settings as they are in the engine's process (see
// foundation/process_memory.h), to show what ReturnLargeBlocksToTheSystem is worth.
// --quoted-replies asks for numbers whose replies escape a quote inside a value ("SIM-QUOTE..."), which
// the judging reads through the whole document (the costly road; see the byte budget in
// engine/relay_protocol.cpp).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bare_client.h"
#include "bench_rounds.h"
#include "bench_support.h"
#include "request_capture.h"
#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "engine/relay_protocol.h"
#include "foundation/clock.h"
#include "foundation/process_memory.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: query_run_bench --rows R --threads T[,T...] --latency-ms L [--rounds N]\n"
               "                       [--engine-only | --exchange-only] [--fault-rate P] [--reply-bytes N]\n"
               "                       [--default-malloc] [--quoted-replies]\n");
  return 2;
}

std::string Numbers(const bench::RoundArguments& a) {
  std::string numbers = bench::BenchNumbers(a.run.rows);
  return a.run.Has("--quoted-replies") ? ReplaceText(numbers, "YT", "SIM-QUOTE") : numbers;
}

// One run of the engine, as the program's query run does it.
int EngineChild(const bench::RoundArguments& a, const RelayClient& client) {
  // As the program and zentrova-query do, unless told to show what that is worth.
  if (!a.run.Has("--default-malloc")) ReturnLargeBlocksToTheSystem();
  const long threads = a.run.threads, latency = a.run.latencyMs;
  const bool engineOnly = a.run.Has("--engine-only");
  const bool exchangeOnly = a.run.Has("--exchange-only");
  TextTable list(ResultColumnTitles());
  list.ReplaceAll(RowsForNumbers(Numbers(a)));
  RunInputsStore inputs;
  inputs.SetCourier("yuantong", "YTO");
  SilentRunView view;
  const Clock& clock = GetSystemClock();
  const std::string standIn = "%State%2";  // a digest without traces: a parcel not signed
  // The run as the program makes it; the stand-ins' exchanges answer the stand-in digest, which
  // their judge takes as it stands.
  std::unique_ptr<QueryStep> step;
  if (!engineOnly && !exchangeOnly) {
    step = std::make_unique<QueryStep>(
        inputs,
        [&](const std::string& code, const std::string& number) { return client.ExchangeSearch(code, number); },
        &RelayClient::JudgeSearchAnswer);
  } else {
    step = std::make_unique<QueryStep>(
        inputs,
        [&](const std::string& code, const std::string& number) {
          if (engineOnly) {
            std::this_thread::sleep_for(std::chrono::milliseconds(latency));
            return standIn;
          }
          const SignedRequest signature = client.Sign(BuildSearchData(code, number));
          client.Post(BuildSearchBody(code, number, signature.signature));
          return standIn;
        },
        [](std::string answer) { return answer; });
  }
  RowRun run(list, view, clock, std::move(step));

  const double cpuBefore = bench::CpuSeconds(), userBefore = bench::UserSeconds();
  const int64_t started = clock.SteadyMilliseconds();
  if (!run.Start(std::to_string(threads))) return 1;
  run.Wait();
  const double wall = (clock.SteadyMilliseconds() - started) / 1000.0;
  bench::Figures f = bench::RunFigures(wall, bench::CpuSeconds() - cpuBefore, bench::UserSeconds() - userBefore);
  const RunCounters c = run.WorkAs<QueryStep>().Counters();
  f["signed"] = c.Signed;
  f["not_signed"] = c.NotSigned;
  f["failed"] = c.Failed;
  f["peak_workers"] = run.PeakActiveWorkers();
  bench::PrintChildFigures(f);
  return 0;
}

// One relay request of the engine and of each bare mode, for the same number, as they reach a
// server: prints their sizes; false (saying where they part) when "bare-same" does not send the
// engine's bytes.
bool RequestsMatch(const RelayClient& relayClient) {
  bench::RequestCapture capture;
  RelaySettings settings = relayClient.settings();
  settings.port = capture.port();
  const RelayClient client(settings);
  const std::string code = "yuantong", number = "YT9000000000";
  const std::string body = BuildSearchBody(code, number, client.Sign(BuildSearchData(code, number)).signature);
  const std::optional<std::string> engine = capture.Take([&] { client.Post(body); });
  std::optional<std::string> bare[2];
  for (int same = 0; same < 2; ++same) {
    bare[same] = capture.Take([&] {
      const bench::BareHeaders headers = bench::RelayRequestHeaders(client.RelayUrl());
      bench::RunBareClient(
          client.RelayUrl(), {number}, 1, [&](const std::string&) { return body; }, std::chrono::milliseconds(0),
          same ? &headers : nullptr);
    });
  }
  if (!engine || !bare[0] || !bare[1]) {
    std::fprintf(stderr, "a request to compare did not arrive\n");
    return false;
  }
  std::printf("request_bytes engine=%zu bare=%zu bare-same=%zu (bare-same %s the engine's)\n", engine->size(),
              bare[0]->size(), bare[1]->size(), *engine == *bare[1] ? "identical to" : "NOT the same as");
  std::fflush(stdout);
  if (*engine == *bare[1]) return true;
  std::fprintf(stderr, "engine request:\n%s\n\nbare-same request:\n%s\n", engine->c_str(), bare[1]->c_str());
  return false;
}

int Main(int argc, char** argv) {
  bench::RoundArguments a;
  if (!bench::ReadRoundArguments(argc, argv, {"--engine-only", "--exchange-only", "--default-malloc", "--quoted-replies"}, a)) return Usage();

  const std::optional<int> child = bench::RunAsChild(
      a,
      {{"engine", EngineChild},
       {"bare",
        [](const bench::RoundArguments& a, const RelayClient& client) {
          return bench::BareChild(a, client, Numbers(a), [&client](const std::string& code, const std::string& number) {
            return BuildSearchBody(code, number, client.Sign(BuildSearchData(code, number)).signature);
          });
        }},
       {"bare-same",
        [](const bench::RoundArguments& a, const RelayClient& client) {
          return bench::BareChild(
              a, client, Numbers(a),
              [&client](const std::string& code, const std::string& number) {
                return BuildSearchBody(code, number, client.Sign(BuildSearchData(code, number)).signature);
              },
              std::chrono::milliseconds(0), true);
        }}},
      Usage);
  if (child) return *child;

  const std::optional<bench::BenchRelay> relay =
      bench::StartBenchRelay(a.run.latencyMs, a.run.faultRate, a.run.replyBytes);
  if (!relay) return 1;
  if (!RequestsMatch(*relay->client)) return 1;
  const long latency = a.run.latencyMs;
  return bench::RunRounds(a, *relay, {"engine", "bare", "bare-same"},
                          [latency](long threads) { return latency > 0 ? threads * 1000.0 / latency : 0.0; },
                          a.run.flags)
             ? 0
             : 1;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) { return zentrova::Main(argc, argv); }
