// Subscription run through the real multi-thread subscription window
// (offscreen) against the local relay server: how long the UI thread is ever
// held while the run's rows, status texts and progress reach the window.
//   subscription_window_bench --rows R --threads T --latency-ms L
// Last line:
//   rows=R threads=T latency_ms=L rows_per_s=X ideal_rows_per_s=Y max_ui_block_ms=B ui_blocks_over_50ms=N
//   peak_rss_mb=M
// ideal = T / (0.5 s + L): every worker waits half a second before its request.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "engine/subscription_run.h"
#include "foundation/clock.h"
#include "relay_sim_fixture.h"
#include "ui/controls/services.h"
#include "ui/multi_subscribe_window.h"
#include "ui/program.h"
#include "ui/subscription_run_controller.h"
#include "ui_block_probe.h"

namespace zentrova {
namespace {

class NoCouriers : public CourierListSource {
 public:
  bool LoadInto(TextTable&) override { return true; }  // the run needs no company list
};

int Main(int argc, char** argv) {
  long rows = -1, threads = -1, latency = -1;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 >= argc) rows = -1;
    else if (!std::strcmp(argv[i], "--rows")) rows = std::strtol(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--threads")) threads = std::strtol(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--latency-ms")) latency = std::strtol(argv[++i], nullptr, 10);
    else rows = -1;
  }
  if (rows < 0 || threads < 1 || latency < 0) {
    std::fprintf(stderr, "usage: subscription_window_bench --rows R --threads T --latency-ms L\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);

  test_support::RelaySimOptions options;
  options.latency_ms = static_cast<int>(latency);
  test_support::RelaySimProcess relay(options);
  if (!relay.ok()) {
    std::fprintf(stderr, "relay-sim did not start: %s\n", relay.error().c_str());
    return 1;
  }
  const Clock& clock = GetSystemClock();
  ProgramContext program(relay.folder(), MakeQtServices(), std::make_shared<NoCouriers>());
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
      [&] { window->SubscriptionRuns().ResubscribeMenu_Selected(); },
      [&] { return window->SubscriptionRuns().Busy(); });
  const int64_t ms = clock.SteadyMilliseconds() - started;
  const double rate = ms > 0 ? rows * 1000.0 / ms : 0;
  const double ideal = threads / (0.5 + latency / 1000.0);
  std::printf(
      "rows=%ld threads=%ld latency_ms=%ld rows_per_s=%.1f ideal_rows_per_s=%.1f max_ui_block_ms=%lld "
      "ui_blocks_over_50ms=%d peak_rss_mb=%.1f\n",
      rows, threads, latency, rate, ideal, static_cast<long long>(blocks.longestMs), blocks.over50,
      bench::PeakRssMb());
  return 0;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) { return zentrova::Main(argc, argv); }
