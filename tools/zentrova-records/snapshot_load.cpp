// snapshot-load --list L IN: the rows "显示所有" restores from a snapshot.
#include "commands.h"
#include "foundation/file_io.h"
#include "list_json.h"
#include "records/list_filters.h"
#include "records/list_snapshot.h"

namespace zentrova::records_tool {

// Takes no LIST file, so it checks the arguments itself: only --list is accepted and required,
// with exactly one positional IN.
int SnapshotLoad(const Arguments& args) {
  if (!CheckArguments(args, {"--list"}, {"--list"}, 1)) return kExitBadArguments;
  const ListKind* kind = ListKindOption(args);
  if (!kind) return kExitBadArguments;
  const std::optional<std::string> bytes = ReadWholeFile(args.positional[0]);
  // An unreadable file and an undecodable one end the same way: the snapshot-missing text on
  // stderr and exit status 1.
  if (!bytes) return Failed(kSnapshotMissingText);
  // Rows are decoded to the kind's column count, the number of its titles.
  const std::optional<std::vector<TextTable::Row>> rows = DecodeListSnapshot(*bytes, kind->titles.size());
  if (!rows) return Failed(kSnapshotMissingText);
  return PrintRows(*rows);
}

}  // namespace zentrova::records_tool
