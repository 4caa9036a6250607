// The main window's set-up of its query run (engine/query_run.h) over the
// result list: "查询", "导入查询" and "重新查询", and the statistics window's
// labels and the import window's buttons beside the main window's inputs.
#include <QPushButton>

#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "foundation/file_io.h"
#include "foundation/text.h"
#include "ui/import_window.h"
#include "ui/list_records_commands.h"
#include "ui/main_window.h"
#include "ui/run_controller.h"
#include "ui/statistics_window.h"

namespace zentrova {

// Builds the run controller for the result list from a setup of hooks: the controls it drives, how
// numbers, a chosen text file or the current list become rows, and how run state reaches the
// import and statistics windows, which may not be open.
std::unique_ptr<RunController> MainWindow::MakeQueryRuns() {
  RunControllerSetup setup;
  setup.controls = {this, ui_.resultList, ui_.courierCodeBox, ui_.threadCountBox, ui_.numberBox,
                    ui_.queryButton, ui_.elapsedTimer, ui_.queryProgress, ui_.statusBar,
                    {ui_.threadCountBox, ui_.queryButton, ui_.numberBox, ui_.initialsBox,
                     ui_.companySearchList, ui_.companyList}};
  setup.poster = Poster();
  setup.captionHead = "Zentrova（多线程）20160806  - 本次查询计时：";
  setup.fileFilter = "文本文件(*.txt)|*.txt";
  setup.emptyNumbersRefused = true;
  // Each call makes a fresh QueryStep, and the capture creates one RelayClient per step; the
  // shared_ptr keeps that client alive as long as the step's search function.
  setup.makeWork = [this] {
    return std::make_unique<QueryStep>(
        *program_.runInputs,
        [relay = std::make_shared<RelayClient>(program_.programFolder)](const std::string& code,
                                                                         const std::string& number) {
          return relay->ExchangeSearch(code, number);
        },
        &RelayClient::JudgeSearchAnswer);
  };
  setup.rowsForNumbers = [](std::string_view numbers) { return RowsForNumbers(numbers); };
  setup.rowsForFile = [](const std::filesystem::path& file) {
    // A file that cannot be read gives no rows, as an empty one would.
    return RowsForNumbers(UserFileTextWithCrLf(ReadWholeText(file).value_or(std::string())));
  };
  setup.rowsForRerun = [](const TextTable& list) { return RowsForRequery(list); };
  // The rows are moved into the result records, so the vector is left empty.
  setup.replaceForRerun = [this](std::vector<TextTable::Row> rows) {
    ResultRecords().ReplaceForRerun(std::move(rows));
  };
  setup.setOtherInputsEnabled = [this](bool on) {
    // As<> gives null when the import window is not open, and then nothing is switched; each
    // button is checked on its own, so one can be absent.
    if (auto* import = program_.windows.import.As<ImportWindow>()) {
      if (import->ImportAndQueryButton()) import->ImportAndQueryButton()->setEnabled(on);
      if (import->ImportOnlyButton()) import->ImportOnlyButton()->setEnabled(on);
    }
    if (auto* statistics = program_.windows.statistics.As<StatisticsWindow>()) statistics->SetRuleControlsEnabled(on);
  };
  // Labels are set by name and are dropped while the statistics window is not open.
  setup.showLabel = [this](const std::string& name, const std::string& text) {
    if (auto* statistics = program_.windows.statistics.As<StatisticsWindow>()) statistics->SetLabelText(name, text);
  };
  return std::make_unique<RunController>(program_, std::move(setup));
}

}  // namespace zentrova
