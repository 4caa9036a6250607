// Query run throughput through the real main window (offscreen), beside the
// headless engine in the same process, against the local relay server.
//   query_window_bench --rows R --threads T --latency-ms L [--window-only]
// Last line:
//   rows=R threads=T latency_ms=L window_rows_per_s=X headless_rows_per_s=Y ratio=Z
//   max_ui_block_ms=B peak_rss_mb=M
// max_ui_block_ms is the longest the UI thread went without serving a 1 ms
// timer during the window's run.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "window_bench_support.h"
#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "foundation/clock.h"
#include "foundation/process_memory.h"
#include "relay_sim_fixture.h"
#include "ui/controls/gbk_text.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/run_controller.h"

namespace zentrova {
namespace {

int Main(int argc, char** argv) {
  bench::RunArguments args;
  if (!bench::ReadRunArguments(argc, argv, {"--window-only"}, args)) {
    std::fprintf(stderr, "usage: query_window_bench --rows R --threads T --latency-ms L [--window-only]\n");
    return 2;
  }
  const long rows = args.rows, threads = args.threads, latency = args.latencyMs;
  const bool windowOnly = args.Has("--window-only");
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);

  const std::optional<bench::BenchRelay> benchRelay = bench::StartBenchRelay(latency);
  if (!benchRelay) return 1;
  const test_support::RelaySimProcess& relay = *benchRelay->relay;
  const std::string numbers = bench::BenchNumbers(rows);
  const std::string threadText = std::to_string(threads);
  const Clock& clock = GetSystemClock();

  double headlessRate = 0;
  if (!windowOnly) {
    const RelayClient& client = *benchRelay->client;
    TextTable list(ResultColumnTitles());
    list.ReplaceAll(RowsForNumbers(numbers));
    RunInputsStore inputs;
    inputs.SetCourier("yuantong", "YTO");
    SilentRunView view;
    RowRun run(list, view, clock,
               std::make_unique<QueryStep>(
                   inputs,
                   [&](const std::string& code, const std::string& number) {
                     return client.ExchangeSearch(code, number);
                   },
                   &RelayClient::JudgeSearchAnswer));
    const int64_t started = clock.SteadyMilliseconds();
    run.Start(threadText);
    run.Wait();
    const int64_t ms = clock.SteadyMilliseconds() - started;
    headlessRate = ms > 0 ? rows * 1000.0 / ms : 0;
  }

  ProgramContext program(relay.folder(), MakeQtServices(), std::make_shared<bench::NoCouriers>());
  InstallProgramWindows(program);
  OpenMainWindows(program);
  program.windows.statistics.Load();
  auto* window = program.windows.main.As<MainWindow>();
  window->Controls().courierCodeBox->SetText("yuantong");
  window->Controls().courierNameBox->SetText("YTO");
  program.runInputs->SetCourier("yuantong", "YTO");
  window->Controls().threadCountBox->SetText(threadText);
  window->ResultTable()->ReplaceAll(RowsForNumbers(numbers));

  bench::SettleWindows();
  const int64_t started = clock.SteadyMilliseconds();
  const bench::UiBlocks blocks = bench::MeasureUiBlocks(
      // rebuilds the rows and starts the run, as the menu does
      [&] { window->QueryRuns().RerunMenu_Selected(); }, [&] { return window->QueryRuns().Busy(); });
  const int64_t ms = clock.SteadyMilliseconds() - started;
  const double windowRate = ms > 0 ? rows * 1000.0 / ms : 0;
  std::printf(
      "rows=%ld threads=%ld latency_ms=%ld window_rows_per_s=%.1f headless_rows_per_s=%.1f ratio=%.3f "
      "max_ui_block_ms=%lld peak_rss_mb=%.1f\n",
      rows, threads, latency, windowRate, headlessRate, headlessRate > 0 ? windowRate / headlessRate : 0.0,
      static_cast<long long>(blocks.longestMs), bench::PeakRssMb());
  return 0;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  zentrova::ReturnLargeBlocksToTheSystem();  // as the program and zentrova-query do
  return zentrova::Main(argc, argv);
}
