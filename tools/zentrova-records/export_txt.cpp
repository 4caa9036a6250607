// export-txt --list L LIST OUT: the file "保存为TXT" of that list's window writes.
#include "commands.h"
#include "foundation/file_io.h"
#include "list_json.h"
#include "records/list_export.h"

namespace zentrova::records_tool {

int ExportTxt(const Arguments& args) {
  if (!CheckArguments(args, {"--list"}, {"--list"}, 2)) return kExitBadArguments;
  const ListKind* kind = ListKindOption(args);
  if (!kind) return kExitBadArguments;
  if (!kind->hasTextExport) return BadArguments(args, "the " + kind->name + " list has no text export");
  std::string error;
  const std::unique_ptr<TextTable> list = LoadList(*kind, args.positional[0], error);
  if (!list) return FailedUtf8(error);
  if (list->RowCount() == 0) return Failed(kTextExportEmptyText);
  if (!WriteWholeFile(args.positional[1], ListAsText(*list, kind->textSeparator))) {
    return Failed(kTextExportFailedText);
  }
  return kExitOk;
}

}  // namespace zentrova::records_tool
