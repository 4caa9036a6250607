/*
 * Builds and runs the fixed-size side window whose five counter labels, keyword rules, rule scope
 * and delay threshold sit at design coordinates, plus a numbers view that starts out of sight.
 * Construction places the controls, then builds the popup menu, then connects the handlers.
 * Created() then docks the window and loads the two settings files into their boxes. Each edit is
 * pushed to runInputs_ and written back to its file, unless a keep flag is raised. The numbers
 * view is shown by moving the number box over the window and hidden by moving it away again.
 */
#include "ui/statistics_window.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "engine/statistics_settings.h"
#include "ui/controls/design_layout.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/excel_export_commands.h"

namespace zentrova {

namespace {

constexpr int kWidth = 182;
constexpr int kHeight = 400;
constexpr int kDockOffsetTop = 84;
constexpr int kWarningMargin = 4;

struct CounterLabel {
  const char* name;   // control name (UTF-8 source text)
  const char* title;  // title before the colon
  int top;
};
constexpr CounterLabel kCounters[] = {
    {"透明标签_统计未签收", "未签收", 9},
    {"透明标签_统计已签收", "已签收", 34},
    {"透明标签_统计查询失败", "查询失败", 58},
    {"透明标签_统计登记疑难件", "登记疑难件", 82},
    {"透明标签_统计本次查询总计", "本次查询总计", 106},
};

}  // namespace

// Built once, on first call, in kCounters order: the GBK form of each control name. The lookups
// below rely on this order matching counterLabels_ index for index.
const std::vector<std::string>& StatisticsWindow::CounterLabelNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& c : kCounters) v.push_back(Gbk(c.name));
    return v;
  }();
  return names;
}

QPoint StatisticsWindow::DockPlace(const QRect& mainFrame) {
  // For example, a frame with left 100, width 800 and top 50 gives (900, 134).
  return {mainFrame.left() + mainFrame.width(), mainFrame.top() + kDockOffsetTop};
}

StatisticsWindow::StatisticsWindow(std::filesystem::path programFolder, UiServices services,
                                   std::shared_ptr<RunInputsStore> runInputs, std::shared_ptr<TextTable> results,
                                   QWidget* mainWindow)
    : folder_(std::move(programFolder)),
      services_(std::move(services)),
      runInputs_(std::move(runInputs)),
      results_(std::move(results)),
      mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("StatisticsWindow"));
  SetUserMovable(false);
  // A caption without text and without buttons: the window is neither
  // minimised, maximised nor closed on its own.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QString());
  setFixedSize(kWidth, kHeight);
  UseDesignFont();
  // It lives as long as the program, which ends with the main window.
  setAttribute(Qt::WA_QuitOnClose, false);

  // BuildLayout must come first, since BuildMenu and ConnectCommands use the controls it creates.
  BuildLayout();
  BuildMenu();
  ConnectCommands();
}

void StatisticsWindow::BuildLayout() {
  for (const auto& c : kCounters) {
    // Labels are pushed in kCounters order, so counterLabels_[i] belongs to
    // CounterLabelNames()[i].
    auto* label = Place(new TransparentLabel(this), c.name, 8, c.top, 160, 20);
    label->SetText(CounterLabelText(Gbk(c.title), "0"));
    counterLabels_.push_back(label);
  }
  rulesCaption_ = Label(this, "透明biaoqian", "请您设置关键字判断运单状态：\r\n（格式:\"条件\"----\"显示内容\"）", 8, 137,
                        176, 42);

  latestTraceRadio_ = Place(new QRadioButton(QString::fromUtf8("判断最后一条物流信息"), this), "单选框1", 8, 187, 144, 16);
  wholeReplyRadio_ = Place(new QRadioButton(QString::fromUtf8("判断全部物流信息"), this), "单选框2", 8, 212, 152, 16);
  // This runs before ConnectCommands, so it raises no toggled signal; Created() publishes the
  // scope itself instead.
  latestTraceRadio_->setChecked(true);

  rulesBox_ = Place(new MultiLineEditBox(this), "编辑框1", 8, 232, 168, 56);

  // The warning is as wide as the window: it keeps a margin on either side,
  // in a smaller face where the text needs it.
  rulesWarning_ = Label(this, "透明biaoqian1", "切记:该框内不能有多余空行,空格", kWarningMargin, 296,
                        kWidth - 2 * kWarningMargin, 24);
  // The label is 174 pixels wide, which is 182 less 4 on each side.
  rulesWarning_->FitTextInto(rulesWarning_->width());
  delayCaption_ = Label(this, "透明biaoqian2", "超出X小时没更新：", 4, 319, 103, 12);

  delayBox_ = Place(new EditBox(this), "编辑框_延误", 119, 318, 55, 16);
  delayBox_->setText(QStringLiteral("24"));

  copyButton_ = Button(this, "按钮1", "复制以上信息", 8, 340, 166, 24);
  numbersButton_ = Button(this, "按钮2", "筛选只看XXX单号", 8, 369, 166, 24);

  // At x 264 the box starts beyond the 182-pixel window, so it stays out of view until
  // ShowNumbersButton_Clicked moves it.
  numbersBox_ = Place(new MultiLineEditBox(this), "编辑框_单号", 264, 8, 182, 393);
  numbersBox_->setPlainText(QStringLiteral("*"));
  // The box's own menu would hide the window's menu.
  numbersBox_->setContextMenuPolicy(Qt::NoContextMenu);

  // At x 656 this list also lies outside the window: it only holds the number rows for the Excel
  // export.
  numbersList_ = Place(new ReportList(std::make_shared<TextTable>(std::vector<std::string>{Gbk("快递单号")}), this),
                       "超级列表框1", 656, 32, 200, 184);
  numbersList_->SetColumns({Gbk("快递单号")}, {120});
}

