// rerun --list L --by ENTRY --snapshot FILE LIST ANSWERS: "重新查询" (or
// "重新订阅") of a filtered list and "显示所有" after it, through the code the
// windows run: LIST is filtered by the menu entry ENTRY (its snapshot written
// to FILE), the rows left are rebuilt as the re-run rebuilds them, row i of
// ANSWERS gives the cells the run writes into re-run row i (every cell but
// column 0), and "显示所有" brings the list back. Prints the rows it shows.
#include "commands.h"
#include "engine/query_run.h"
#include "engine/subscription_run.h"
#include "foundation/gbk.h"
#include "list_json.h"
#include "records/list_filters.h"

namespace zentrova::records_tool {

int Rerun(const Arguments& args) {
  const LoadedList list = LoadListArguments(args, 2, {"--by", "--snapshot"});
  if (list.failure != kExitOk) return list.failure;
  ListFilterSession session(*list.table, list.kind->filters, args.options.at("--snapshot"), list.kind->numberColumn);
  const ListFilter* filter = session.FindFilter(Utf8ToGbk(args.options.at("--by")));
  if (!filter) return BadArguments(args, "the " + list.kind->name + " list has no filter " + args.options.at("--by"));
  std::string error;
  const size_t columns = list.kind->titles.size();
  const std::optional<std::vector<PackedRow>> answers = ReadListFile(args.positional[1], columns, error);
  if (!answers) return FailedUtf8(error);

  if (!session.Filter(*filter).snapshotSaved) return Failed(kSnapshotSaveFailedText);
  TextTable& table = *list.table;
  session.ReplaceForRerun(list.kind->name == "subscription" ? SubscriptionRowsForResubscribe(table)
                                                            : RowsForRequery(table));
  if (answers->size() != table.RowCount()) {
    return FailedUtf8(args.positional[1] + ": " + std::to_string(answers->size()) + " rows for " +
                      std::to_string(table.RowCount()) + " re-run rows");
  }
  for (size_t row = 0; row < answers->size(); ++row) {
    std::vector<std::pair<size_t, std::string>> cells;
    for (size_t column = 1; column < columns; ++column) cells.emplace_back(column, (*answers)[row][column]);
    table.SetCells(table.IdAt(row), cells);
  }
  if (session.ShowAll() != RestoreResult::Restored) return Failed(kSnapshotMissingText);
  return PrintRows(table);
}

}  // namespace zentrova::records_tool
