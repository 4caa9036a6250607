// export-html --list L LIST OUT: the file "导出HTML文件" of that list's window
// writes, its title dated now.
#include "commands.h"
#include "foundation/clock.h"
#include "list_json.h"
#include "records/list_export.h"

namespace zentrova::records_tool {

int ExportHtml(const Arguments& args) {
  const LoadedList list = LoadListArguments(args, 2);
  if (list.failure != kExitOk) return list.failure;
  if (list.table->RowCount() == 0) return Failed(kHtmlExportEmptyText);
  std::string error;
  if (!WriteListViewAsHtml(*list.table, args.positional[1], true, GetSystemClock(), &error)) return FailedUtf8(error);
  return kExitOk;
}

}  // namespace zentrova::records_tool