void StatisticsWindow::BuildMenu() {
  menu_ = BuildPopupMenu(this, "菜单",
                         {{"复制全部", [this] { CopyAllMenu_Selected(); }},
                          {"导出为Excel", [this] { ExportExcelMenu_Selected(); }},
                          {"关闭", [this] { CloseMenu_Selected(); }}});
  copyAllAction_ = MenuEntry(menu_, "复制全部");
  exportAction_ = MenuEntry(menu_, "导出为Excel");
  // Stays disabled until SetExportDatabase is given a non-null database.
  exportAction_->setEnabled(false);
  closeAction_ = MenuEntry(menu_, "关闭");
}

void StatisticsWindow::ConnectCommands() {
  connect(rulesBox_, &MultiLineEditBox::Changed, this, &StatisticsWindow::KeywordRulesBox_TextChanged);
  connect(delayBox_, &EditBox::Changed, this, &StatisticsWindow::DelayHoursBox_TextChanged);
  connect(delayBox_, &EditBox::FocusLost, this, &StatisticsWindow::DelayHoursBox_LostFocus);
  connect(latestTraceRadio_, &QRadioButton::toggled, this, &StatisticsWindow::RuleScope_Changed);
  connect(copyButton_, &QPushButton::clicked, this, &StatisticsWindow::CopyStatsButton_Clicked);
  connect(numbersButton_, &QPushButton::clicked, this, &StatisticsWindow::ShowNumbersButton_Clicked);
  connect(numbersBox_, &MultiLineEditBox::RightMouseDown, this, &StatisticsWindow::NumbersBox_RightMouseDown);
}

StatisticsWindow::~StatisticsWindow() = default;

void StatisticsWindow::Created() {
  if (mainWindow_) DockBeside(mainWindow_->frameGeometry());

  // The flag is raised only around SetText, so a change handler it reaches does not overwrite a
  // file that exists but could not be read. Such a handler still publishes the text to runInputs_.
  const SettingText rules = ReadSettingFile(folder_, kKeywordRulesSettingFile);
  keepRulesFile_ = rules.unreadable;
  rulesBox_->SetText(rules.text);
  keepRulesFile_ = false;

  const SettingText delay = ReadSettingFile(folder_, kDelayHoursSettingFile);
  keepDelayFile_ = delay.unreadable;
  delayBox_->SetText(delay.text);
  // An empty delay text is replaced by kDefaultDelayHours. Because this happens before the flag is
  // lowered, an unreadable file still keeps its contents.
  if (delay.text.empty()) delayBox_->SetText(kDefaultDelayHours);
  keepDelayFile_ = false;

  // Publishes the initial scope, because the setChecked in BuildLayout happened while nothing was
  // connected.
  RuleScope_Changed();
}

void StatisticsWindow::DockBeside(const QRect& mainFrame) { KeepAt(DockPlace(mainFrame)); }


std::string StatisticsWindow::LabelText(const std::string& name) const {
  const auto& names = CounterLabelNames();
  // The search is linear over the five names and compares GBK text. An unknown name returns an
  // empty string.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return counterLabels_[i]->Text();
  }
  return {};
}

void StatisticsWindow::SetLabelText(const std::string& name, const std::string& gbk) {
  const auto& names = CounterLabelNames();
  // An unknown name changes nothing. The loop does not stop at the first match.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) counterLabels_[i]->SetText(gbk);
  }
}

