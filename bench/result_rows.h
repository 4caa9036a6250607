// The rows of a big finished result list, for the records benchmarks.
#pragma once

#include <string>
#include <vector>

#include "foundation/gbk.h"
#include "foundation/text_table.h"

namespace zentrova::bench {

// `count` rows of a finished query of the result list: every fourth row not
// signed and delayed, one in four a failed query, one in ten a registered
// problem piece; traces of a realistic length. GBK. `from`: the place of the
// first row, for lists built a part at a time.
inline std::vector<TextTable::Row> BenchResultRows(size_t count, size_t from = 0) {
  const std::string states[] = {Utf8ToGbk("已签收"), Utf8ToGbk("未签收"), Utf8ToGbk("已签收"), Utf8ToGbk("暂未推送")};
  const std::string company = Utf8ToGbk("圆通速递");
  const std::string first = Utf8ToGbk("【上海市】上海浦东新区公司 已揽收，揽投员：张三 电话：13800000000");
  const std::string latest = Utf8ToGbk("【北京市】已签收，签收人：本人，如有疑问请联系派件员 电话：13900000000");
  const std::string none = Utf8ToGbk("无");
  const std::string registered = Utf8ToGbk("[发件公司要求退回]");
  const std::string normal = Utf8ToGbk("正常");
  const std::string late = Utf8ToGbk("超30h未更新");
  std::vector<TextTable::Row> rows;
  rows.reserve(count);
  for (size_t i = from; i < from + count; ++i) {
    rows.push_back({std::to_string(i + 1), "2016-08-06 09:00:00", "YT" + std::to_string(9000000000ULL + i), company,
                    "2016-08-01 10:00:00", first, "2016-08-05 18:00:00", latest, states[i % 4],
                    i % 10 == 3 ? registered : none, "5880", "2016-08-01", "10:00:00", "2016-08-05", "18:00:00", "3",
                    i % 4 == 1 ? late : normal});
  }
  return rows;
}

}  // namespace zentrova::bench
