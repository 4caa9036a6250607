// The courier choice of a window: the initials box that narrows the company
// list, the two lists, and the hidden boxes holding the chosen code and name.
// One picker per window (main window, both subscription windows); each works on
// its own controls only. The controls are the window's own (it lays them out);
// the picker wires their events to the handlers below.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "ui/controls/edit_box.h"
#include "ui/controls/report_list.h"
#include "ui/controls/services.h"
#include "ui/controls/status_bar.h"

namespace zentrova {

struct CompanyPickerControls {
  EditBox* initialsBox = nullptr;         // "编辑框2"
  ReportList* companyList = nullptr;      // "超级列表框_快递公司列表"
  ReportList* searchList = nullptr;       // "超级列表框_快递公司列表搜索显示"
  EditBox* codeBox = nullptr;             // "编辑框_快递公司代码" (hidden)
  EditBox* nameBox = nullptr;             // "编辑框_快递公司名" (hidden)
  EditBox* hasChineseBox = nullptr;       // "编辑框_是否有中文" (hidden)
  PartStatusBar* statusBar = nullptr;     // "状态条1"
};

class CompanyPicker : public QObject {
  Q_OBJECT
 public:
  // Called after every choice with the code and name just stored (GBK).
  using ChosenCallback = std::function<void(const std::string& code, const std::string& name)>;

  CompanyPicker(QWidget* window, CompanyPickerControls controls, std::shared_ptr<MessageBoxService> messages,
                QObject* parent = nullptr);

  // Gives both lists their columns: the hidden code "快递公司代码" (width 0)
  // and the name "请选择快递公司" (width 140). The search list lies over the
  // company list with its place and size and is hidden until a search.
  static void SetUpLists(ReportList* companyList, ReportList* searchList);
  // Makes both lists in `parent`, the company list at its design place, and
  // sets them up as above.
  struct Lists {
    ReportList* companyList;
    ReportList* searchList;
  };
  static Lists PlaceLists(QWidget* parent, int left, int top, int width, int height);

  void SetChosenCallback(ChosenCallback callback) { chosen_ = std::move(callback); }

  std::string CourierCode() const;
  std::string CourierName() const;

  // Event handlers (UI thread).
  void InitialsBox_TextChanged();
  void CompanyList_Clicked();
  void CompanySearchList_Clicked();

 private:
  void Choose(ReportList* list);

  QPointer<QWidget> window_;
  CompanyPickerControls c_;
  std::shared_ptr<MessageBoxService> messages_;
  ChosenCallback chosen_;
};

}  // namespace zentrova