void StatisticsWindow::SetRuleControlsEnabled(bool enabled) {
  rulesBox_->setEnabled(enabled);
  latestTraceRadio_->setEnabled(enabled);
  wholeReplyRadio_->setEnabled(enabled);
  delayBox_->setEnabled(enabled);
}

void StatisticsWindow::KeywordRulesBox_TextChanged() {
  const std::string rules = rulesBox_->Text();
  if (runInputs_) runInputs_->SetRemarkRules(rules);
  // A failed write is not reported; the next change tries again.
  if (!keepRulesFile_) WriteSettingFile(folder_, kKeywordRulesSettingFile, rules);
}

void StatisticsWindow::DelayHoursBox_TextChanged() {
  const std::string hours = delayBox_->Text();
  if (runInputs_) runInputs_->SetDelayHours(hours);
  if (!keepDelayFile_) WriteSettingFile(folder_, kDelayHoursSettingFile, hours);
}

void StatisticsWindow::DelayHoursBox_LostFocus() {
  const std::string typed = delayBox_->Text();
  const std::string kept = CorrectedDelayHours(typed);
  // Only a text that differs is put back, so a value CorrectedDelayHours already accepts causes no
  // extra change.
  if (kept != typed) delayBox_->SetText(kept);
}

void StatisticsWindow::RuleScope_Changed() {
  if (runInputs_) {
    runInputs_->SetRuleScope(latestTraceRadio_->isChecked() ? RuleScope::kLatestTrace : RuleScope::kWholeReply);
  }
}

void StatisticsWindow::CopyStatsButton_Clicked() {
  std::vector<std::string> lines;
  // Copies the lines in counter order, from "未签收" down to "本次查询总计".
  for (const TransparentLabel* label : counterLabels_) lines.push_back(label->Text());
  services_.clipboard->SetText(JoinStatisticsLines(lines));
}

void StatisticsWindow::ShowSettingsControls(bool show) {
  rulesBox_->setVisible(show);
  rulesCaption_->setVisible(show);
  rulesWarning_->setVisible(show);
  delayCaption_->setVisible(show);
  delayBox_->setVisible(show);
}

void StatisticsWindow::ShowNumbersButton_Clicked() {
  // At (0, 0) the 182 x 393 box covers almost the whole 182 x 400 window, and raise() puts it
  // above the controls it overlaps.
  numbersBox_->move(0, 0);
  numbersBox_->raise();
  numbersBox_->SetText("");
  // The box and the list are cleared first, so an earlier view's numbers never mix with the new
  // ones. A null results_ leaves both empty.
  numbersList_->Table().Clear();
  ShowSettingsControls(false);
  const std::string numbers = results_ ? CollectResultNumbers(*results_) : std::string();
  numbersBox_->SetText(numbers);
  std::vector<TextTable::Row> rows;
  // Each number becomes a one-column row matching the single "快递单号" column.
  for (std::string& number : NumberListRows(numbers)) rows.push_back({std::move(number)});
  numbersList_->Table().AppendRows(std::move(rows));
  numbersList_->Model().RefreshNow();
}

void StatisticsWindow::NumbersBox_RightMouseDown() {
  // The menu opens 3 pixels right of and below the pointer.
  menu_->popup(QCursor::pos() + QPoint(3, 3));
}

void StatisticsWindow::CopyAllMenu_Selected() {
  services_.clipboard->SetText(numbersBox_->Text());
  services_.messages->Show(this, Gbk("所有单号已为您复制！"));
}

void StatisticsWindow::CloseMenu_Selected() {
  // Moves the box back outside the window and empties it and the list, which undoes
  // ShowNumbersButton_Clicked.
  numbersBox_->move(300, 300);
  numbersBox_->SetText("");
  numbersList_->Table().Clear();
  numbersList_->Model().RefreshNow();
  ShowSettingsControls(true);
}

void StatisticsWindow::SetExportDatabase(std::shared_ptr<ExportScratchDatabase> database) {
  exportDatabase_ = std::move(database);
  exportAction_->setEnabled(exportDatabase_ != nullptr);
}

void StatisticsWindow::ExportExcelMenu_Selected() {
  // Does nothing without a database or when the user declines. The export reads the hidden list's
  // table, filled by the last numbers view.
  if (!exportDatabase_ || !AskExportConfirmation(this, services_, Gbk("温馨提示："))) return;
  ExportListViewToExcel(this, {folder_, services_, exportDatabase_}, *numbersList_->SharedTable(), kNumberExportSheet,
                        NumberExportSuffix());
}

bool StatisticsWindow::CanBeClosed() {
  // Always refuses to close, telling the user why.
  services_.messages->Show(this, Gbk("此窗口禁止关闭"));
  return false;
}

}  // namespace zentrova
