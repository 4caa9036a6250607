/*
 * Gives the titles of the result list's columns, one per ResultColumn value and in the same order,
 * as GBK text.
 */
#include "engine/result_columns.h"

#include "foundation/gbk_literal.h"

namespace zentrova {

std::vector<std::string> ResultColumnTitles() {
  // Position i holds the title of column i; "State" is kept as written, without the GBK
  // conversion.
  return {
      "序号"_gbk,
      "查询时间"_gbk,
      "快递单号"_gbk,
      "快递公司"_gbk,
      "发出物流时间"_gbk,
      "发出物流信息"_gbk,
      "最后更新时间"_gbk,
      "最后更新物流"_gbk,
      "最后状态"_gbk,
      "备注"_gbk,
      "时效丨分钟"_gbk,
      "发出日期"_gbk,
      "发出时间"_gbk,
      "签收日期"_gbk,
      "签收时间"_gbk,
      "State",
      "延误"_gbk,
  };
}

}  // namespace zentrova
