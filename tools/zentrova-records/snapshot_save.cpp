// snapshot-save --list L LIST OUT: the snapshot a filter of that list writes.
#include "commands.h"
#include "list_json.h"
#include "records/list_filters.h"
#include "records/list_snapshot.h"

namespace zentrova::records_tool {

int SnapshotSave(const Arguments& args) {
  if (!CheckArguments(args, {"--list"}, {"--list"}, 2)) return kExitBadArguments;
  const ListKind* kind = ListKindOption(args);
  if (!kind) return kExitBadArguments;
  std::string error;
  const std::unique_ptr<TextTable> list = LoadList(*kind, args.positional[0], error);
  if (!list) return FailedUtf8(error);
  if (!SaveListViewSnapshot(*list, args.positional[1], &error)) return Failed(kSnapshotSaveFailedText);
  return kExitOk;
}

}  // namespace zentrova::records_tool
