// What every window of the program shares: the program folder (where every
// file of the program lives), the desktop services, the courier source and
// the slots of the program's windows. Built once by the program's start, or by
// a test in a temporary folder with fakes.
#pragma once

#include <QPointer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/row_run.h"
#include "foundation/background_executor.h"
#include "engine/run_inputs.h"
#include "records/excel_export.h"
#include "ui/controls/services.h"
#include "ui/controls/window.h"
#include "ui/courier_list_source.h"

namespace zentrova {

// The program's windows, loaded or not. Each window's unit sets its slot's
// factory in InstallProgramWindows (program.cpp).
struct ProgramWindows {
  WindowSlot main;            // MainWindow
  WindowSlot registerWindow;  // RegisterWindow, the problem-piece register prompt
  WindowSlot import;          // ImportWindow
  WindowSlot statistics;      // StatisticsWindow
  WindowSlot subscribe;       // SubscribeWindow
  WindowSlot multiSubscribe;  // MultiSubscribeWindow
  WindowSlot fileBrowser;     // FileBrowserWindow, opened from the tray menu
};

// The window and the name of the connection the Excel export stages through;
// the window created last that has one is the one in force.
struct ExportDbConnection {
  QPointer<QWidget> window;
  std::string control;  // GBK
};

// The runs of the program's windows (query, subscription), so that closing the
// program can stop every one of them without waiting for any to drain. Used on
// the UI thread only; a window adds its run when it makes it and removes it
// before the run goes.
class ProgramRuns {
 public:
  void Add(RowRun* run) { runs_.push_back(run); }
  void Remove(RowRun* run) { std::erase(runs_, run); }
  // Hands out no further row in any run and abandons the requests in flight.
  void StopAll() {
    for (RowRun* run : runs_) run->Stop();
  }
  bool AnyRunning() const {
    for (const RowRun* run : runs_) {
      if (run->Running()) return true;
    }
    return false;
  }

 private:
  std::vector<RowRun*> runs_;
};

struct ProgramContext {
  ProgramContext(std::filesystem::path folder, UiServices uiServices, std::shared_ptr<CourierListSource> couriers)
      : programFolder(std::move(folder)), services(std::move(uiServices)), courierList(std::move(couriers)) {}
  ProgramContext(const ProgramContext&) = delete;
  ProgramContext& operator=(const ProgramContext&) = delete;

  std::filesystem::path programFolder;
  UiServices services;
  std::shared_ptr<CourierListSource> courierList;
  ExportDbConnection exportDbConnection;
  // The scratch database the Excel exports stage through, shared by every
  // window that exports; it keeps its connection between exports.
  std::shared_ptr<ExportScratchDatabase> exportDatabase = std::make_shared<ExportScratchDatabase>(programFolder);
  // What query workers read afresh for every row; the windows publish to it.
  std::shared_ptr<RunInputsStore> runInputs = std::make_shared<RunInputsStore>();
  ProgramRuns runs;        // before the windows: their runs leave it as the windows go
  // Where work leaves the UI thread (imports, lookups, list commands). Drained
  // once the windows are gone, so no follow-on finds them and every task still
  // has the rest of the context.
  BackgroundExecutor background;
  ProgramWindows windows;  // last: windows go before what they use
};

}  // namespace zentrova
