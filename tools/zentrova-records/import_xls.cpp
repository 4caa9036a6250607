// import-xls --folder DIR WORKBOOK: the "导入不查询" road of the import window
// with DIR as the program folder. Prints one JSON object: "messages" (every
// message box and question, in order), "status" (every status-bar text, in
// order) and "rows" (the result list afterwards, 17 texts a row); every
// question is answered OK. Texts in UTF-8.
#include <nlohmann/json.hpp>

#include <cstdio>

#include "commands.h"
#include "engine/result_columns.h"
#include "foundation/gbk.h"
#include "records/excel_import.h"

namespace zentrova::records_tool {
namespace {

class RecordingView : public ExcelImportView {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(GbkToUtf8(text)); }
  bool AskOkCancel(const std::string& text) override {
    messages.push_back(GbkToUtf8(text));
    return true;
  }
  void SetStatus(const std::string& text) override { status.push_back(GbkToUtf8(text)); }
  void SetProgress(int) override {}
  void Pause(int) override {}  // the pauses only pace the progress bar
  void Requery() override {}

  nlohmann::json messages = nlohmann::json::array();
  nlohmann::json status = nlohmann::json::array();
};

}  // namespace

int ImportXls(const Arguments& args) {
  if (!CheckArguments(args, {"--folder"}, {"--folder"}, 1)) return kExitBadArguments;
  ExcelImportState state;
  TextTable results(ResultColumnTitles());
  RecordingView view;
  ImportExcelWorkbook(args.options.at("--folder"), args.positional[0], ImportRoad::kImportOnly, state, results, view);
  nlohmann::ordered_json document;
  document["messages"] = std::move(view.messages);
  document["status"] = std::move(view.status);
  nlohmann::json rows = nlohmann::json::array();
  for (const TextTable::Row& row : results.Rows()) {
    nlohmann::json cells = nlohmann::json::array();
    for (const std::string& cell : row) cells.push_back(GbkToUtf8(cell));
    rows.push_back(std::move(cells));
  }
  document["rows"] = std::move(rows);
  const std::string text = document.dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return kExitOk;
}

}  // namespace zentrova::records_tool
