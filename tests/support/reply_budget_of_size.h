// The process's reply budget (foundation/http_client.h) at another size for one test, its peak
// counted from then on, and the budget as it was afterwards.
#pragma once

#include <cstddef>

#include "foundation/http_client.h"

namespace zentrova::test {

class ReplyBudgetOfSize {
 public:
  explicit ReplyBudgetOfSize(size_t total) {
    HttpReplyBudget().SetTotal(total);
    HttpReplyBudget().ResetPeak();
  }
  ~ReplyBudgetOfSize() { HttpReplyBudget().SetTotal(kHttpReplyBudget); }
  ReplyBudgetOfSize(const ReplyBudgetOfSize&) = delete;
  ReplyBudgetOfSize& operator=(const ReplyBudgetOfSize&) = delete;
};

}  // namespace zentrova::test
