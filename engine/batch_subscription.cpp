/*
 * Checks a batch's inputs, runs one signed "pushmany" batch synchronously, and lets
 * BatchSubscriber run such batches on a background executor. RunBatchSubscription splits the
 * numbers once, builds and signs the data, posts the request and turns the decoded reply into the
 * message to show. BatchSubscriber keeps an atomic busy flag in a shared State. Start claims the
 * flag, the background task clears it, and a refused post releases it again.
 */
#include "engine/batch_subscription.h"

#include <utility>
#include <vector>

#include "engine/relay_client.h"
#include "engine/relay_protocol.h"
#include "foundation/codec.h"
#include "foundation/text.h"

namespace zentrova {

std::optional<std::string> CheckBatchSubscription(std::string_view code, std::string_view numbers) {
  if (code.empty()) return std::string(kChooseCourierFirstText);
  if (numbers.empty()) return std::string(kEnterNumbersFirstText);
  return std::nullopt;
}

std::string RunBatchSubscription(const RelayClient& relay, std::string_view code, std::string_view numbers) {
  // One reading of the numbers serves the signed data and the body alike.
  const std::vector<std::string> lines = SplitText(numbers, "\r\n");
  const std::string data = BuildPushManyData(code, lines);
  // BuildPushManyData hands back the limit text itself instead of data when there are too many
  // lines, so this comparison catches the refusal before anything is signed or sent.
  if (data == kPushManyLimitText) return data;
  const SignedRequest signature = relay.Sign(data);
  if (!signature.ok) return std::string(kSubscribeFailedText);
  const HttpReply reply = relay.Post(BuildPushManyRequest(code, lines, signature.signature));
  if (!reply.Succeeded()) return std::string(kSubscribeFailedText);
  // The decoders read the body up to its first zero byte.
  const std::string text = DecodeUrlText(UnescapeUnicodeText(reply.body));
  // FindText counts positions from 1, so any result above 0 means "订阅成功" appears somewhere in the
  // decoded reply.
  return FindText(text, kSubscribedText) > 0 ? std::string(kSubscribedText) : std::string(kSubscribeFailedText);
}

BatchSubscriber::BatchSubscriber(BackgroundExecutor& background, Sender send)
    : background_(background), send_(std::move(send)) {}

bool BatchSubscriber::Start(std::string code, std::string numbers, Done done) {
  bool expected = false;
  // Claiming the flag with compare-exchange from false to true means that when two calls race,
  // only one can start a batch; the other sees true and returns false.
  if (!state_->busy.compare_exchange_strong(expected, true)) return false;
  // The task holds its own copies of the shared state and the sender, so it can still clear the
  // flag after this subscriber is gone.
  const bool started = background_.Post([state = state_, send = send_, code = std::move(code),
                                          numbers = std::move(numbers), done = std::move(done)] {
    const std::string message = send(code, numbers);
    // The flag is cleared before `done` runs, so `done` may start the next batch at once.
    state->busy.store(false);
    if (done) done(message);
  });
  // When the executor refuses the task, the flag is released here; otherwise every later Start
  // would fail.
  if (!started) state_->busy.store(false);
  return started;
}

}  // namespace zentrova
