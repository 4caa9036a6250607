// The hundred-number subscription: up to 100 numbers subscribed with one
// "pushmany" request, judged by whether the relay's answer says "订阅成功".
// The caller checks its inputs on its own thread, then hands the numbers text
// (read once) to BatchSubscriber, which runs the batch in the background
// and refuses a second batch while one is out. GBK texts.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/background_executor.h"
#include "foundation/gbk_literal.h"

namespace zentrova {

class RelayClient;

inline constexpr GbkText kChooseCourierFirstText = GbkTextOf<"请先选择快递公司！">;
inline constexpr GbkText kEnterNumbersFirstText = GbkTextOf<"请先输入快递单号！">;
inline constexpr GbkText kBatchCheckTitle = GbkTextOf<"温馨提示">;
// Status-bar text for a click while a batch is still out.
inline constexpr GbkText kBatchStillOutText = GbkTextOf<"上一批订阅尚未返回，请稍候再试">;

// The checks before a batch starts: kChooseCourierFirstText without a courier
// code, kEnterNumbersFirstText without numbers (shown titled "温馨提示"), or
// nothing when the batch may go.
std::optional<std::string> CheckBatchSubscription(std::string_view code, std::string_view numbers);

// One batch, blocking for the HTTP exchange: the numbers text split at CR LF
// into lines (empty inner lines included) sent as one signed "pushmany".
// Returns the message to show: kSubscribedText when the reply, unescaped and
// %XX-decoded, holds "订阅成功"; kPushManyLimitText for more than 100 lines
// (nothing sent); kSubscribeFailedText for anything else, a failed request or
// a missing access key included.
std::string RunBatchSubscription(const RelayClient& relay, std::string_view code, std::string_view numbers);

// Runs batches on a background executor, one at a time.
class BatchSubscriber {
 public:
  using Sender = std::function<std::string(const std::string& code, const std::string& numbers)>;
  using Done = std::function<void(const std::string& message)>;

  // `send` runs one batch (RunBatchSubscription in the program); it is called
  // on one of `background`'s threads and must stay usable while a batch is out.
  BatchSubscriber(BackgroundExecutor& background, Sender send);

  // Starts a batch of this code and these numbers and returns at once; `done`
  // gets the message on the batch's thread, after the batch has counted
  // itself out. False, with nothing started, while another batch is out or
  // when the executor takes no task.
  bool Start(std::string code, std::string numbers, Done done);
  bool Busy() const { return state_->busy.load(); }

 private:
  struct State {
    std::atomic<bool> busy{false};
  };
  BackgroundExecutor& background_;
  Sender send_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zentrova
