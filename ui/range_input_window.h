// "添加单号": a first and a last tracking number expanded into every number
// between them, one a line, written into the number box of the window that
// opened it. The window is modal over its owner. The lines are built in the
// background and put into the box in one write on the UI thread, so
// the window keeps painting during a long range; a click on "添加" while an
// expansion runs is ignored. The window closes when the box is filled and
// stays open after a message.
#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "ui/controls/edit_box.h"
#include "ui/controls/services.h"
#include "ui/controls/window.h"

class QPushButton;

namespace zentrova {

struct RangeExpansion;
class TransparentLabel;

class RangeInputWindow : public Window {
  Q_OBJECT
 public:
  static constexpr int kWidth = 259;
  static constexpr int kHeight = 123;

  // `name` is the window's objectName: "MainRangeInputWindow" over the main
  // window, "RangeInputWindow" over SubscribeWindow, "MultiSubscribeRangeInputWindow"
  // over MultiSubscribeWindow.
  RangeInputWindow(MultiLineEditBox* numberBox, std::shared_ptr<MessageBoxService> messages,
                   BackgroundExecutor& background, QWidget* owner, const QString& name);

  // Opens the window modal over `owner`, bound to `numberBox`, and returns at once.
  static void OpenModal(QWidget* owner, MultiLineEditBox* numberBox, std::shared_ptr<MessageBoxService> messages,
                        BackgroundExecutor& background, const QString& name);

  EditBox* StartBox() const { return startBox_; }
  EditBox* EndBox() const { return endBox_; }
  QPushButton* AddButton() const { return addButton_; }
  bool Expanding() const { return expanding_; }

  // "添加" clicked: starts the expansion of the two boxes and returns at once.
  void AddButton_Clicked();

 private:
  // The expansion's outcome applied to the bound box (UI thread); `boxText`
  // is the outcome's box text in the box's form.
  void ApplyExpansion(const RangeExpansion& result, const QString& boxText);

  QPointer<MultiLineEditBox> numberBox_;
  std::shared_ptr<MessageBoxService> messages_;
  BackgroundExecutor& background_;
  TransparentLabel* startLabel_ = nullptr;
  EditBox* startBox_ = nullptr;
  TransparentLabel* endLabel_ = nullptr;
  EditBox* endBox_ = nullptr;
  QPushButton* addButton_ = nullptr;
  bool expanding_ = false;
};

}  // namespace zentrova
