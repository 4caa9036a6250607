/*
 * Connects a window's initials box and two company lists, so that typing narrows the companies and
 * a click stores the chosen courier. The choice fills the hidden code and name boxes, calls the
 * chosen callback, and reports the choice in a message box and the status bar. The search list
 * lies over the company list. It is filled from the company list's rows and shown only while the
 * initials box holds text with no double-byte character.
 */
#include "ui/company_picker.h"

#include "engine/company_search.h"
#include "engine/run_view.h"
#include "ui/controls/gbk_text.h"

namespace zentrova {

CompanyPicker::CompanyPicker(QWidget* window, CompanyPickerControls controls,
                             std::shared_ptr<MessageBoxService> messages, QObject* parent)
    : QObject(parent), window_(window), c_(controls), messages_(std::move(messages)) {
  connect(c_.initialsBox, &EditBox::Changed, this, &CompanyPicker::InitialsBox_TextChanged);
  connect(c_.companyList, &ReportList::Clicked, this, &CompanyPicker::CompanyList_Clicked);
  connect(c_.searchList, &ReportList::Clicked, this, &CompanyPicker::CompanySearchList_Clicked);
}

void CompanyPicker::SetUpLists(ReportList* companyList, ReportList* searchList) {
  const std::vector<std::string> titles{Gbk("快递公司代码"), Gbk("请选择快递公司")};
  // Width 0 keeps the code column out of sight, while its cells still give Choose the code.
  const std::vector<int> widths{0, 140};
  companyList->SetColumns(titles, widths);
  searchList->SetColumns(titles, widths);
  // Copying the company list's geometry makes the search list cover it exactly; raise keeps it on
  // top when shown.
  searchList->setGeometry(companyList->geometry());
  searchList->raise();
  searchList->hide();
}

CompanyPicker::Lists CompanyPicker::PlaceLists(QWidget* parent, int left, int top, int width, int height) {
  Lists lists{new ReportList(std::make_shared<TextTable>(), parent),
              new ReportList(std::make_shared<TextTable>(), parent)};
  lists.companyList->setObjectName(QString::fromUtf8("超级列表框_快递公司列表"));
  lists.companyList->setGeometry(left, top, width, height);
  lists.searchList->setObjectName(QString::fromUtf8("超级列表框_快递公司列表搜索显示"));
  // Must come after the company list's setGeometry, since SetUpLists copies that geometry to the
  // search list.
  SetUpLists(lists.companyList, lists.searchList);
  return lists;
}

std::string CompanyPicker::CourierCode() const { return c_.codeBox->Text(); }
std::string CompanyPicker::CourierName() const { return c_.nameBox->Text(); }

void CompanyPicker::InitialsBox_TextChanged() {
  const std::string typed = c_.initialsBox->Text();
  c_.hasChineseBox->SetText(HasDoubleByteCharacter(typed) ? Gbk("有") : Gbk("没有"));
  // The decision is read back from the hidden box just written, so that box holds the latest
  // verdict.
  if (c_.hasChineseBox->Text() == Gbk("有")) {
    // Chinese cannot be searched for; emptying the box runs this handler
    // again, which hides the search list.
    c_.initialsBox->SetText("");
    return;
  }
  if (typed.empty()) {
    c_.searchList->hide();
    return;
  }
  c_.searchList->show();
  // Each change searches all rows of the company list, not the previous results.
  c_.searchList->Table().ReplaceAll(SearchCompaniesByInitials(c_.companyList->Table().Rows(), typed));
  c_.searchList->Model().RefreshNow();
}

void CompanyPicker::CompanyList_Clicked() { Choose(c_.companyList); }
void CompanyPicker::CompanySearchList_Clicked() { Choose(c_.searchList); }

void CompanyPicker::Choose(ReportList* list) {
  const int row = list->FirstSelectedRow();
  const std::string code = list->CellText(row, static_cast<int>(kCompanyCodeColumn));
  const std::string name = list->CellText(row, static_cast<int>(kCompanyNameColumn));
  // An empty name cell stops the choice with a prompt; the stored code and name stay as they were.
  if (name.empty()) {
    messages_->Show(window_, Gbk("请选择一条！"), Gbk("提示："));
    return;
  }
  c_.codeBox->SetText(code);
  c_.nameBox->SetText(name);
  // Runs after both boxes are set, so the callback sees the same values as CourierCode() and
  // CourierName().
  if (chosen_) chosen_(code, name);
  const std::string said = Gbk("当前您选择的快递公司为：") + name;
  messages_->Show(window_, said, Gbk("温馨提示"));
  // The status bar is optional; without one, only the message box reports the choice.
  if (c_.statusBar) c_.statusBar->SetPartText(kMessagePart, said);
}

}  // namespace zentrova
