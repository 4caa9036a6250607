// The subcommands of zentrova-records, one function each (one source file
// each); main.cpp dispatches to them by name.
#pragma once

#include "tool.h"

namespace zentrova::records_tool {

// snapshot-save --list L LIST OUT
int SnapshotSave(const Arguments& args);
// snapshot-load --list L [--size BYTES] IN
int SnapshotLoad(const Arguments& args);
// filter --list L --by ENTRY LIST
int Filter(const Arguments& args);
// rerun --list L --by ENTRY --snapshot FILE LIST ANSWERS
int Rerun(const Arguments& args);
// export-txt --list L LIST OUT
int ExportTxt(const Arguments& args);
// export-html --list L LIST OUT
int ExportHtml(const Arguments& args);
// library-save LIST FILE
int LibrarySave(const Arguments& args);
// library-load FILE
int LibraryLoad(const Arguments& args);
// export-xls --road db|template --list L --folder DIR LIST OUT
int ExportXls(const Arguments& args);
// import-xls --folder DIR WORKBOOK
int ImportXls(const Arguments& args);

}  // namespace zentrova::records_tool
