// The five columns of the subscription list, in order, and their titles (GBK).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zentrova {

enum SubscriptionColumn : size_t {
  kSubColSerial = 0,   // 序号
  kSubColTime = 1,     // 订阅时间
  kSubColNumber = 2,   // 快递单号
  kSubColCompany = 3,  // 快递公司
  kSubColStatus = 4,   // 返回状态
  kSubscriptionColumnCount = 5,
};
std::vector<std::string> SubscriptionColumnTitles();

}  // namespace zentrova
