// The lists the records commands serve, each with its columns, its filters,
// its snapshot file and its text-file cell separator: the result list (17
// columns), the subscription list (5) and the statistics window's number
// list (1). Texts are GBK.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/subscription_columns.h"
#include "records/list_filters.h"

namespace zentrova {

struct ListKind {
  std::string name;  // "result", "subscription", "numbers"
  std::vector<std::string> titles;
  std::vector<ListFilter> filters;   // none for the number list
  std::string snapshotFile;          // empty: the list is never filtered
  bool hasTextExport = false;        // "保存为TXT" exists for the list
  std::string textSeparator;         // after every cell of a text-file line
  size_t numberColumn = 0;           // the cell a re-run takes each row's number from
};

const ListKind& ResultListKind();
const ListKind& SubscriptionListKind();
const ListKind& NumbersListKind();
// By its name; nullptr for any other name.
const ListKind* FindListKind(std::string_view name);

}  // namespace zentrova
