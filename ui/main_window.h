// The main window: the operation panel over the left of the result list, the
// result list, the status bar, the tray icon and the window's timers. Every
// control carries its layout name as objectName. The window's commands are
// member handlers connected in ConnectCommands().
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/text_table.h"
#include "ui/company_picker.h"
#include "ui/controls/edit_box.h"
#include "ui/controls/input_pause.h"
#include "ui/controls/period_timer.h"
#include "ui/controls/report_list.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/transparent_label.h"
#include "ui/controls/window.h"
#include "ui/list_commands.h"
#include "ui/list_records_commands.h"
#include "ui/program_context.h"

class QGroupBox;
class QLabel;
class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;

namespace zentrova {

class ListRecordsCommands;
class RunController;
class TrayCommands;

// The main window's controls, by their layout names.
struct MainWindowControls {
  QGroupBox* operationPanel = nullptr;            // "分组框1"
  QPushButton* multiThreadSubscribeButton = nullptr;  // "按钮3"
  QPushButton* batchSubscribeButton = nullptr;    // "按钮7"
  QLabel* panelPicture = nullptr;                 // "图片框2"
  TransparentLabel* threadCountLabel = nullptr;             // "透明标签4"
  EditBox* threadCountBox = nullptr;              // "编辑框_线程数"
  TransparentLabel* initialsLabel = nullptr;                // "透明标签1"
  EditBox* initialsBox = nullptr;                 // "编辑框2"
  TransparentLabel* numberLabel = nullptr;                  // "透明标签2"
  QPushButton* queryButton = nullptr;             // "按钮4"
  QLabel* queryStrip = nullptr;                   // "图片框1"
  ReportList* companyList = nullptr;              // "超级列表框_快递公司列表"
  ReportList* companySearchList = nullptr;        // "超级列表框_快递公司列表搜索显示"
  MultiLineEditBox* numberBox = nullptr;          // "编辑框4"
  QPushButton* foldButton = nullptr;              // "按钮2" ("<")
  QPushButton* unfoldButton = nullptr;            // "按钮1" (">")
  ReportList* resultList = nullptr;               // "超级列表框2"
  QProgressBar* queryProgress = nullptr;          // "进度条_查询进度"
  PartStatusBar* statusBar = nullptr;             // "状态条1"
  PeriodTimer* panelHoverTimer = nullptr;         // "时钟3"
  PeriodTimer* elapsedTimer = nullptr;            // "时钟6"
  EditBox* courierCodeBox = nullptr;              // "编辑框_快递公司代码" (hidden)
  EditBox* courierNameBox = nullptr;              // "编辑框_快递公司名" (hidden)
  EditBox* hasChineseBox = nullptr;               // "编辑框_是否有中文" (hidden)
  EditBox* runNumbersBox = nullptr;               // "编辑框1" (hidden)
  EditBox* detailBox = nullptr;                   // "编辑框5" (hidden)
  QMenu* resultMenu = nullptr;                    // "菜单2", popup of the result list
  QMenu* numberMenu = nullptr;                    // "菜单3", popup of the number box
  QSystemTrayIcon* trayIcon = nullptr;
};

class MainWindow : public Window, public ListWindowCommands {
  Q_OBJECT
 public:
  explicit MainWindow(ProgramContext& program);
  ~MainWindow() override;

  const MainWindowControls& Controls() const { return ui_; }
  // The rows of the result list and of the two company lists, shared with
  // workers, filters and exports.
  const std::shared_ptr<TextTable>& ResultTable() const { return ui_.resultList->SharedTable(); }
  const std::shared_ptr<TextTable>& CompanyTable() const { return ui_.companyList->SharedTable(); }
  // The courier choice of this window (initials search, both company lists).
  CompanyPicker& Companies() const { return *companyPicker_; }
  // The query run over the result list and its commands.
  RunController& QueryRuns() const { return *queryRuns_; }
  // The tray icon's events and menu; nullptr before the window's creation.
  TrayCommands* Tray() const { return tray_; }
  // The result list's filters and text and HTML exports.
  ListRecordsCommands& ResultRecords() const { return *resultRecords_; }
  ListRecordsCommands& ListRecords() const override { return *resultRecords_; }
  RunController& ListRuns() const override { return *queryRuns_; }

