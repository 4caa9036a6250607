// The services the windows use from the desktop, each behind a small
// interface: the Qt implementations below serve the program, the tests pass
// fakes (tests/ui/support/fake_services.h). Texts are GBK.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "records/mounted_volumes.h"

class QString;
class QWidget;

namespace zentrova {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry };

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // A modal message box; `title` left out gives the program's default "信息：".
  virtual MessageAnswer Show(QWidget* parent, const std::string& text,
                             const std::optional<std::string>& title = std::nullopt,
                             MessageButtons buttons = MessageButtons::Ok, MessageIcon icon = MessageIcon::None) = 0;
  static std::string DefaultTitle();  // "信息：" (GBK)
};

// One file dialog request. `filter` is the program's form, description and
// pattern joined by "|", pairs joined by "|" too: "文本文件|*.txt|所有文件|*.*";
// several patterns of one pair are joined by ";".
struct FileDialogRequest {
  std::string title;
  std::string filter;
  std::filesystem::path initialPath;  // a folder, or a file name to propose
  std::string defaultSuffix;          // e.g. "xls", added to a save name without one
};

class FileDialogService {
 public:
  virtual ~FileDialogService() = default;
  // The chosen path, or nullopt when the user cancelled.
  virtual std::optional<std::filesystem::path> AskOpenFile(QWidget* parent, const FileDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> AskSaveFile(QWidget* parent, const FileDialogRequest& request) = 0;
};

class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  virtual std::string Text() = 0;  // CR LF line ends
  virtual void SetText(const std::string& text) = 0;
};

// Opens a local file with the program the desktop associates with it.
class OpenerService {
 public:
  virtual ~OpenerService() = default;
  virtual bool OpenFile(const std::filesystem::path& path) = 0;
};

class ProcessEndService {
 public:
  virtual ~ProcessEndService() = default;
  // Ends the message loop; the program's exit routine then runs.
  virtual void Quit() = 0;
  // Ends the process at once: no close events, no exit routine.
  virtual void EndNow() = 0;
};

// The desktop's own calculator and text editor, each the first of the usual
// Linux desktop programs found on PATH (looked up once, as an absolute path).
enum class DesktopProgram { Calculator, TextEditor };

class DesktopProgramService {
 public:
  virtual ~DesktopProgramService() = default;
  virtual bool Has(DesktopProgram program) = 0;
  // Starts the program with no arguments, without a shell, and waits for
  // nothing; false when it is missing or could not start.
  virtual bool Start(DesktopProgram program) = 0;
};

// The mounted local volumes, in place of drive letters.
class VolumeListService {
 public:
  virtual ~VolumeListService() = default;
  virtual std::vector<MountedVolume> Volumes() = 0;
};

struct UiServices {
  std::shared_ptr<MessageBoxService> messages;
  std::shared_ptr<FileDialogService> fileDialogs;
  std::shared_ptr<ClipboardService> clipboard;
  std::shared_ptr<OpenerService> opener;
  std::shared_ptr<const Clock> clock;  // wall time and the steady counter (foundation/clock.h)
  std::shared_ptr<ProcessEndService> processEnd;
  std::shared_ptr<DesktopProgramService> desktopPrograms;
  std::shared_ptr<VolumeListService> volumes;
};

// The services of the running program (Qt dialogs, the system clipboard, ...).
UiServices MakeQtServices();

// The names looked for, in order of preference.
const std::vector<std::string>& DesktopProgramNames(DesktopProgram program);
// The absolute path of the first of `names` that is an executable file in one
// of `folders` (searched in order) or, with no folders, on PATH.
std::optional<std::filesystem::path> FindFirstProgram(const std::vector<std::string>& names,
                                                      const std::vector<std::filesystem::path>& folders = {});

// Where a file dialog starts for a request's initial path: an open dialog in
// the folder named (`proposesName` false), a save dialog in the folder of the
// name it proposes (true) unless the path is a folder itself. A folder that
// is missing gives way to the nearest one above it that is there, and is
// never taken for a file name; a bare name keeps the dialog's own folder.
struct FileDialogStart {
  std::filesystem::path folder;
  std::filesystem::path fileName;  // empty: none proposed
};
FileDialogStart FileDialogStartOf(const std::filesystem::path& initialPath, bool proposesName);

// "描述|*.a;*.b|..." -> "描述 (*.a *.b);;..." for Qt's file dialogs.
QString QtFileFilter(const std::string& filter);

}  // namespace zentrova
