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
#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "foundation/clock.h"
#include "foundation/process_memory.h"
#include "relay_sim_fixture.h"
#include "ui/controls/gbk_text.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/query_run_controller.h"

namespace zentrova {
namespace {

class NoCouriers : public CourierListSource {
 public:
  bool LoadInto(TextTable&) override { return true; }  // the run needs no company list
};

int Main(int argc, char** argv) {
  long rows = -1, threads = -1, latency = -1;
  bool windowOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--window-only")) {
      windowOnly = true;
      continue;
    }
    if (i + 1 >= argc) rows = -1;
    else if (!std::strcmp(argv[i], "--rows")) rows = std::strtol(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--threads")) threads = std::strtol(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--latency-ms")) latency = std::strtol(argv[++i], nullptr, 10);
    else rows = -1;
  }
  if (rows < 0 || threads < 1 || latency < 0) {
    std::fprintf(stderr, "usage: query_window_bench --rows R --threads T --latency-ms L [--window-only]\n");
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
  const std::string numbers = bench::BenchNumbers(rows);
  const std::string threadText = std::to_string(threads);
  const Clock& clock = GetSystemClock();

  double headlessRate = 0;
  if (!windowOnly) {
    const RelayClient client(relay.folder());
    TextTable list(ResultColumnTitles());
    list.ReplaceAll(RowsForNumbers(numbers));
    RunInputsStore inputs;
    inputs.SetCourier("yuantong", "YTO");
    SilentRunView view;
    QueryRun run(list, inputs, view, clock, [&](const std::string& code, const std::string& number) {
      return client.QueryTracking(code, number);
    });
    const int64_t started = clock.SteadyMilliseconds();
    run.Start(threadText);
    run.Wait();
    const int64_t ms = clock.SteadyMilliseconds() - started;
    headlessRate = ms > 0 ? rows * 1000.0 / ms : 0;
  }

  ProgramContext program(relay.folder(), MakeQtServices(), std::make_shared<NoCouriers>());
  InstallProgramWindows(program);
  OpenMainWindows(program);
  program.windows.statistics.Load();
  auto* window = program.windows.main.As<MainWindow>();
  window->Controls().courierCodeBox->SetText("yuantong");
  window->Controls().courierNameBox->SetText("YTO");
  program.runInputs->SetCourier("yuantong", "YTO");
  window->Controls().threadCountBox->SetText(threadText);
  window->ResultTable()->ReplaceAll(RowsForNumbers(numbers));

  // A user starts a run in a window that is already on screen: its first
  // layout and paint (fonts loaded on first use among them) come before.
  QElapsedTimer settling;
  settling.start();
  while (settling.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

  // The UI thread's longest gap between two 1 ms timer ticks while the run goes.
  QElapsedTimer sinceTick;
  QElapsedTimer sinceStart;
  int64_t maxGap = 0, maxGapAt = 0;
  int gapsOver50 = 0;
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const int64_t gap = sinceTick.restart();
    if (gap > 50) ++gapsOver50;
    if (gap > maxGap) {
      maxGap = gap;
      maxGapAt = sinceStart.elapsed();
    }
  });
  const int64_t started = clock.SteadyMilliseconds();
  // The command itself runs on the UI thread: its time counts as the first gap.
  sinceTick.start();
  sinceStart.start();
  probe.start();
  window->QueryRuns().RequeryMenu_Selected();  // rebuilds the rows and starts the run, as the menu does
  while (window->QueryRuns().Busy()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QCoreApplication::processEvents();
  probe.stop();
  const int64_t ms = clock.SteadyMilliseconds() - started;
  const double windowRate = ms > 0 ? rows * 1000.0 / ms : 0;
  std::fprintf(stderr, "ui gaps over 50 ms: %d; longest %lld ms, ending %lld ms after the start\n", gapsOver50,
               static_cast<long long>(maxGap), static_cast<long long>(maxGapAt));
  std::printf(
      "rows=%ld threads=%ld latency_ms=%ld window_rows_per_s=%.1f headless_rows_per_s=%.1f ratio=%.3f "
      "max_ui_block_ms=%lld peak_rss_mb=%.1f\n",
      rows, threads, latency, windowRate, headlessRate, headlessRate > 0 ? windowRate / headlessRate : 0.0,
      static_cast<long long>(maxGap), bench::PeakRssMb());
  return 0;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  zentrova::ReturnLargeBlocksToTheSystem();  // as the program and zentrova-query do
  return zentrova::Main(argc, argv);
}
