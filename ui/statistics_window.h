// The narrow side window beside the main window: the counters of the current
// query run, the remark rules with their scope, the delay threshold, and a
// numbers view of the result list. The rules, scope and delay are saved to
// their settings files and published to the run inputs on every change, so
// query workers never read these widgets. The user cannot move or close it.
#pragma once

#include <QPoint>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_inputs.h"
#include "foundation/text_table.h"
#include "records/excel_export.h"
#include "ui/controls/edit_box.h"
#include "ui/controls/report_list.h"
#include "ui/controls/services.h"
#include "ui/controls/transparent_label.h"
#include "ui/controls/window.h"

class QMenu;
class QAction;
class QPushButton;
class QRadioButton;

namespace zentrova {

class StatisticsWindow : public Window {
  Q_OBJECT
 public:
  // Control names of the counter labels, in the order they are copied.
  static const std::vector<std::string>& CounterLabelNames();
  // Where the window stands for a main window whose frame is `mainFrame`:
  // against its right edge, 84 pixels below its top.
  static QPoint DockPlace(const QRect& mainFrame);

  // `mainWindow` is the window it docks against (may be null); `results` the
  // result list whose numbers the numbers view shows.
  StatisticsWindow(std::filesystem::path programFolder, UiServices services,
                   std::shared_ptr<RunInputsStore> runInputs, std::shared_ptr<TextTable> results,
                   QWidget* mainWindow = nullptr);
  ~StatisticsWindow() override;

  // Moves the window to its place beside the main window. It docks itself at
  // creation; afterwards the main window places it on each of its moves.
  void DockBeside(const QRect& mainFrame);

  // Counter labels, by control name ("透明标签_统计未签收" ...); GBK.
  std::string LabelText(const std::string& name) const;
  void SetLabelText(const std::string& name, const std::string& gbk);
  // The rules box, both radio buttons and the delay box; off during a query run.
  void SetRuleControlsEnabled(bool enabled);

  // "超级列表框1": the numbers of the numbers view, one row each, for the Excel export.
  ReportList* NumbersList() const { return numbersList_; }
  // The "导出为Excel" entry of the numbers view's menu: enabled once the
  // window has the scratch database the export stages through.
  QAction* ExportExcelAction() const { return exportAction_; }
  void SetExportDatabase(std::shared_ptr<ExportScratchDatabase> database);
  QMenu* NumbersMenu() const { return menu_; }

  // Event handlers (UI thread).
  void KeywordRulesBox_TextChanged();
  void DelayHoursBox_TextChanged();
  void DelayHoursBox_LostFocus();
  void RuleScope_Changed();
  void CopyStatsButton_Clicked();
  void ShowNumbersButton_Clicked();
  void NumbersBox_RightMouseDown();
  void CopyAllMenu_Selected();
  void ExportExcelMenu_Selected();
  void CloseMenu_Selected();

 protected:
  void Created() override;
  bool CanBeClosed() override;

 private:
  void BuildLayout();
  void BuildMenu();
  void ConnectCommands();
  void ShowSettingsControls(bool show);

  std::filesystem::path folder_;
  UiServices services_;
  std::shared_ptr<ExportScratchDatabase> exportDatabase_;
  std::shared_ptr<RunInputsStore> runInputs_;
  std::shared_ptr<TextTable> results_;
  QPointer<QWidget> mainWindow_;
  // Set while the window loads a settings file that exists but could not be
  // read: the load must not replace that file with an empty text.
  bool keepRulesFile_ = false;
  bool keepDelayFile_ = false;

  std::vector<TransparentLabel*> counterLabels_;
  TransparentLabel* rulesCaption_ = nullptr;
  TransparentLabel* rulesWarning_ = nullptr;
  TransparentLabel* delayCaption_ = nullptr;
  QRadioButton* latestTraceRadio_ = nullptr;
  QRadioButton* wholeReplyRadio_ = nullptr;
  MultiLineEditBox* rulesBox_ = nullptr;
  EditBox* delayBox_ = nullptr;
  QPushButton* copyButton_ = nullptr;
  QPushButton* numbersButton_ = nullptr;
  MultiLineEditBox* numbersBox_ = nullptr;
  ReportList* numbersList_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* copyAllAction_ = nullptr;
  QAction* exportAction_ = nullptr;
  QAction* closeAction_ = nullptr;
};

}  // namespace zentrova
