// The 17 columns of the result list, in order, and their titles (GBK).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zentrova {

enum ResultColumn : size_t {
  kColSerial = 0,        // 序号
  kColQueryTime = 1,     // 查询时间
  kColNumber = 2,        // 快递单号
  kColCompany = 3,       // 快递公司
  kColFirstTime = 4,     // 发出物流时间
  kColFirstTrace = 5,    // 发出物流信息
  kColLatestTime = 6,    // 最后更新时间
  kColLatestTrace = 7,   // 最后更新物流
  kColLastState = 8,     // 最后状态
  kColRemark = 9,        // 备注
  kColMinutes = 10,      // 时效丨分钟
  kColSentDate = 11,     // 发出日期
  kColSentClock = 12,    // 发出时间
  kColSignedDate = 13,   // 签收日期
  kColSignedClock = 14,  // 签收时间
  kColState = 15,        // State
  kColDelay = 16,        // 延误
  kResultColumnCount = 17,
};

std::vector<std::string> ResultColumnTitles();

}  // namespace zentrova
