// The Excel-import window docked beside the main window: "导入查询" and
// "导入不查询" import the first sheet of a workbook into the result list (the
// first then re-queries it), the label "模板" writes the empty template
// workbook. The import runs in the background with both buttons off, so
// the window never freezes; its messages and questions come to the UI thread
// one at a time, in order.
#pragma once

#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

#include "records/excel_import.h"
#include "ui/controls/window.h"
#include "ui/program_context.h"

class QLabel;
class QPushButton;

namespace zentrova {

class ImportWindow : public Window {
  Q_OBJECT
 public:
  static constexpr QSize kSize{187, 78};
  // Against the right edge of the main window whose outer rectangle is `mainFrame`.
  static QPoint DockPlace(const QRect& mainFrame);

  explicit ImportWindow(ProgramContext& program);
  ~ImportWindow() override;

  void DockBeside(const QRect& mainFrame);
  QPushButton* ImportAndQueryButton() const { return importAndQuery_; }  // "按钮_导入查询"
  QPushButton* ImportOnlyButton() const { return importOnly_; }          // "按钮_导入不查询"
  QLabel* TemplateLabel() const { return templateLabel_; }              // "标签1"

  // Event handlers (UI thread).
  void ImportAndQueryButton_Clicked();
  void ImportOnlyButton_Clicked();
  void TemplateLabel_LeftMouseDown();

  // True from the file choice until the import has finished.
  bool Importing() const { return importing_; }
  // The import's working state, as the last import left it.
  const ExcelImportState& State() const { return state_; }
  // Whether the 100 ms pauses at the end of the copy step are taken (tests turn them off).
  void SetPausesTaken(bool taken) { pausesTaken_ = taken; }

 protected:
  void Created() override;
  bool CanBeClosed() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StartImport(ImportRoad road);
  void Finish(ExcelImportState state);

  ProgramContext& program_;
  QPushButton* importAndQuery_ = nullptr;
  QPushButton* importOnly_ = nullptr;
  QLabel* templateLabel_ = nullptr;
  ExcelImportState state_;
  bool importing_ = false;
  bool pausesTaken_ = true;
};

}  // namespace zentrova
