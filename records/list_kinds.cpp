/*
 * Builds each list kind once, as a function-local static, and hands out references to it that stay
 * valid for the program's life; FindListKind checks the three kinds by name.
 */
#include "records/list_kinds.h"

#include "engine/result_columns.h"
#include "foundation/gbk_literal.h"
#include "records/list_snapshot.h"

namespace zentrova {

const ListKind& ResultListKind() {
  // The remark filter's keywords "[,]" split at "," into "[" and "]", so it keeps rows whose
  // remark holds either bracket.
  static const ListKind kind{
      "result",
      ResultColumnTitles(),
      {
          {"只看未签收"_gbk, kColLastState, "未签收"_gbk},
          {"只看已签收"_gbk, kColLastState, "已签收"_gbk},
          {"只看延误"_gbk, kColDelay, "h未更新"_gbk},
          {"只看登记疑难件"_gbk, kColRemark, "[,]"},
          {"只看查询失败"_gbk, kColLastState, "暂未推送,无物流信息,推送失败,未知原因,查询失败"_gbk},
      },
      kResultSnapshotFile,
      true,
      "%",
      kColNumber,
  };
  return kind;
}

const ListKind& SubscriptionListKind() {
  static const ListKind kind{
      "subscription",
      SubscriptionColumnTitles(),
      {
          {"只看订阅成功"_gbk, kSubColStatus, "订阅成功"_gbk},
          {"只看订阅失败"_gbk, kSubColStatus, "订阅失败,重复订阅"_gbk},
      },
      kSubscriptionSnapshotFile,
      true,
      "  ",
      kSubColNumber,
  };
  return kind;
}

const ListKind& NumbersListKind() {
  // The empty snapshot file marks a list that is never filtered.
  static const ListKind kind{"numbers", {"快递单号"_gbk}, {}, {}, false, {}, 0};
  return kind;
}

const ListKind* FindListKind(std::string_view name) {
  // Order does not matter, since the three names differ.
  for (const ListKind* kind : {&ResultListKind(), &SubscriptionListKind(), &NumbersListKind()}) {
    if (kind->name == name) return kind;
  }
  return nullptr;
}

}  // namespace zentrova
