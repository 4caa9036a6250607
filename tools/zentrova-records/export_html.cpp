// export-html --list L LIST OUT: the file "导出HTML文件" of that list's window
// writes, its title dated now.
#include "commands.h"
#include "foundation/clock.h"
#include "list_json.h"
#include "records/list_export.h"

namespace zentrova::records_tool {

int ExportHtml(const Arguments& args) {
  if (!CheckArguments(args, {"--list"}, {"--list"}, 2)) return kExitBadArguments;
  const ListKind* kind = ListKindOption(args);
  if (!kind) return kExitBadArguments;
  std::string error;
  const std::unique_ptr<TextTable> list = LoadList(*kind, args.positional[0], error);
  if (!list) return FailedUtf8(error);
  if (list->RowCount() == 0) return Failed(kHtmlExportEmptyText);
  if (!WriteListViewAsHtml(*list, args.positional[1], true, GetSystemClock(), &error)) return FailedUtf8(error);
  return kExitOk;
}

}  // namespace zentrova::records_tool
