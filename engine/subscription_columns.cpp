/*
 * Gives the five subscription-list column titles as GBK strings, in column order.
 */
#include "engine/subscription_columns.h"

#include "foundation/gbk_literal.h"

namespace zentrova {

std::vector<std::string> SubscriptionColumnTitles() {
  return {"序号"_gbk, "订阅时间"_gbk, "快递单号"_gbk, "快递公司"_gbk, "返回状态"_gbk};
}

}  // namespace zentrova
