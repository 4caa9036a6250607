/*
 * Builds the register window's controls and keeps the register box and the ProblemRegister in step
 * in both directions. Hand edits of the box go into the register through RegisterBox_TextChanged.
 * The add, delete, delete-all and import commands change the register and then write it back with
 * ShowRegister. ShowRegister's showingRegister_ flag keeps that write from being taken for a hand
 * edit. Every register text change reaches the run inputs through the change listener set in the
 * constructor, and the switch's text reaches them through PublishSwitch. Created runs after the
 * layout exists: it docks the window, loads the register, fills the box and publishes the first
 * choice.
 */
#include "ui/register_window.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>

#include "engine/run_view.h"
#include "foundation/date_time.h"
#include "records/register_import.h"
#include "ui/controls/design_layout.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/transparent_label.h"
#include "ui/main_window.h"

namespace zentrova {

namespace {

constexpr int kGroupLeft = 685;           // the add and delete group
constexpr int kTemplateButtonLeft = 797;  // "模板", in the window
constexpr int kCaptionGap = 2;            // between a caption and a control beside it

// Labels without a size in the design take the size of their text.
TransparentLabel* Label(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* label = new TransparentLabel(parent);
  label->setObjectName(QString::fromUtf8(name));
  label->SetText(Gbk(text));
  // Flags 0 measure the text by its own line breaks; the label's width is that measured width plus
  // two pixels, the same margin the reason caption gets below.
  const QSize size = label->fontMetrics().size(0, label->text());
  label->setGeometry(left, top, size.width() + 2, size.height());
  return label;
}

// Collapses blank lines in a number box as they are typed, keeping the caret
// where the user was typing.
void CollapseBoxBlankLines(MultiLineEditBox* box) {
  const std::string text = box->Text();
  const std::string collapsed = CollapseBlankLines(text);
  // Unchanged text returns here. If SetText signals another change, the second call lands here and
  // the re-entry ends.
  if (collapsed == text) return;
  const int oldLength = box->document()->characterCount();
  const int caret = box->textCursor().position();
  box->SetText(collapsed);
  // characterCount counts one more than the last cursor position (the closing paragraph
  // separator), hence the clamp to count minus one. The caret moves back by every removed
  // character: a caret at 9 with 3 characters removed lands at 6.
  const int removed = oldLength - box->document()->characterCount();
  QTextCursor cursor = box->textCursor();
  cursor.setPosition(std::clamp(caret - removed, 0, box->document()->characterCount() - 1));
  box->setTextCursor(cursor);
}

}  // namespace

QPoint RegisterWindow::DockPlace(const QRect& mainFrame) {
  // QRect::bottom() is top + height - 1, so top + height is the first row below the frame. A frame
  // at top 100 with height 600 docks the window at y 700, level with the frame's left edge.
  return {mainFrame.left(), mainFrame.top() + mainFrame.height()};
}

RegisterWindow::RegisterWindow(ProgramContext& program, std::shared_ptr<RunInputsStore> runInputs)
    : program_(program), runInputs_(std::move(runInputs)), register_(program.programFolder) {
  setObjectName(QStringLiteral("RegisterWindow"));
  SetUserMovable(false);
  UseDesignFont();
  setWindowTitle(FromGbk(Gbk("是否开启疑难件登记窗口")));
  setFixedSize(kPromptSize);
  // It lives as long as the program, which ends with the main window.
  setAttribute(Qt::WA_QuitOnClose, false);
  BuildLayout();

  // Each register text change is forwarded; with no run inputs store it is only kept in the
  // register.
  register_.SetChangeListener([this](const std::string& text) {
    if (runInputs_) runInputs_->SetRegisterText(text);
  });

  // The choice is published on every change of the switch, whether or not 确定 is pressed.
  connect(ui_.switchBox, &QComboBox::currentTextChanged, this, &RegisterWindow::PublishSwitch);
  connect(ui_.confirmButton, &QPushButton::clicked, this, &RegisterWindow::ConfirmButton_Clicked);
  connect(ui_.registerBox, &MultiLineEditBox::Changed, this, &RegisterWindow::RegisterBox_TextChanged);
  connect(ui_.addButton, &QPushButton::clicked, this, &RegisterWindow::AddButton_Clicked);
  connect(ui_.deleteButton, &QPushButton::clicked, this, &RegisterWindow::DeleteButton_Clicked);
  connect(ui_.deleteAllButton, &QPushButton::clicked, this, &RegisterWindow::DeleteAllButton_Clicked);
  connect(ui_.addBox, &MultiLineEditBox::Changed, this, &RegisterWindow::AddBox_TextChanged);
  connect(ui_.deleteBox, &MultiLineEditBox::Changed, this, &RegisterWindow::DeleteBox_TextChanged);
  connect(ui_.importButton, &QPushButton::clicked, this, &RegisterWindow::ImportButton_Clicked);
  connect(ui_.templateButton, &QPushButton::clicked, this, &RegisterWindow::TemplateButton_Clicked);
}

RegisterWindow::~RegisterWindow() = default;

void RegisterWindow::BuildLayout() {
  ui_.switchBox = Place(new QComboBox(this), "组合框2", 32, 16, 152, 20);
  ui_.switchBox->addItem(FromGbk(std::string(kRegisterOnChoice)));
  ui_.switchBox->addItem(FromGbk(std::string(kRegisterOffChoice)));
  // Index 1 is the off choice, so the prompt starts with the register switched off.
  ui_.switchBox->setCurrentIndex(1);
  ui_.confirmButton = Button(this, "按钮4", "确定", 64, 48, 88, 32);

  // The label first: it lies under the register box.
  ui_.underlay = Place(new TransparentLabel(this), "透明标签1", 0, 8, 655, 180);
  ui_.underlay->hide();
  // The register box and the group stay hidden until the on choice is confirmed.
  ui_.registerBox = Place(new MultiLineEditBox(this), "编辑框1", 0, 8, 674, 180);
  ui_.registerBox->hide();

  // The two halves' captions stand 25 blanks apart in the group's title.
  ui_.group = Place(new QGroupBox(FromGbk(Gbk("添加区") + std::string(25, ' ') + Gbk("删除区")), this),
                    "分组框1", kGroupLeft, 3, 376, 185);
  ui_.group->hide();
  QGroupBox* group = ui_.group;
  ui_.addCaption = Label(group, "透明标签2", "请输入单号：", 9, 18);
  ui_.addBox = Place(new MultiLineEditBox(group), "编辑框2", 9, 47, 167, 71);
  ui_.reasonCaption = Label(group, "透明标签3", "请输入或选择备注：", 9, 122);
  // The template button stands right of this caption: a caption wider than
  // the room before it is drawn in a smaller face rather than covered.
  ui_.reasonCaption->FitTextInto(kTemplateButtonLeft - kCaptionGap - (kGroupLeft + 9) - 2);
  ui_.reasonCaption->resize(ui_.reasonCaption->TextWidth() + 2, ui_.reasonCaption->height());
  ui_.reasonBox = Place(new QComboBox(group), "组合框1", 9, 153, 120, 20);
  ui_.reasonBox->setEditable(true);
  // Its text box is one of ours, like every other text box (edit_box.h).
  ui_.reasonBox->setLineEdit(new EditBox(ui_.reasonBox));
  ui_.reasonBox->addItem(FromGbk(Gbk("发件公司要求退回")));
  // No entry is chosen and the edit text is cleared, so the remark starts blank although the list
  // offers one reason.
  ui_.reasonBox->setCurrentIndex(-1);
  ui_.reasonBox->setEditText(QString());
  ui_.addButton = Button(group, "按钮1", "添加", 137, 150, 40, 21);
  // A one-pixel vertical line between the add half, which ends at 176, and the delete half, which
  // starts at 193.
  ui_.divider = Place(new QFrame(group), "外形框1", 184, -2, 1, 182);
  ui_.divider->setFrameShape(QFrame::VLine);
  ui_.deleteCaption = Label(group, "透明标签4", "请输入单号：", 193, 18);
  ui_.deleteBox = Place(new MultiLineEditBox(group), "编辑框3", 193, 47, 172, 94);
  ui_.deleteButton = Button(group, "按钮2", "删除", 220, 151, 40, 21);
  ui_.deleteAllButton = Button(group, "按钮3", "删除全部", 281, 151, 63, 21);

  // Beyond the prompt's width: they appear when the window widens.
  ui_.importButton = Button(this, "按钮5", "导入", 834, 128, 32, 21);
  ui_.templateButton = Button(this, "按钮6", "模板", kTemplateButtonLeft, 128, 32, 21);
}

void RegisterWindow::Created() {
  // Without a main window the window keeps its own position.
  if (QWidget* main = program_.windows.main.Get()) DockUnder(main->frameGeometry());
  std::string error;
  if (!register_.Load(&error) && !register_.SavingEnabled()) {
    // Taking an unreadable register for an empty one would overwrite it.
    program_.services.messages->Show(this, Gbk("无法读取疑难件登记文件 yinan.txt，本次的登记不会保存！"),
                                     std::nullopt, MessageButtons::Ok, MessageIcon::Warning);
  }
  // The box takes the register as loaded, and the initial off choice is published so the run
  // inputs hold a choice before the user picks one.
  ShowRegister();
  PublishSwitch();
}

void RegisterWindow::DockUnder(const QRect& mainFrame) { KeepAt(DockPlace(mainFrame)); }


bool RegisterWindow::CanBeClosed() {
  // Every close request is refused after this message, in the prompt as well as in the editor.
  program_.services.messages->Show(this, Gbk("疑难件登记窗口一旦开启禁止关闭！"), std::nullopt, MessageButtons::Ok,
                                   MessageIcon::Information);
  return false;
}

void RegisterWindow::ShowRegister() {
  const std::string& text = register_.Text();
  // Set for the write below so RegisterBox_TextChanged ignores the box's own change signals.
  showingRegister_ = true;
  const std::string shown = ui_.registerBox->Text();
  // The append path needs a non-empty box whose text is a strict prefix of the register: shown
  // "A\n" and register "A\nB\n" append "B\n". A deleted entry or an empty box falls to the full
  // replace, and equal texts leave the box untouched.
  if (!shown.empty() && text.size() > shown.size() && text.compare(0, shown.size(), shown) == 0) {
    // Added entries are appended, so the box scrolls to them as they come.
    ui_.registerBox->AppendText(std::string_view(text).substr(shown.size()));
  } else if (text != shown) {
    ui_.registerBox->SetText(text);
  }
  showingRegister_ = false;
}

void RegisterWindow::PublishSwitch() {
  // The combo's text is converted to GBK, the form that kRegisterOnChoice and kRegisterOffChoice
  // are compared in.
  if (runInputs_) runInputs_->SetRegisterChoice(ToGbk(ui_.switchBox->currentText()));
}

void RegisterWindow::SetMainStatus(const std::string& gbk) {
  // Does nothing when no main window exists or when it is not a MainWindow.
  if (auto* main = program_.windows.main.As<MainWindow>()) main->Controls().statusBar->SetPartText(kMessagePart, gbk);
}

void RegisterWindow::ShowStatus(const RegisterOutcome& outcome) {
  // All messages go to the same part in turn, so the last one is what stays shown.
  for (const std::string& message : outcome.messages) SetMainStatus(message);
}

void RegisterWindow::ShowResultList() {
  if (auto* main = program_.windows.main.As<MainWindow>()) {
    main->Controls().resultList->setVisible(true);
    main->Controls().unfoldButton->setVisible(true);
  }
}

// Uses the program's clock service rather than the system time, formatted as an ISO date.
std::string RegisterWindow::Today() const { return FormatDateIso(program_.services.clock->Now()); }

void RegisterWindow::ConfirmButton_Clicked() {
  // The switch text is compared in GBK with the on choice; any other text takes the off branch.
  const bool on = ToGbk(ui_.switchBox->currentText()) == kRegisterOnChoice;
  if (on) {
    ui_.registerBox->show();
    ui_.group->show();
    ui_.switchBox->hide();
    ui_.confirmButton->hide();
    setWindowTitle(FromGbk(Gbk("疑难件登记窗口")));
    ui_.underlay->show();
    // Shown then lowered so it lies beneath the register box in stacking order.
    ui_.underlay->lower();
    // The window widens at the prompt's height before the import and statistics windows load, and
    // takes the editor's height only after them.
    setFixedSize(kEditorSize.width(), height());
    ShowResultList();
    program_.windows.import.Load();
    program_.windows.statistics.Load();
    setFixedSize(kEditorSize);
  } else {
    // The window is hidden rather than closed. In both branches the switch and 确定 disappear, so
    // the choice is made once.
    hide();
    ui_.switchBox->hide();
    ui_.confirmButton->hide();
    ShowResultList();
    program_.windows.import.Load();
    program_.windows.statistics.Load();
  }
}

void RegisterWindow::RegisterBox_TextChanged() {
  // Writes from ShowRegister are skipped; otherwise the register would be set from its own text.
  if (showingRegister_) return;
  // A hand edit: the register takes the box's text as it stands.
  register_.SetText(ui_.registerBox->Text());
}

void RegisterWindow::AddButton_Clicked() {
  // The reason is sent in GBK with today's date; the add box keeps its text afterwards.
  const RegisterOutcome outcome =
      register_.Add(ui_.addBox->Text(), ToGbk(ui_.reasonBox->currentText()), Today());
  ShowRegister();
  ShowStatus(outcome);
}

void RegisterWindow::DeleteButton_Clicked() {
  const RegisterOutcome outcome = register_.Delete(ui_.deleteBox->Text());
  ShowRegister();
  ShowStatus(outcome);
}

void RegisterWindow::DeleteAllButton_Clicked() {
  // Nothing is shown in the status bar for a delete-all, as it yields no outcome.
  register_.DeleteAll();
  ShowRegister();
}

void RegisterWindow::AddBox_TextChanged() { CollapseBoxBlankLines(ui_.addBox); }

void RegisterWindow::DeleteBox_TextChanged() { CollapseBoxBlankLines(ui_.deleteBox); }

void RegisterWindow::ImportButton_Clicked() {
  FileDialogRequest request;
  // The filter takes the description|pattern form.
  request.filter = Gbk("excel文件|*.xls");
  request.defaultSuffix = "xls";
  const std::optional<std::filesystem::path> path =
      program_.services.fileDialogs->AskOpenFile(this, request);
  if (!path) return;
  const RegisterSheetRows rows = ReadRegisterSheet(*path);
  // A sheet that cannot be read is reported in an error box and adds nothing.
  if (!rows.ok()) {
    program_.services.messages->Show(this, RegisterImportErrorMessage(rows.error), std::nullopt,
                                     MessageButtons::Ok, MessageIcon::Error);
    return;
  }
  const RegisterOutcome outcome = register_.AddEntries(rows.entries, Today());
  ShowRegister();
  ShowStatus(outcome);
}

void RegisterWindow::TemplateButton_Clicked() {
  // The template is written into the program folder, and its status text goes to the main window's
  // status bar.
  SetMainStatus(WriteRegisterTemplate(program_.programFolder).status);
}

}  // namespace zentrova
