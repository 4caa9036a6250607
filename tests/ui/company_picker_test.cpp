/*
 * Tests CompanyPicker over a window holding edit boxes, a company list, a search list and a status
 * bar. Typing initials into one box fills the search list, which sits hidden over the company
 * list, with matching companies in list order; clearing the box hides it again. A click on a row
 * of either list writes that company's code and name into their boxes, shows a message through the
 * fake message service, writes status part 3 and calls the chosen callback, while a click on no
 * row only shows a message. The fixture fills the company list before it builds the picker.
 */
#include "ui/company_picker.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "support/fake_services.h"
#include "ui/controls/gbk_text.h"

namespace zentrova {
namespace {

class CompanyPickerTest : public ::testing::Test {
 protected:
  CompanyPickerTest() {
    initials = new EditBox(&window);
    companyList = new ReportList(std::make_shared<TextTable>(), &window);
    companyList->setGeometry(10, 40, 160, 200);
    searchList = new ReportList(std::make_shared<TextTable>(), &window);
    code = new EditBox(&window);
    name = new EditBox(&window);
    hasChinese = new EditBox(&window);
    status = new PartStatusBar({60, 60, 60, 200, 60}, &window);
    // SetUpLists runs on the empty lists; the rows are appended afterwards and RefreshNow makes
    // the model show them before the picker is built.
    CompanyPicker::SetUpLists(companyList, searchList);
    companyList->Table().AppendRows({
        {"yuantong", Gbk("圆通速递")},
        {"shunfeng", Gbk("顺丰速运")},
        {"ems", Gbk("中国邮政EMS")},
        {"xinyt", Gbk("新远腾运输")},
    });
    companyList->Model().RefreshNow();
    picker = std::make_unique<CompanyPicker>(
        &window, CompanyPickerControls{initials, companyList, searchList, code, name, hasChinese, status},
        fakes.messages);
    picker->SetChosenCallback([this](const std::string& c, const std::string& n) { chosen.emplace_back(c, n); });
    // The window is sized and shown so that key clicks, focus and mouse positions reach real
    // widgets.
    window.resize(400, 400);
    window.show();
  }

  // Column 0 of a search row holds the company code.
  std::vector<std::string> SearchCodes() const {
    std::vector<std::string> codes;
    for (int r = 0; r < searchList->RowCount(); ++r) codes.push_back(searchList->CellText(r, 0));
    return codes;
  }

