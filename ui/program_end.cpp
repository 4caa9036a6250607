/*
 * Carries out the program's end: on the main window's close it stops every run and quits the loop;
 * the tray's command ends the process at once; after the loop it chooses between ending the
 * process and returning normally.
 */
#include "ui/program_end.h"

#include <QWidget>

#include "ui/program.h"
#include "ui/program_context.h"

namespace zentrova {

void EndProgramOnMainWindowClose(ProgramContext& program, QWidget& mainWindow) {
  program.runs.StopAll();
  if (program.runs.AnyRunning()) mainWindow.setAttribute(Qt::WA_DeleteOnClose, false);
  program.services.processEnd->Quit();
}

void EndProgramNow(ProgramContext& program) { program.services.processEnd->EndNow(); }

void EndProgramAfterMessageLoop(ProgramContext& program) {
  if (program.runs.AnyRunning() || !program.background.WaitIdleFor(kBackgroundGrace)) {
    program.runs.StopAll();
    FreeGlobalTexts();
    program.services.processEnd->EndNow();
  }
}

}  // namespace zentrova
