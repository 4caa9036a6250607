// Program start and end: the windows the program opens, the message loop and
// the exit routine.
#pragma once

#include <string>

#include "ui/program_context.h"

namespace zentrova {

// Texts the program keeps between commands for its whole life.
struct GlobalTexts {
  std::string importDatabasePath;        // the Excel import's staging file
  std::string fileBrowserCurrentFolder;  // the file-browser window's folder
};
GlobalTexts& ProgramGlobalTexts();

// The exit routine: releases the global texts. Runs when the program ends
// through its message loop, not when the process is ended at once.
void FreeGlobalTexts();

// Loads Qt's own dialog and button texts in Simplified Chinese (the packaged
// qtbase zh_CN translation) into the running application, so that message
// boxes and file dialogs read Chinese too. The translator is a child of the
// application, named kQtChineseTranslator. False when the file is missing.
bool LoadQtChineseTexts();
inline constexpr const char* kQtChineseTranslator = "qtbase_zh_CN";

// Makes Chinese (zh_CN) the locale of the program's own texts whatever LANG,
// LC_ALL or LANGUAGE hold: Qt's default locale and the system locale Qt reads
// (the dates and sizes its file dialogs show). The environment is left as it
// was, so the C library and programs started from here keep the user's own.
// Call it before the QApplication is made.
void UseChineseLocale();

// Gives each window slot of `program` the window it loads.
void InstallProgramWindows(ProgramContext& program);

// Loads MainWindow, then RegisterWindow, both not modal.
void OpenMainWindows(ProgramContext& program);

// Registers the exit routine, opens the windows and runs the message loop
// (a QApplication must exist); 0 when the loop ends. How the program ends is
// ui/program_end.h.
int ProgramEntry(ProgramContext& program);

}  // namespace zentrova
