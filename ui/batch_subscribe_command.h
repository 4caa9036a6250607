// The "订阅" command of SubscribeWindow: the hundred-number subscription of
// its number box. The click reads the courier code and the number box once,
// checks them (messages titled "温馨提示"), and hands the batch to the
// background; the relay's verdict comes back as a message box shown on the UI
// thread. A click while a batch is out is refused with a status-bar text.
#pragma once

#include <QPointer>
#include <filesystem>
#include <memory>

#include "engine/batch_subscription.h"
#include "ui/controls/edit_box.h"
#include "ui/controls/services.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/ui_poster.h"

namespace zentrova {

class BatchSubscribeCommand {
 public:
  // The window's controls the command reads and writes.
  struct Controls {
    QWidget* window = nullptr;             // owner of the message boxes
    EditBox* courierCodeBox = nullptr;     // "编辑框_快递公司代码"
    MultiLineEditBox* numberBox = nullptr; // "编辑框_快递单号"
    PartStatusBar* statusBar = nullptr;    // "状态条1"
  };

  // `send` runs one batch on one of `background`'s threads; RelaySender() in the program.
  BatchSubscribeCommand(Controls controls, std::shared_ptr<MessageBoxService> messages,
                        BackgroundExecutor& background, BatchSubscriber::Sender send);

  // One batch through the relay named by relay.cfg in `programFolder`.
  static BatchSubscriber::Sender RelaySender(std::filesystem::path programFolder);

  // The click on "订阅" (UI thread); returns at once.
  void SubscribeButton_Clicked();
  bool Busy() const { return subscriber_.Busy(); }

 private:
  Controls controls_;
  std::shared_ptr<MessageBoxService> messages_;
  BatchSubscriber subscriber_;
  UiPoster poster_;  // last (checked): drops a verdict that arrives after the window is gone
};

}  // namespace zentrova
