// library-load FILE: the rows "导入单号库数据" puts into the result list before
// its query run (none for an empty or missing library).
#include "commands.h"
#include "list_json.h"
#include "records/number_library.h"

namespace zentrova::records_tool {

int LibraryLoad(const Arguments& args) {
  if (!CheckArguments(args, {}, {}, 1)) return kExitBadArguments;
  return PrintRows(LibraryRows(ReadLibraryText(args.positional[0])));
}

}  // namespace zentrova::records_tool
