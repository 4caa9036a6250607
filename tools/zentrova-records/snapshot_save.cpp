// snapshot-save --list L LIST OUT: the snapshot a filter of that list writes.
#include "commands.h"
#include "list_json.h"
#include "records/list_filters.h"
#include "records/list_snapshot.h"

namespace zentrova::records_tool {

int SnapshotSave(const Arguments& args) {
  const LoadedList list = LoadListArguments(args, 2);
  if (list.failure != kExitOk) return list.failure;
  if (!SaveListViewSnapshot(*list.table, args.positional[1])) return Failed(kSnapshotSaveFailedText);
  return kExitOk;
}

}  // namespace zentrova::records_tool
