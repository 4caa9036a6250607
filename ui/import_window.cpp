#include "ui/import_window.h"

#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QTimer>

#include "ui/controls/gbk_text.h"

namespace zentrova {

QPoint ImportWindow::DockPlace(const QRect& mainFrame) {
  return {mainFrame.left() + mainFrame.width(), mainFrame.top()};
}

ImportWindow::ImportWindow(ProgramContext& program) : program_(program) {
  setObjectName(QStringLiteral("ImportWindow"));
  SetUserMovable(false);
  UseDesignFont();
  setWindowTitle(FromGbk(Gbk("导入Excel数据到超级列表框")));
  setFixedSize(kSize);
  setAttribute(Qt::WA_QuitOnClose, false);
  SetRefuseClose(true);

  importAndQuery_ = new QPushButton(FromGbk(Gbk("导入查询")), this);
  importAndQuery_->setObjectName(QString::fromUtf8("按钮_导入查询"));
  importAndQuery_->setGeometry(8, 8, 82, 30);
  importOnly_ = new QPushButton(FromGbk(Gbk("导入不查询")), this);
  importOnly_->setObjectName(QString::fromUtf8("按钮_导入不查询"));
  importOnly_->setGeometry(97, 8, 82, 30);
  auto* templateLabel = new QLabel(FromGbk(Gbk("模板")), this);
  templateLabel->setObjectName(QString::fromUtf8("标签1"));
  templateLabel->setGeometry(8, 48, 40, 20);
  // The import is not built yet: nothing here may look as if it worked.
  importAndQuery_->setEnabled(false);
  importOnly_->setEnabled(false);
  templateLabel->setEnabled(false);
}

void ImportWindow::Created() {
  if (QWidget* main = program_.windows.main.Get()) DockBeside(main->frameGeometry());
}

void ImportWindow::DockBeside(const QRect& mainFrame) { KeepAt(DockPlace(mainFrame)); }


}  // namespace zentrova
