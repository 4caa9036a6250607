// Qt's own dialog and button texts in Simplified Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "ui/program.h"

namespace zentrova {
namespace {

class QtChineseTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    // tools/install-deps.sh installs it: a missing file is a broken set-up, not a reason to pass.
    ASSERT_TRUE(QFileInfo::exists(file))
        << file.toStdString() << " is not installed (package qt6-translations-l10n, tools/install-deps.sh)";
  }
  // The other tests of this run keep Qt's untranslated texts.
  void TearDown() override {
    for (auto* translator : QCoreApplication::instance()->findChildren<QTranslator*>(
             QString::fromLatin1(kQtChineseTranslator), Qt::FindDirectChildrenOnly)) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
};

TEST_F(QtChineseTexts, MessageBoxAndFileDialogTextsReadChinese) {
  ASSERT_EQ(QMessageBox(QMessageBox::NoIcon, {}, {}, QMessageBox::Ok).button(QMessageBox::Ok)->text(),
            QStringLiteral("OK"));
  ASSERT_TRUE(LoadQtChineseTexts());
  QMessageBox box(QMessageBox::NoIcon, {}, {}, QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

}  // namespace
}  // namespace zentrova
