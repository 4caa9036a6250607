// filter --list L --by ENTRY LIST: the rows that the filter of that menu
// entry keeps, in list order.
#include "commands.h"
#include "foundation/gbk.h"
#include "list_json.h"
#include "records/list_filters.h"

namespace zentrova::records_tool {

int Filter(const Arguments& args) {
  if (!CheckArguments(args, {"--list", "--by"}, {"--list", "--by"}, 1)) return kExitBadArguments;
  const ListKind* kind = ListKindOption(args);
  if (!kind) return kExitBadArguments;
  const std::string entry = Utf8ToGbk(args.options.at("--by"));
  const ListFilter* filter = nullptr;
  for (const ListFilter& candidate : kind->filters) {
    if (candidate.entry == entry) filter = &candidate;
  }
  if (!filter) return BadArguments(args, "the " + kind->name + " list has no filter " + args.options.at("--by"));
  std::string error;
  const std::unique_ptr<TextTable> list = LoadList(*kind, args.positional[0], error);
  if (!list) return FailedUtf8(error);
  list->RemoveRows(RowsFilteredOut(*list, *filter));
  PrintRows(list->Rows());
  return kExitOk;
}

}  // namespace zentrova::records_tool
