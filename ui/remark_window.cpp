#include "ui/remark_window.h"

#include <QPushButton>

#include "ui/controls/design_layout.h"
#include "ui/controls/gbk_text.h"

namespace zentrova {

namespace {
const char* const kEmptyRemarkText = "备注不能为空";
}  // namespace

RemarkWindow::RemarkWindow(std::shared_ptr<TextTable> results, TextTable::RowId row,
                           std::shared_ptr<MessageBoxService> messages, QWidget* owner)
    : Window(owner), results_(std::move(results)), row_(row), messages_(std::move(messages)) {
  setObjectName(QStringLiteral("RemarkWindow"));
  setWindowTitle(QString::fromUtf8("添加/修改备注"));
  UseDesignFont();
  setFixedSize(310, 72);

  Label(this, "透明标签1", "请输入备注：", 8, 10, 70, 24);
  remarkBox_ = Place(new EditBox(this), "编辑框1", 85, 9, 137, 24);
  applyButton_ = Button(this, "按钮1", "添加/修改", 228, 8, 63, 24);
  applyButton_->setAutoDefault(false);

  // Enter is the one key the box acts on; it still reaches the box.
  connect(remarkBox_, &QLineEdit::returnPressed, this, &RemarkWindow::RemarkBox_EnterPressed);
  connect(applyButton_, &QPushButton::clicked, this, &RemarkWindow::ApplyButton_Clicked);
}

void RemarkWindow::Created() { remarkBox_->SetText(results_->CellById(row_, kRemarkColumn)); }

void RemarkWindow::RemarkBox_EnterPressed() { ApplyButton_Clicked(); }

// The apply step is short and touches one cell: it runs here on the UI
// thread, which gives the same result as a thread of its own.
void RemarkWindow::ApplyButton_Clicked() { ApplyRemarkToSelectedRow(); }

void RemarkWindow::ApplyRemarkToSelectedRow() {
  const std::string remark = remarkBox_->Text();
  if (remark.empty()) {
    messages_->Show(this, Gbk(kEmptyRemarkText));
    return;
  }
  results_->SetCell(row_, kRemarkColumn, remark);
  close();
}

}  // namespace zentrova
