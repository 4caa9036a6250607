// "添加/修改备注": the remark of one row of the result list, written by hand.
// Opened modal by the main window for the row that was first selected then;
// Enter or the button writes the box's text, as typed, into the row's remark
// column and closes the window; an empty box is refused with "备注不能为空".
#pragma once

#include <memory>
#include <string>

#include "foundation/text_table.h"
#include "ui/controls/edit_box.h"
#include "ui/controls/services.h"
#include "ui/controls/window.h"

class QPushButton;

namespace zentrova {

class RemarkWindow : public Window {
  Q_OBJECT
 public:
  // The column of the result list that holds a row's remark.
  static constexpr size_t kRemarkColumn = 9;

  RemarkWindow(std::shared_ptr<TextTable> results, TextTable::RowId row, std::shared_ptr<MessageBoxService> messages,
               QWidget* owner = nullptr);

  EditBox* RemarkBox() const { return remarkBox_; }
  QPushButton* ApplyButton() const { return applyButton_; }

  // Event handlers (UI thread).
  void RemarkBox_EnterPressed();
  void ApplyButton_Clicked();
  // Writes the remark and closes the window, or says that it is empty.
  void ApplyRemarkToSelectedRow();

 protected:
  void Created() override;

 private:
  std::shared_ptr<TextTable> results_;
  TextTable::RowId row_;
  std::shared_ptr<MessageBoxService> messages_;
  EditBox* remarkBox_ = nullptr;
  QPushButton* applyButton_ = nullptr;
};

}  // namespace zentrova
