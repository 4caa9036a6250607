/*
 * Builds the detail window's controls at fixed design positions in the constructor, fills the box
 * and status bar only when Created runs, and copies the box's text to the clipboard each time "复制"
 * is clicked.
 */
#include "ui/tracking_detail_window.h"

#include <QPushButton>

#include "ui/controls/design_layout.h"
#include "ui/controls/gbk_text.h"

namespace zentrova {

TrackingDetailWindow::TrackingDetailWindow(std::string detailText, std::string number,
                                           std::shared_ptr<ClipboardService> clipboard, QWidget* owner)
    : Window(owner), detailText_(std::move(detailText)), number_(std::move(number)), clipboard_(std::move(clipboard)) {
  setObjectName(QStringLiteral("TrackingDetailWindow"));
  setWindowTitle(QString());
  UseDesignFont();
  setFixedSize(561, 322);

  detailBox_ = Place(new MultiLineEditBox(this), "编辑框1", 0, 0, 560, 304);
  // The buttons lie over the lower right corner of the box; the text ends
  // above them, so that they never cover its last line.
  detailBox_->KeepBottomFree(304 - 274 + 2);
  copyButton_ = Button(this, "按钮2", "复制", 421, 274, 54, 24);
  closeButton_ = Button(this, "按钮1", "关闭", 480, 274, 54, 24);
  statusBar_ = new PartStatusBar({561}, this);
  statusBar_->setObjectName(QString::fromUtf8("状态条1"));

  connect(copyButton_, &QPushButton::clicked, this, &TrackingDetailWindow::CopyButton_Clicked);
  connect(closeButton_, &QPushButton::clicked, this, &TrackingDetailWindow::CloseButton_Clicked);
}

std::string TrackingDetailWindow::CopiedMessage() const {
  // The literal pieces go through Gbk so they match number_, which the constructor takes as GBK;
  // the whole message is then one encoding.
  return Gbk("快递单号：") + number_ + Gbk(" 的详细物流信息，已为您复制！");
}

void TrackingDetailWindow::Created() {
  // The message shows at once because the text is already on the clipboard when the window opens.
  statusBar_->SetPartText(0, CopiedMessage());
  detailBox_->SetText(detailText_);
}

void TrackingDetailWindow::CopyButton_Clicked() {
  // Copies the box's present text, not detailText_, so any edits the user made are copied too.
  clipboard_->SetText(detailBox_->Text());
  statusBar_->SetPartText(0, CopiedMessage());
}

void TrackingDetailWindow::CloseButton_Clicked() { close(); }

}  // namespace zentrova
