// The hundred-number subscription window "Halvorn": the company choice, the
// number box with its popup "菜单1", the "订阅" button and the notes on this
// way of subscribing. Every control carries its layout name as objectName.
// "订阅" sends the number box in one "pushmany" (BatchSubscribeCommand).
// Closing the window hides it; it keeps its contents until the program ends.
#pragma once

#include <memory>

#include "foundation/text_table.h"
#include "ui/company_picker.h"
#include "ui/controls/edit_box.h"
#include "ui/controls/report_list.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/transparent_label.h"
#include "ui/controls/window.h"
#include "ui/program_context.h"

class QMenu;
class QPushButton;

namespace zentrova {

class BatchSubscribeCommand;

struct SubscribeWindowControls {
  TransparentLabel* initialsLabel = nullptr;  // "透明标签2"
  EditBox* initialsBox = nullptr;             // "编辑框2"
  ReportList* companyList = nullptr;          // "超级列表框_快递公司列表"
  ReportList* companySearchList = nullptr;    // "超级列表框_快递公司列表搜索显示"
  TransparentLabel* numberLabel = nullptr;    // "透明标签3"
  MultiLineEditBox* numberBox = nullptr;      // "编辑框_快递单号"
  QPushButton* subscribeButton = nullptr;     // "按钮2"
  TransparentLabel* noteLabel = nullptr;      // "透明标签1"
  EditBox* stagingBox = nullptr;              // "编辑框_订阅临时" (hidden)
  EditBox* courierCodeBox = nullptr;          // "编辑框_快递公司代码" (hidden)
  EditBox* courierNameBox = nullptr;          // "编辑框_快递公司名" (hidden)
  EditBox* hasChineseBox = nullptr;           // "编辑框_是否有中文" (hidden)
  PartStatusBar* statusBar = nullptr;         // "状态条1"
  QMenu* numberMenu = nullptr;                // "菜单1", popup of the number box
};

class SubscribeWindow : public Window {
  Q_OBJECT
 public:
  explicit SubscribeWindow(ProgramContext& program);
  ~SubscribeWindow() override;

  const SubscribeWindowControls& Controls() const { return ui_; }
  CompanyPicker& Companies() const { return *companyPicker_; }

  // The "订阅" command: the hundred-number subscription of the number box.
  BatchSubscribeCommand& BatchSubscription() const { return *batch_; }

  // Commands; UI thread only.
  void SubscribeButton_Clicked();
  void NumberBox_RightMouseDown();
  void RangeInputMenu_Selected();
  void ClearNumbersMenu_Selected();
  void CopyAllMenu_Selected();

 protected:
  void Created() override;
  bool CanBeClosed() override;

 private:
  void BuildLayout();
  void ConnectCommands();

  ProgramContext& program_;
  SubscribeWindowControls ui_;
  CompanyPicker* companyPicker_ = nullptr;
  std::unique_ptr<BatchSubscribeCommand> batch_;
};

}  // namespace zentrova