  fakes::FakeServices fakes;
  QWidget window;
  EditBox* initials;
  ReportList* companyList;
  ReportList* searchList;
  EditBox *code, *name, *hasChinese;
  PartStatusBar* status;
  std::unique_ptr<CompanyPicker> picker;
  std::vector<std::pair<std::string, std::string>> chosen;
};

TEST_F(CompanyPickerTest, ListsHaveTheirColumnsAndSearchListStartsHidden) {
  // Column 0, holding the code, has width 0 so only the name shows; the search list takes exactly
  // the company list's place.
  EXPECT_EQ(companyList->ColumnWidth(0), 0);
  EXPECT_EQ(companyList->ColumnWidth(1), 140);
  EXPECT_EQ(searchList->ColumnWidth(1), 140);
  EXPECT_EQ(searchList->geometry(), companyList->geometry());
  EXPECT_TRUE(searchList->isHidden());
  EXPECT_EQ(picker->CourierCode(), "");
  EXPECT_EQ(picker->CourierName(), "");
}

// Matching ignores letter case ("yt" and "YT" give the same rows), results keep the company list's
// order, a text with no match shows an empty but visible list, and the hasChinese box reads the
// same for every ASCII input.
TEST_F(CompanyPickerTest, SearchTable) {
  const struct {
    const char* typed;
    std::vector<std::string> codes;
  } cases[] = {
      {"yt", {"yuantong", "xinyt"}},
      {"YT", {"yuantong", "xinyt"}},
      {"EMS", {"ems"}},
      {"zgyz", {"ems"}},
      {"qq", {}},
  };
  for (const auto& c : cases) {
    initials->SetText(c.typed);
    EXPECT_FALSE(searchList->isHidden()) << c.typed;
    EXPECT_EQ(SearchCodes(), c.codes) << c.typed;
    EXPECT_EQ(hasChinese->Text(), Gbk("没有"));
  }
  initials->SetText("");
  EXPECT_TRUE(searchList->isHidden());
}

TEST_F(CompanyPickerTest, TypedKeysSearchLikeProgramWrites) {
  initials->setFocus();
  // Real key events, with a capital S, go through the same search as a program write.
  QTest::keyClicks(initials, "Sf");
  EXPECT_EQ(SearchCodes(), std::vector<std::string>{"shunfeng"});
}

TEST_F(CompanyPickerTest, ChineseClearsTheBoxAndHidesTheSearch) {
  initials->SetText("yt");
  ASSERT_FALSE(searchList->isHidden());
  initials->SetText(Gbk("圆"));
  EXPECT_EQ(initials->Text(), "");
  EXPECT_TRUE(searchList->isHidden());
  EXPECT_EQ(hasChinese->Text(), Gbk("没有"));  // the emptied box was tested again
}

TEST_F(CompanyPickerTest, ClickOnSearchRowStoresThatCompany) {
  initials->SetText("sfsy");
  ASSERT_EQ(searchList->RowCount(), 1);
  searchList->SelectRow(0);
  picker->CompanySearchList_Clicked();

  EXPECT_EQ(code->Text(), "shunfeng");
  EXPECT_EQ(name->Text(), Gbk("顺丰速运"));
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("当前您选择的快递公司为：顺丰速运"));
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("温馨提示"));
  EXPECT_EQ(status->PartText(3), Gbk("当前您选择的快递公司为：顺丰速运"));
  // The callback ran exactly once with the chosen code and name, matching what was written to the
  // boxes.
  EXPECT_EQ(chosen, (std::vector<std::pair<std::string, std::string>>{{"shunfeng", Gbk("顺丰速运")}}));

  // A new search leaves the choice alone.
  initials->SetText("yt");
  EXPECT_EQ(code->Text(), "shunfeng");
}

TEST_F(CompanyPickerTest, MouseClickOnCompanyRowAndOnEmptySpace) {
  // Clicks the name cell of row 1, the second company.
  const QRect second = companyList->visualRect(companyList->model()->index(1, 1));
  QTest::mouseClick(companyList->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(code->Text(), "shunfeng");
  EXPECT_EQ(name->Text(), Gbk("顺丰速运"));

  // A point 3 pixels above the viewport's bottom lies below the last of the four rows; the
  // assertion confirms no row is there.
  const QPoint below(10, companyList->viewport()->height() - 3);
  ASSERT_FALSE(companyList->indexAt(below).isValid());
  QTest::mouseClick(companyList->viewport(), Qt::LeftButton, {}, below);
  // Two messages in all, because the row click above showed the first; the empty-space click keeps
  // the earlier choice and does not call the callback again.
  ASSERT_EQ(fakes.messages->shown.size(), 2u);
  EXPECT_EQ(fakes.messages->shown[1].text, Gbk("请选择一条！"));
  EXPECT_EQ(fakes.messages->shown[1].title, Gbk("提示："));
  EXPECT_EQ(code->Text(), "shunfeng");
  EXPECT_EQ(name->Text(), Gbk("顺丰速运"));
  EXPECT_EQ(chosen.size(), 1u);
}

// With no companies, a search still shows the (empty) search list, and a click with nothing
// selected gives only the select-a-row message.
TEST_F(CompanyPickerTest, EmptyCompanyListGivesEmptySearchesWithoutMessages) {
  companyList->Table().Clear();
  companyList->Model().RefreshNow();
  initials->SetText("yt");
  EXPECT_FALSE(searchList->isHidden());
  EXPECT_EQ(searchList->RowCount(), 0);
  picker->CompanyList_Clicked();
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("请选择一条！"));
}

}  // namespace
}  // namespace zentrova
