#include <gtest/gtest.h>

#include "support/fake_services.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/services.h"

namespace zentrova {
namespace {

TEST(ServicesTest, DefaultMessageTitle) {
  fakes::FakeServices fakes;
  UiServices services = fakes.Services();
  services.messages->Show(nullptr, Gbk("完成"));
  services.messages->Show(nullptr, Gbk("请选择一条！"), Gbk("提示："));
  ASSERT_EQ(fakes.messages->shown.size(), 2u);
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("信息："));
  EXPECT_EQ(fakes.messages->shown[1].title, Gbk("提示："));
}

TEST(ServicesTest, FileFilterInQtForm) {
  EXPECT_EQ(QtFileFilter(Gbk("文本文件|*.txt|Excel|*.xls;*.xlsx")),
            QString::fromUtf8("文本文件 (*.txt);;Excel (*.xls *.xlsx)"));
  EXPECT_EQ(QtFileFilter(""), "");
  EXPECT_EQ(QtFileFilter("odd|*.a|alone"), "odd (*.a)");
  // The description names its pattern already: it is not repeated.
  EXPECT_EQ(QtFileFilter(Gbk("文本文件(*.txt)|*.txt")), QString::fromUtf8("文本文件(*.txt)"));
  EXPECT_EQ(QtFileFilter(Gbk("表格(*.xls)|*.xls;*.xlsx")), QString::fromUtf8("表格(*.xls) (*.xls *.xlsx)"));
}

}  // namespace
}  // namespace zentrova
