#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/file_io.h"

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

TEST(ServicesTest, DesktopProgramsAreTheUsualLinuxOnes) {
  const auto& calculators = DesktopProgramNames(DesktopProgram::Calculator);
  const auto& editors = DesktopProgramNames(DesktopProgram::TextEditor);
  for (const char* name : {"gnome-calculator", "kcalc", "galculator", "qalculate-gtk", "xcalc"}) {
    EXPECT_NE(std::find(calculators.begin(), calculators.end(), name), calculators.end()) << name;
  }
  for (const char* name : {"gedit", "gnome-text-editor", "kate", "kwrite", "mousepad", "pluma", "xed", "leafpad",
                           "featherpad", "xedit"}) {
    EXPECT_NE(std::find(editors.begin(), editors.end(), name), editors.end()) << name;
  }
}

TEST(ServicesTest, FirstProgramFoundIsAnExecutableByNameOrderThenFolderOrder) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("zentrova-programs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "a");
  fs::create_directories(root / "b");
  auto put = [](const fs::path& path, bool executable) {
    ASSERT_TRUE(WriteWholeFile(path, "#!/bin/sh\n"));
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  };
  put(root / "a" / "kcalc", false);  // not executable: passed over
  put(root / "b" / "kcalc", true);
  put(root / "a" / "galculator", true);
  fs::create_directories(root / "a" / "gnome-calculator");  // a folder is no program

  const std::vector<std::string> names = {"gnome-calculator", "kcalc", "galculator"};
  EXPECT_EQ(FindFirstProgram(names, {root / "a", root / "b"}), root / "b" / "kcalc");
  EXPECT_EQ(FindFirstProgram({"galculator", "kcalc"}, {root / "a", root / "b"}), root / "a" / "galculator");
  EXPECT_EQ(FindFirstProgram({"xcalc"}, {root / "a", root / "b"}), std::nullopt);
  EXPECT_EQ(FindFirstProgram({}, {root / "a"}), std::nullopt);
  const auto found = FindFirstProgram({"sh"});  // on PATH
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->is_absolute());
  fs::remove_all(root);
}

}  // namespace
}  // namespace zentrova
