// Subscription run through the real multi-thread subscription window
// (offscreen) against the local relay server: how long the UI thread is ever
// held while the run's rows, status texts and progress reach the window.
//   subscription_window_bench --rows R --threads T --latency-ms L
// Last line:
//   rows=R threads=T latency_ms=L rows_per_s=X ideal_rows_per_s=Y max_ui_block_ms=B ui_blocks_over_50ms=N
//   idle_max_ui_block_ms=I idle_ui_blocks_over_50ms=J peak_rss_mb=M
// ideal = T / (0.5 s + L): every worker waits half a second before its request.
// The idle figures probe the same window as long again with no run going: on
// a busy machine they tell the scheduler's share from the window's.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "engine/subscription_run.h"
#include "foundation/clock.h"
#include "ui/controls/services.h"
#include "ui/multi_subscribe_window.h"
#include "ui/program.h"
#include "ui/run_controller.h"
#include "window_bench_support.h"

namespace zentrova {
namespace {

int Main(int argc, char** argv) {
  bench::RunArguments args;
  if (!bench::ReadRunArguments(argc, argv, {}, args)) {
    std::fprintf(stderr, "usage: subscription_window_bench --rows R --threads T --latency-ms L\n");
    return 2;
  }
  const long rows = args.rows, threads = args.threads, latency = args.latencyMs;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);

  const std::optional<bench::BenchRelay> relay = bench::StartBenchRelay(latency);
  if (!relay) return 1;
  const Clock& clock = GetSystemClock();
  ProgramContext program(relay->relay->folder(), MakeQtServices(), std::make_shared<bench::NoCouriers>());
  InstallProgramWindows(program);
  program.windows.multiSubscribe.Load();
  auto* window = program.windows.multiSubscribe.As<MultiSubscribeWindow>();
  window->Controls().courierCodeBox->SetText("yuantong");
  window->Controls().courierNameBox->SetText("YTO");
  window->Controls().threadCountBox->SetText(std::to_string(threads));
  window->SubscriptionTable()->ReplaceAll(SubscriptionRowsForNumbers(bench::BenchNumbers(rows)));

  bench::SettleWindows();
  const int64_t started = clock.SteadyMilliseconds();
  const bench::UiBlocks blocks = bench::MeasureUiBlocks(
      // rebuilds the rows and starts the run, as the menu does
      [&] { window->SubscriptionRuns().RerunMenu_Selected(); },
      [&] { return window->SubscriptionRuns().Busy(); });
  const int64_t ms = clock.SteadyMilliseconds() - started;
  const double rate = ms > 0 ? rows * 1000.0 / ms : 0;
  const double ideal = threads / (0.5 + latency / 1000.0);
  const bench::UiBlocks idle = bench::MeasureIdleUiBlocks(ms);
  std::printf(
      "rows=%ld threads=%ld latency_ms=%ld rows_per_s=%.1f ideal_rows_per_s=%.1f max_ui_block_ms=%lld "
      "ui_blocks_over_50ms=%d idle_max_ui_block_ms=%lld idle_ui_blocks_over_50ms=%d peak_rss_mb=%.1f\n",
      rows, threads, latency, rate, ideal, static_cast<long long>(blocks.longestMs), blocks.over50,
      static_cast<long long>(idle.longestMs), idle.over50, bench::PeakRssMb());
  return 0;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) { return zentrova::Main(argc, argv); }
