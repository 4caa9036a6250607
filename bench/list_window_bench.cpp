// How long the main window's records commands take on a big result list and
// how long the UI thread goes without serving a 1 ms timer meanwhile (the
// window repaints only when it does): a filter, "显示所有", "保存为TXT" and
// "导出HTML文件", through the real window (offscreen).
//   list_window_bench [--rows N]
// One line per command: command=NAME ms=T max_ui_block_ms=B
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "bench_support.h"
#include "result_rows.h"
#include "records/list_snapshot.h"
#include "ui/controls/services.h"
#include "ui/main_window.h"
#include "ui/program.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

class NoCouriers : public CourierListSource {
 public:
  bool LoadInto(TextTable&) override { return true; }
};

// Every question answered OK, every message passed over.
class AnswerOk : public MessageBoxService {
 public:
  MessageAnswer Show(QWidget*, const std::string&, const std::optional<std::string>&, MessageButtons,
                     MessageIcon) override {
    return MessageAnswer::Ok;
  }
};

// Every save dialog answers with a file in the bench's folder.
class SaveInto : public FileDialogService {
 public:
  explicit SaveInto(fs::path folder) : folder_(std::move(folder)) {}
  std::optional<fs::path> AskOpenFile(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
  std::optional<fs::path> AskSaveFile(QWidget*, const FileDialogRequest& request) override {
    return folder_ / ("export." + request.defaultSuffix);
  }

 private:
  fs::path folder_;
};

// Runs `command` with a 1 ms probe timer going; prints its time and the
// longest the UI thread went without serving the probe.
void Measure(const char* name, const std::function<void()>& command) {
  QElapsedTimer sinceTick;
  int64_t maxGap = 0, maxGapEnd = 0;
  QElapsedTimer took;
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const int64_t gap = sinceTick.restart();
    if (gap > maxGap) {
      maxGap = gap;
      maxGapEnd = took.elapsed();
    }
  });
  sinceTick.start();
  took.start();
  probe.start();
  command();
  const int64_t ms = took.elapsed();
  QCoreApplication::processEvents();  // the tick after the command ends the last gap
  if (sinceTick.elapsed() > maxGap) {
    maxGap = sinceTick.elapsed();
    maxGapEnd = took.elapsed();
  }
  probe.stop();
  std::printf("command=%s ms=%lld max_ui_block_ms=%lld (ending %lld ms after the start)\n", name,
              static_cast<long long>(ms), static_cast<long long>(maxGap), static_cast<long long>(maxGapEnd));
}

int Main(int argc, char** argv) {
  long rows = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) rows = std::strtol(argv[i + 1], nullptr, 10);
  }
  if (rows < 1 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: list_window_bench [--rows N]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const fs::path folder = fs::temp_directory_path() / ("zentrova_list_window_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  {
    UiServices services = MakeQtServices();
    services.messages = std::make_shared<AnswerOk>();
    services.fileDialogs = std::make_shared<SaveInto>(folder);
    ProgramContext program(folder, services, std::make_shared<NoCouriers>());
    InstallProgramWindows(program);
    OpenMainWindows(program);
    auto* window = program.windows.main.As<MainWindow>();
    window->ResultTable()->ReplaceAll(bench::BenchResultRows(static_cast<size_t>(rows)));
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    std::printf("rows=%ld\n", rows);
    Measure("filter", [&] { window->ShowUnsignedMenu_Selected(); });
    Measure("show_all", [&] { window->ShowAllMenu_Selected(); });
    Measure("save_txt", [&] { window->SaveTxtMenu_Selected(); });
    Measure("export_html", [&] { window->ExportHtmlMenu_Selected(); });
    std::printf("rows_after=%zu peak_rss_mb=%.1f\n", window->ResultTable()->RowCount(), bench::PeakRssMb());
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) { return zentrova::Main(argc, argv); }
