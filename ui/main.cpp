// Zentrova: starts the Qt run time in the program's folder and hands over to ProgramEntry.
#include <QApplication>
#include <QDir>

#include "foundation/process_memory.h"
#include "ui/controls/services.h"
#include "ui/program.h"

int main(int argc, char** argv) {
  zentrova::ReturnLargeBlocksToTheSystem();
  zentrova::UseChineseLocale();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zentrova"));
  // Without the translation package Qt's own buttons stay in English; the
  // program still runs.
  zentrova::LoadQtChineseTexts();
  const QString folder = QCoreApplication::applicationDirPath();
  QDir::setCurrent(folder);
  const std::filesystem::path programFolder(folder.toStdString());
  zentrova::ProgramContext program(programFolder, zentrova::MakeQtServices(),
                                   zentrova::MakeRelayCourierListSource(programFolder));
  zentrova::InstallProgramWindows(program);
  return zentrova::ProgramEntry(program);
}