  // The file that keeps the text of the thread-count box.
  static constexpr const char* kThreadCountFile = "settingxcs1.cfg";
  // Status-bar part 3 when the courier list could not be fetched at creation
  // (a UTF-8 literal).
  static constexpr const char* kCourierListFailedText =
      "未能获取快递公司列表，请检查网络和 relay.cfg 的设置后重新打开程序！";

  // The detail lookup of one number (code, number, company name, all GBK):
  // the detail text, or nothing for the relay's error answers. It runs in the
  // background; the default asks the relay named in relay.cfg.
  using DetailLookup =
      std::function<std::optional<std::string>(const std::string& code, const std::string& number,
                                               const std::string& companyName)>;
  void SetDetailLookup(DetailLookup lookup) { detailLookup_ = std::move(lookup); }
  // Whether a minimised window may hide: only where a tray icon can bring it
  // back. The creation asks the tray icon; unset, a minimised window stays minimised.
  void SetTrayCanRestore(std::function<bool()> check) { trayCanRestore_ = std::move(check); }
  // The widget under the mouse, for the panel-hover timer (tests inject one).
  void SetWidgetUnderMouse(std::function<QWidget*()> find) { widgetUnderMouse_ = std::move(find); }

  // Commands and timers (main_window_commands.cpp); UI thread only.
  void PanelHoverTimer_Tick();
  void BatchSubscribeButton_Clicked();
  void MultiThreadSubscribeButton_Clicked();
  void NumberBox_RightMouseDown();
  void RangeInputMenu_Selected() override;
  void ResultList_RightClick();
  void ResultList_DoubleClicked();
  void CopyNumberMenu_Selected() override;
  void CopyRowMenu_Selected() override;
  void CopyAllMenu_Selected() override;
  void PasteMenu_Selected() override;
  void ClearNumbersMenu_Selected() override;
  void DeleteRowMenu_Selected() override;
  void DeleteSelectedMenu_Selected() override;
  void RemarkMenu_Selected();
  void ThreadCountBox_LostFocus();
  // Starts the selected row's detail lookup and returns at once; the detail
  // shows when the reply is in.
  void ShowTrackingDetails();
  bool DetailLookupGoing() const { return detailLookupPause_ != nullptr; }
  // The result list's library and history commands (main_window_records.cpp).
  void SaveToLibraryMenu_Selected();
  void ImportLibraryMenu_Selected();
  void DeleteLibraryMenu_Selected();
  void SaveHistoryMenu_Selected();
  void DeleteHistoryMenu_Selected();
  // The Excel exports of the result list (main_window_excel.cpp).
  void ExportExcel1Menu_Selected();
  void ExportExcel2Menu_Selected();
  // A menu entry by its text (a UTF-8 literal); a missing one stops the program.
  static QAction* MenuEntry(QMenu* menu, const char* utf8Text);

 protected:
  void Created() override;  // the set-up at creation, in the order the program relies on
  bool CanBeClosed() override;
  void PositionChanged() override;
  // The window may be made larger than its design size: the result list and
  // the status bar grow with it, the progress bar keeps to the right edge and
  // the docked windows follow the new edges.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenus();
  void ConnectCommands();
  void ConnectCommandHandlers();  // main_window_commands.cpp
  void ConnectRecordsCommands();  // main_window_records.cpp
  std::unique_ptr<RunController> MakeQueryRuns();  // main_window_query_run.cpp

  void ThreadCountBox_TextChanged();
  ListCommandTarget ResultListTarget() const;
  std::string SelectedNumber() const;
  // The detail lookup's follow-on (UI thread): shows and copies what it found.
  void ShowFoundDetails(const std::string& number, const std::optional<std::string>& text);

  DetailLookup detailLookup_;
  std::function<bool()> trayCanRestore_;
  std::function<QWidget*()> widgetUnderMouse_;
  // In force while a detail lookup is out: the program takes no input meanwhile.
  std::unique_ptr<InputPause> detailLookupPause_;

  ProgramContext& program_;
  MainWindowControls ui_;
  CompanyPicker* companyPicker_ = nullptr;
  TrayCommands* tray_ = nullptr;
  std::unique_ptr<RunController> queryRuns_;  // ends its run before the controls go
  std::unique_ptr<ListRecordsCommands> resultRecords_;
};

}  // namespace zentrova
