// export-txt --list L LIST OUT: the file "保存为TXT" of that list's window writes.
#include "commands.h"
#include "list_json.h"
#include "records/list_export.h"

namespace zentrova::records_tool {

int ExportTxt(const Arguments& args) {
  const LoadedList list = LoadListArguments(args, 2);
  if (list.failure != kExitOk) return list.failure;
  if (!list.kind->hasTextExport) return BadArguments(args, "the " + list.kind->name + " list has no text export");
  if (list.table->RowCount() == 0) return Failed(kTextExportEmptyText);
  if (!WriteRowsAsText(list.table->RowSnapshot(), list.kind->textSeparator, args.positional[1])) {
    return Failed(kTextExportFailedText);
  }
  return kExitOk;
}

}  // namespace zentrova::records_tool
