// The Excel-import window beside the main window: its layout and docking.
// The import itself comes with the Excel import; until then its two buttons
// and the template label are shown but do nothing.
#pragma once

#include <QPoint>
#include <QRect>
#include <optional>

#include "ui/controls/window.h"
#include "ui/program_context.h"

class QPushButton;

namespace zentrova {

class ImportWindow : public Window {
  Q_OBJECT
 public:
  static constexpr QSize kSize{187, 78};
  // Against the right edge of the main window whose outer rectangle is `mainFrame`.
  static QPoint DockPlace(const QRect& mainFrame);

  explicit ImportWindow(ProgramContext& program);

  void DockBeside(const QRect& mainFrame);
  QPushButton* ImportAndQueryButton() const { return importAndQuery_; }  // "按钮_导入查询"
  QPushButton* ImportOnlyButton() const { return importOnly_; }          // "按钮_导入不查询"

 protected:
  void Created() override;
  bool CanBeClosed() override { return false; }

 private:
  ProgramContext& program_;
  QPushButton* importAndQuery_ = nullptr;
  QPushButton* importOnly_ = nullptr;
};

}  // namespace zentrova
