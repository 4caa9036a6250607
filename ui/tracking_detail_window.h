// The detail window: the whole trace text of one number, which the main
// window's detail lookup has already put on the clipboard. "复制" copies the
// box's present text (the user's edits included) once more; "关闭" closes.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/edit_box.h"
#include "ui/controls/services.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/window.h"

class QPushButton;

namespace zentrova {

class TrackingDetailWindow : public Window {
  Q_OBJECT
 public:
  // `detailText` and `number` are GBK.
  TrackingDetailWindow(std::string detailText, std::string number, std::shared_ptr<ClipboardService> clipboard,
                       QWidget* owner = nullptr);

  MultiLineEditBox* DetailBox() const { return detailBox_; }
  PartStatusBar* StatusBar() const { return statusBar_; }
  QPushButton* CopyButton() const { return copyButton_; }
  QPushButton* CloseButton() const { return closeButton_; }

  void CopyButton_Clicked();
  void CloseButton_Clicked();

 protected:
  void Created() override;

 private:
  std::string CopiedMessage() const;

  std::string detailText_;
  std::string number_;
  std::shared_ptr<ClipboardService> clipboard_;
  MultiLineEditBox* detailBox_ = nullptr;
  QPushButton* copyButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  PartStatusBar* statusBar_ = nullptr;
};

}  // namespace zentrova
