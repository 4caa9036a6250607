#include "records/list_kinds.h"

#include "engine/result_columns.h"
#include "records/list_snapshot.h"

namespace zentrova {

const ListKind& ResultListKind() {
  static const ListKind kind{
      "result",
      ResultColumnTitles(),
      {
          {"\xD6\xBB\xBF\xB4\xCE\xB4\xC7\xA9\xCA\xD5", kColLastState, "\xCE\xB4\xC7\xA9\xCA\xD5"},  // 只看未签收: 未签收
          {"\xD6\xBB\xBF\xB4\xD2\xD1\xC7\xA9\xCA\xD5", kColLastState, "\xD2\xD1\xC7\xA9\xCA\xD5"},  // 只看已签收: 已签收
          {"\xD6\xBB\xBF\xB4\xD1\xD3\xCE\xF3", kColDelay, "h\xCE\xB4\xB8\xFC\xD0\xC2"},           // 只看延误: h未更新
          {"\xD6\xBB\xBF\xB4\xB5\xC7\xBC\xC7\xD2\xC9\xC4\xD1\xBC\xFE", kColRemark, "[,]"},         // 只看登记疑难件
          // 只看查询失败: 暂未推送,无物流信息,推送失败,未知原因,查询失败
          {"\xD6\xBB\xBF\xB4\xB2\xE9\xD1\xAF\xCA\xA7\xB0\xDC", kColLastState,
           "\xD4\xDD\xCE\xB4\xCD\xC6\xCB\xCD,\xCE\xDE\xCE\xEF\xC1\xF7\xD0\xC5\xCF\xA2,\xCD\xC6\xCB\xCD\xCA\xA7\xB0\xDC,"
           "\xCE\xB4\xD6\xAA\xD4\xAD\xD2\xF2,\xB2\xE9\xD1\xAF\xCA\xA7\xB0\xDC"},
      },
      kResultSnapshotFile,
      true,
      "%",
  };
  return kind;
}

const ListKind& SubscriptionListKind() {
  static const ListKind kind{
      "subscription",
      SubscriptionColumnTitles(),
      {
          // 只看订阅成功: 订阅成功
          {"\xD6\xBB\xBF\xB4\xB6\xA9\xD4\xC4\xB3\xC9\xB9\xA6", kSubColStatus, "\xB6\xA9\xD4\xC4\xB3\xC9\xB9\xA6"},
          // 只看订阅失败: 订阅失败,重复订阅
          {"\xD6\xBB\xBF\xB4\xB6\xA9\xD4\xC4\xCA\xA7\xB0\xDC", kSubColStatus,
           "\xB6\xA9\xD4\xC4\xCA\xA7\xB0\xDC,\xD6\xD8\xB8\xB4\xB6\xA9\xD4\xC4"},
      },
      kSubscriptionSnapshotFile,
      true,
      "  ",
  };
  return kind;
}

const ListKind& NumbersListKind() {
  static const ListKind kind{"numbers", {"\xBF\xEC\xB5\xDD\xB5\xA5\xBA\xC5"}, {}, {}, false, {}};  // 快递单号
  return kind;
}

const ListKind* FindListKind(std::string_view name) {
  for (const ListKind* kind : {&ResultListKind(), &SubscriptionListKind(), &NumbersListKind()}) {
    if (kind->name == name) return kind;
  }
  return nullptr;
}

}  // namespace zentrova
