// The problem-piece register window. At start it is a small prompt that asks
// whether the register is to be switched on ("组合框2" and "确定"); confirmed,
// it either becomes the register editor docked under the main window or hides
// itself, and in both cases opens the import and statistics windows. The
// register itself lives in a ProblemRegister; the box mirrors it. The switch
// text and the register text are published to the run inputs on every change,
// so query workers never read these widgets. The window cannot be closed.
#pragma once

#include <QPoint>
#include <QRect>
#include <memory>
#include <optional>
#include <string>

#include "engine/run_inputs.h"
#include "records/problem_register.h"
#include "ui/controls/edit_box.h"
#include "ui/controls/window.h"
#include "ui/program_context.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QPushButton;

namespace zentrova {

class TransparentLabel;

// The register window's controls, by their layout names.
struct RegisterWindowControls {
  QComboBox* switchBox = nullptr;             // "组合框2"
  QPushButton* confirmButton = nullptr;       // "按钮4"
  MultiLineEditBox* registerBox = nullptr;    // "编辑框1"
  TransparentLabel* underlay = nullptr;       // "透明标签1"
  QGroupBox* group = nullptr;                 // "分组框1"
  TransparentLabel* addCaption = nullptr;     // "透明标签2"
  MultiLineEditBox* addBox = nullptr;         // "编辑框2"
  TransparentLabel* reasonCaption = nullptr;  // "透明标签3"
  QComboBox* reasonBox = nullptr;             // "组合框1"
  QPushButton* addButton = nullptr;           // "按钮1"
  QFrame* divider = nullptr;                  // "外形框1"
  TransparentLabel* deleteCaption = nullptr;  // "透明标签4"
  MultiLineEditBox* deleteBox = nullptr;      // "编辑框3"
  QPushButton* deleteButton = nullptr;        // "按钮2"
  QPushButton* deleteAllButton = nullptr;     // "按钮3"
  QPushButton* importButton = nullptr;        // "按钮5"
  QPushButton* templateButton = nullptr;      // "按钮6"
};

class RegisterWindow : public Window {
  Q_OBJECT
 public:
  // Client sizes of the prompt and of the register editor.
  static constexpr QSize kPromptSize{218, 93};
  static constexpr QSize kEditorSize{1062, 193};
  // Directly under the main window whose outer rectangle is `mainFrame`.
  static QPoint DockPlace(const QRect& mainFrame);

  RegisterWindow(ProgramContext& program, std::shared_ptr<RunInputsStore> runInputs);
  ~RegisterWindow() override;

  const RegisterWindowControls& Controls() const { return ui_; }
  // Moves the window under the main window (creation and every move of the main window).
  void DockUnder(const QRect& mainFrame);

  // Event handlers (UI thread).
  void ConfirmButton_Clicked();
  void RegisterBox_TextChanged();
  void AddButton_Clicked();
  void DeleteButton_Clicked();
  void DeleteAllButton_Clicked();
  void AddBox_TextChanged();
  void DeleteBox_TextChanged();
  void ImportButton_Clicked();
  void TemplateButton_Clicked();

 protected:
  void Created() override;
  bool CanBeClosed() override;

 private:
  void BuildLayout();
  void ShowRegister();        // the box takes the register's text, without a save
  void ShowStatus(const RegisterOutcome& outcome);
  void SetMainStatus(const std::string& gbk);
  void ShowResultList();
  void PublishSwitch();
  std::string Today() const;

  ProgramContext& program_;
  std::shared_ptr<RunInputsStore> runInputs_;
  ProblemRegister register_;
  RegisterWindowControls ui_;
  bool showingRegister_ = false;  // the box is being written from the register
};

}  // namespace zentrova
