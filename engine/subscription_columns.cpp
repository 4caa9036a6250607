#include "engine/subscription_columns.h"

namespace zentrova {

std::vector<std::string> SubscriptionColumnTitles() {
  // 序号 / 订阅时间 / 快递单号 / 快递公司 / 返回状态
  return {"\xD0\xF2\xBA\xC5", "\xB6\xA9\xD4\xC4\xCA\xB1\xBC\xE4", "\xBF\xEC\xB5\xDD\xB5\xA5\xBA\xC5",
          "\xBF\xEC\xB5\xDD\xB9\xAB\xCB\xBE", "\xB7\xB5\xBB\xD8\xD7\xB4\xCC\xAC"};
}

}  // namespace zentrova
