// filter --list L --by ENTRY LIST: the rows that the filter of that menu
// entry keeps, in list order.
#include "commands.h"
#include "foundation/gbk.h"
#include "list_json.h"
#include "records/list_filters.h"

namespace zentrova::records_tool {

int Filter(const Arguments& args) {
  const LoadedList list = LoadListArguments(args, 1, {"--by"});
  if (list.failure != kExitOk) return list.failure;
  const std::string entry = Utf8ToGbk(args.options.at("--by"));
  const ListFilter* filter = nullptr;
  for (const ListFilter& candidate : list.kind->filters) {
    if (candidate.entry == entry) filter = &candidate;
  }
  if (!filter) return BadArguments(args, "the " + list.kind->name + " list has no filter " + args.options.at("--by"));
  list.table->RemoveRows(RowsFilteredOut(*list.table, *filter));
  return PrintRows(*list.table);
}

}  // namespace zentrova::records_tool
