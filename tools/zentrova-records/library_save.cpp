// library-save LIST FILE: appends the result list's lines to a library file
// as "保存到单号库" does.
#include "commands.h"
#include "list_json.h"
#include "records/number_library.h"

namespace zentrova::records_tool {

int LibrarySave(const Arguments& args) {
  if (!CheckArguments(args, {}, {}, 2)) return kExitBadArguments;
  std::string error;
  const std::unique_ptr<TextTable> list = LoadList(ResultListKind(), args.positional[0], error);
  if (!list) return FailedUtf8(error);
  if (!SaveToLibrary(args.positional[1], *list, &error)) return Failed(kLibrarySaveFailedText);
  return kExitOk;
}

}  // namespace zentrova::records_tool
