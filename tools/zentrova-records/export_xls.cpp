// export-xls --road db|template --list L --folder DIR LIST OUT: the workbook
// the list's Excel export writes to OUT. Road db stages through the scratch
// database "Data/Data.dat" of the program folder DIR ("导出Excel1",
// "导出Excel", "导出为Excel"); road template fills the template workbook
// ("导出Excel2", result list only).
#include <filesystem>
#include <system_error>

#include "commands.h"
#include "list_json.h"
#include "records/excel_export.h"

namespace zentrova::records_tool {

int ExportXls(const Arguments& args) {
  if (!CheckArguments(args, {"--road", "--list", "--folder"}, {"--road", "--list", "--folder"}, 2)) {
    return kExitBadArguments;
  }
  const std::string& road = args.options.at("--road");
  if (road != "db" && road != "template") return BadArguments(args, "--road is db or template");
  const ListKind* kind = ListKindOption(args);
  if (!kind) return kExitBadArguments;
  if (road == "template" && kind != &ResultListKind()) {
    return BadArguments(args, "the template road takes the result list only");
  }
  const std::filesystem::path folder = args.options.at("--folder");
  std::string error;
  const std::unique_ptr<TextTable> list = LoadList(*kind, args.positional[0], error);
  if (!list) return FailedUtf8(error);
  if (list->RowCount() == 0) return Failed(kExcelExportEmptyText);
  const std::filesystem::path out = args.positional[1];

  if (road == "template") {
    const TemplateExportResult result = ExportListThroughTemplate(list->Rows(), out);
    return result.ok() ? kExitOk : Failed(TemplateExportMessage(result.error));
  }
  // The program folder and its "Data" as the windows have them (the program's
  // folder always exists): a folder that cannot be made is reported by the
  // export that needs it.
  std::error_code ignored;
  std::filesystem::create_directories(folder / "Data", ignored);
  ExportScratchDatabase database(folder);
  const std::string sheet = kind == &NumbersListKind() ? kNumberExportSheet : kListExportSheet;
  const ListExportResult result = ExportListThroughDatabase(database, list->ColumnTitles(), list->Rows(), sheet, out);
  return result.ok() ? kExitOk : Failed(DatabaseExportFailureText(result.error).text);
}

}  // namespace zentrova::records_tool
