/*
 * Hands the hundred-number "订阅" to a BatchSubscriber: the checks run on the UI thread, the send
 * runs on a background thread, and the verdict comes back through poster_ to a message box.
 */
#include "ui/batch_subscribe_command.h"

#include "engine/relay_client.h"
#include "engine/relay_protocol.h"
#include "engine/run_view.h"

namespace zentrova {

BatchSubscribeCommand::BatchSubscribeCommand(Controls controls, std::shared_ptr<MessageBoxService> messages,
                                             BackgroundExecutor& background, BatchSubscriber::Sender send)
    : controls_(controls), messages_(std::move(messages)), subscriber_(background, std::move(send)) {
  // Being declared last, poster_ is destroyed first, before subscriber_ and messages_, which a
  // posted verdict would use.
  ZENTROVA_ASSERT_LAST_MEMBER(BatchSubscribeCommand, poster_);
}

BatchSubscriber::Sender BatchSubscribeCommand::RelaySender(std::filesystem::path programFolder) {
  // The sender owns its own copy of the folder and builds a RelayClient from it for each batch, on
  // the thread that runs the batch.
  return [folder = std::move(programFolder)](const std::string& code, const std::string& numbers) {
    return RunBatchSubscription(RelayClient(folder), code, numbers);
  };
}

void BatchSubscribeCommand::SubscribeButton_Clicked() {
  // A second click while a batch is out only changes the status bar; the boxes are not read and
  // nothing is sent.
  if (subscriber_.Busy()) {
    controls_.statusBar->SetPartText(kMessagePart, kBatchStillOutText);
    return;
  }
  // Read once: the batch signs and sends this very text.
  const std::string code = controls_.courierCodeBox->Text();
  const std::string numbers = controls_.numberBox->Text();
  if (const auto refusal = CheckBatchSubscription(code, numbers)) {
    messages_->Show(controls_.window, *refusal, std::string(kBatchCheckTitle));
    return;
  }
  // The completion gets the poster's handle, so the message reaches `show` only through a post to
  // the UI thread.
  const UiPoster::Handle poster = poster_.GetHandle();
  auto show = [this](const std::string& message) { messages_->Show(controls_.window, message); };
  const bool started = subscriber_.Start(code, numbers, [poster, show](const std::string& message) {
    poster.Post([show, message] { show(message); });
  });
  // When Start refuses, the failure text is shown at once, with no title.
  if (!started) show(std::string(kSubscribeFailedText));
}

}  // namespace zentrova
