// snapshot-load --list L [--size BYTES] IN: the rows "显示所有" restores from a
// snapshot, read by the code that command runs: a snapshot that is not
// BYTES long (the length its filter wrote) is refused, and a restored one is
// deleted, as the command deletes it.
#include "commands.h"
#include "list_json.h"
#include "records/list_filters.h"

namespace zentrova::records_tool {

int SnapshotLoad(const Arguments& args) {
  if (!CheckArguments(args, {"--list", "--size"}, {"--list"}, 1)) return kExitBadArguments;
  const ListKind* kind = ListKindOption(args);
  if (!kind) return kExitBadArguments;
  std::optional<uint64_t> size;
  if (args.options.count("--size")) {
    const std::string& text = args.options.at("--size");
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
      return BadArguments(args, "--size is a length in bytes");
    }
    size = std::stoull(text);
  }
  TextTable list(kind->titles);
  if (RestoreList(list, args.positional[0], size) != RestoreResult::Restored) return Failed(kSnapshotMissingText);
  return PrintRows(list.Rows());
}

}  // namespace zentrova::records_tool
