// How long the main window's records commands take on a big result list and
// how long the UI thread goes without serving a 1 ms timer meanwhile (the
// window repaints only when it does): a filter, "显示所有", "保存为TXT" and
// "导出HTML文件", through the real window (offscreen).
//   list_window_bench [--rows N]
// One line per command: command=NAME ms=T max_ui_block_ms=B
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "bench_support.h"
#include "result_rows.h"
#include "window_bench_support.h"
#include "records/list_snapshot.h"
#include "ui/controls/services.h"
#include "ui/list_records_commands.h"
#include "ui/main_window.h"
#include "ui/program.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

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

// Runs `command` (it returns at once; its work goes on in the background and
// ends in a follow-on on the UI thread) and prints the time until the list's
// commands are done and the UI thread's longest block meanwhile.
void Measure(const char* name, const ListRecordsCommands& commands, const std::function<void()>& command) {
  QElapsedTimer took;
  const bench::UiBlocks blocks = bench::MeasureUiBlocks(
      [&] {
        took.start();
        command();
      },
      [&] { return commands.Working(); });
  const int64_t ms = took.elapsed();
  std::printf("command=%s ms=%lld max_ui_block_ms=%lld (ending %lld ms after the start)\n", name,
              static_cast<long long>(ms), static_cast<long long>(blocks.longestMs),
              static_cast<long long>(blocks.longestEndsAtMs));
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
    ProgramContext program(folder, services, std::make_shared<bench::NoCouriers>());
    InstallProgramWindows(program);
    OpenMainWindows(program);
    auto* window = program.windows.main.As<MainWindow>();
    window->ResultTable()->ReplaceAll(bench::BenchResultRows(static_cast<size_t>(rows)));
    bench::SettleWindows();

    std::printf("rows=%ld\n", rows);
    auto choose = [&](const char* entry) { MainWindow::MenuEntry(window->Controls().resultMenu, entry)->trigger(); };
    const ListRecordsCommands& commands = window->ResultRecords();
    Measure("filter", commands, [&] { choose("只看未签收"); });
    Measure("show_all", commands, [&] { choose("显示所有"); });
    Measure("save_txt", commands, [&] { choose("保存为TXT"); });
    Measure("export_html", commands, [&] { choose("导出HTML文件"); });
    std::printf("rows_after=%zu peak_rss_mb=%.1f\n", window->ResultTable()->RowCount(), bench::PeakRssMb());
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) { return zentrova::Main(argc, argv); }
