/*
 * A small window that expands a start number and an end number into the lines of a number box.
 * OpenModal makes the window in a local slot and loads it modally. The add button expands the
 * range on the background executor and applies the result through the window's poster. When the
 * executor does not take the task, it expands on the spot instead.
 */
#include "ui/range_input_window.h"

#include <QPushButton>

#include "engine/number_range.h"
#include "ui/controls/design_layout.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/transparent_label.h"

namespace zentrova {

RangeInputWindow::RangeInputWindow(MultiLineEditBox* numberBox, std::shared_ptr<MessageBoxService> messages,
                                   BackgroundExecutor& background, QWidget* owner, const QString& name)
    : Window(owner), numberBox_(numberBox), messages_(std::move(messages)), background_(background) {
  setObjectName(name);
  setWindowTitle(QString::fromUtf8("添加单号"));
  UseDesignFont();
  setFixedSize(kWidth, kHeight);

  startLabel_ = Place(new TransparentLabel(this), "透明标签1", 14, 17, 100, 20);
  startLabel_->SetText(Gbk("请输入开始单号："));
  startBox_ = Place(new EditBox(this), "编辑框1", 114, 14, 128, 24);
  endLabel_ = Place(new TransparentLabel(this), "透明标签2", 14, 51, 100, 20);
  endLabel_->SetText(Gbk("请输入结束单号："));
  endBox_ = Place(new EditBox(this), "编辑框2", 114, 48, 128, 24);
  addButton_ = Button(this, "按钮1", "添加", 92, 84, 75, 26);
  addButton_->setAutoDefault(false);

  connect(addButton_, &QPushButton::clicked, this, &RangeInputWindow::AddButton_Clicked);
}

void RangeInputWindow::OpenModal(QWidget* owner, MultiLineEditBox* numberBox,
                                 std::shared_ptr<MessageBoxService> messages, BackgroundExecutor& background,
                                 const QString& name) {
  WindowSlot range(
      [=, &background] { return std::make_unique<RangeInputWindow>(numberBox, messages, background, owner, name); });
  range.Load(WindowSlot::Mode::Modal);
}

void RangeInputWindow::AddButton_Clicked() {
  // A second click while an expansion is in flight is ignored; ApplyExpansion clears the flag.
  if (expanding_) return;
  expanding_ = true;
  const std::string start = startBox_->Text();
  const std::string end = endBox_->Text();
  struct Expanded {
    RangeExpansion result;
    QString boxText;
  };
  const bool started = RunThenCallback(
      background_, Poster(),
      [start, end] {
        // The box's own form of the lines is made here too: for a long range
        // it is a good part of the write, which the UI thread then only applies.
        RangeExpansion result = ExpandNumberRange(start, end);
        QString boxText = FromGbk(result.boxText);
        return std::make_shared<const Expanded>(Expanded{std::move(result), std::move(boxText)});
      },
      [this](std::shared_ptr<const Expanded> expanded) { ApplyExpansion(expanded->result, expanded->boxText); });
  // When RunThenCallback does not start the task, the same work runs here on the UI thread, so the
  // click still gets its result.
  if (!started) {
    const RangeExpansion result = ExpandNumberRange(start, end);
    ApplyExpansion(result, FromGbk(result.boxText));
  }
}

void RangeInputWindow::ApplyExpansion(const RangeExpansion& result, const QString& boxText) {
  expanding_ = false;
  using Outcome = RangeExpansion::Outcome;
  // A start after the end still fills the box, then shows its message and keeps the window open;
  // only Filled closes the window.
  if (result.outcome == Outcome::Filled || result.outcome == Outcome::StartAfterEnd) {
    if (numberBox_) numberBox_->SetWidgetText(boxText);
  }
  if (result.outcome == Outcome::Filled) {
    close();
    return;
  }
  // Any other outcome leaves the box as it was and shows the expansion's message with the default
  // title.
  messages_->Show(this, result.message);
}

}  // namespace zentrova
