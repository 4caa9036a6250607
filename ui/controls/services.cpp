/*
 * Supplies the Qt-backed services of UiServices: modal message boxes, open and save file dialogs,
 * the system clipboard, opening files with the desktop, ending the process, finding and starting a
 * desktop calculator or text editor, and listing mounted volumes. Texts cross in GBK through
 * FromGbk and ToGbk. QtFileFilter and FileDialogStartOf feed the file dialogs: the first rewrites
 * the program's pipe-joined filter into Qt's form, and the second picks the starting folder and
 * any proposed name. MakeQtServices bundles one object of each kind, sharing the system clock
 * without owning it.
 */
#include "ui/controls/services.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <cstdlib>
#include <map>

#include "ui/controls/gbk_text.h"

namespace zentrova {

// The UTF-8 literal goes through Gbk, so the title comes back as GBK like every other program
// text.
std::string MessageBoxService::DefaultTitle() { return Gbk("信息："); }

QString QtFileFilter(const std::string& filter) {
  QStringList parts = FromGbk(filter).split(QLatin1Char('|'));
  QStringList entries;
  // Walks the description and pattern pairs; a final description without patterns is dropped, so
  // "A|*.a|B" gives only "A (*.a)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    // Semicolons become spaces, the separator Qt expects: "*.a;*.b" becomes "*.a *.b".
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    patterns = patterns.trimmed();
    // A description that already names its patterns ("文本文件(*.txt)") is
    // shown as it stands rather than with them twice.
    const QString named = QStringLiteral("(%1)").arg(patterns);
    // For example "文本文件(*.txt)|*.txt" stays "文本文件(*.txt)", while "文本文件|*.txt" becomes "文本文件
    // (*.txt)".
    if (parts[i].endsWith(named)) {
      entries << parts[i];
    } else {
      entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
  }
  return entries.join(QStringLiteral(";;"));
}

const std::vector<std::string>& DesktopProgramNames(DesktopProgram program) {
  static const std::vector<std::string> calculators = {"gnome-calculator", "kcalc",      "galculator",
                                                       "qalculate-gtk",    "mate-calc",  "speedcrunch",
                                                       "xcalc"};
  static const std::vector<std::string> editors = {"gedit",    "gnome-text-editor", "kate",       "kwrite",
                                                   "mousepad", "pluma",             "xed",        "leafpad",
                                                   "l3afpad",  "featherpad",        "xedit"};
  // Every value other than Calculator gets the editor list.
  return program == DesktopProgram::Calculator ? calculators : editors;
}

std::optional<std::filesystem::path> FindFirstProgram(const std::vector<std::string>& names,
                                                      const std::vector<std::filesystem::path>& folders) {
  QStringList paths;
  // With no folders the list is empty, and findExecutable then searches PATH.
  for (const auto& folder : folders) paths << QString::fromStdString(folder.string());
  for (const std::string& name : names) {
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(name), paths);
    // The first name found in list order wins, returned as an absolute path.
    if (!found.isEmpty()) return std::filesystem::path(QFileInfo(found).absoluteFilePath().toStdString());
  }
  return std::nullopt;
}

namespace {

QString PathToQt(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
std::filesystem::path PathFromQt(const QString& path) { return std::filesystem::path(path.toStdString()); }

class QtMessageBoxes : public MessageBoxService {
 public:
  MessageAnswer Show(QWidget* parent, const std::string& text, const std::optional<std::string>& title,
                     MessageButtons buttons, MessageIcon icon) override {
    QMessageBox box(parent);
    // A title left out takes DefaultTitle, which is already GBK, so both cases go through FromGbk.
    box.setWindowTitle(FromGbk(title.value_or(DefaultTitle())));
    box.setText(FromGbk(text));
    switch (icon) {
      case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
      case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
      case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
      case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
      case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
      case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
      case MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
      case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
      case MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
      case MessageButtons::RetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
    }
    // Any result other than Ok, Yes, No or Retry maps to Cancel.
    switch (box.exec()) {
      case QMessageBox::Ok: return MessageAnswer::Ok;
      case QMessageBox::Yes: return MessageAnswer::Yes;
      case QMessageBox::No: return MessageAnswer::No;
      case QMessageBox::Retry: return MessageAnswer::Retry;
      default: return MessageAnswer::Cancel;
    }
  }
};

class QtFileDialogs : public FileDialogService {
 public:
  std::optional<std::filesystem::path> AskOpenFile(QWidget* parent, const FileDialogRequest& request) override {
    return Ask(parent, request, QFileDialog::AcceptOpen);
  }
  std::optional<std::filesystem::path> AskSaveFile(QWidget* parent, const FileDialogRequest& request) override {
    return Ask(parent, request, QFileDialog::AcceptSave);
  }

 private:
  static std::optional<std::filesystem::path> Ask(QWidget* parent, const FileDialogRequest& request,
                                                  QFileDialog::AcceptMode mode) {
    // Only a save dialog proposes a file name; an open dialog takes just the folder.
    const FileDialogStart start = FileDialogStartOf(request.initialPath, mode == QFileDialog::AcceptSave);
    QFileDialog dialog(parent, FromGbk(request.title), PathToQt(start.folder), QtFileFilter(request.filter));
    // When no name is proposed, the file name is empty.
    dialog.selectFile(PathToQt(start.fileName));
    dialog.setAcceptMode(mode);
    // An open dialog accepts only an existing file; a save dialog accepts any name.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.defaultSuffix.empty()) dialog.setDefaultSuffix(FromGbk(request.defaultSuffix));
    // Both a cancel and an accept with no selected file give nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return PathFromQt(dialog.selectedFiles().front());
  }
};

class QtClipboard : public ClipboardService {
 public:
  // ToGbk turns the clipboard's LF line ends into CR LF.
  std::string Text() override { return ToGbk(QGuiApplication::clipboard()->text()); }
  void SetText(const std::string& text) override { QGuiApplication::clipboard()->setText(FromGbk(text)); }
};

class QtOpener : public OpenerService {
 public:
  bool OpenFile(const std::filesystem::path& path) override {
    // The result is openUrl's own report of whether the desktop took the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(PathToQt(path)));
  }
};

class QtProcessEnd : public ProcessEndService {
 public:
  // exit(), not quit(): quit() first asks every window to close, and a side
  // window that refuses (the statistics window) would cancel the program's end.
  void Quit() override { QCoreApplication::exit(0); }
  // std::_Exit skips atexit handlers and the destructors of static objects.
  void EndNow() override { std::_Exit(0); }
};

class PathDesktopPrograms : public DesktopProgramService {
 public:
  bool Has(DesktopProgram program) override { return Path(program).has_value(); }
  bool Start(DesktopProgram program) override {
    const std::optional<std::filesystem::path> path = Path(program);
    // A missing program short-circuits to false before any start is tried.
    return path && QProcess::startDetached(PathToQt(*path), {});
  }

 private:
  const std::optional<std::filesystem::path>& Path(DesktopProgram program) {
    auto found = paths_.find(program);
    // The first lookup's result, found or not, is cached for each program, so a program installed
    // later is not seen by this object.
    if (found == paths_.end()) found = paths_.emplace(program, FindFirstProgram(DesktopProgramNames(program))).first;
    return found->second;
  }
  std::map<DesktopProgram, std::optional<std::filesystem::path>> paths_;
};

class MountedVolumeList : public VolumeListService {
 public:
  std::vector<MountedVolume> Volumes() override { return ReadMountedVolumes(); }
};

}  // namespace

FileDialogStart FileDialogStartOf(const std::filesystem::path& initialPath, bool proposesName) {
  std::error_code ec;
  FileDialogStart start;
  std::filesystem::path folder = initialPath;
  // A path that is not a directory, whether a file or a missing path, is split into folder and
  // name; with the error_code overload, a path that cannot be checked also counts as not a
  // directory.
  if (!initialPath.empty() && !std::filesystem::is_directory(initialPath, ec)) {
    // Only a save dialog keeps the name; an open dialog takes the folder alone.
    if (proposesName) start.fileName = initialPath.filename();
    folder = initialPath.parent_path();
  }
  // A folder that is missing (a desktop folder that was never made) is no
  // file name to open: the dialog starts in the nearest folder above it that
  // is there (the home folder for the desktop). A bare name keeps no folder:
  // the dialog's own default applies.
  while (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    const std::filesystem::path parent = folder.parent_path();
    // A root path is its own parent, so reaching the root without finding a directory empties the
    // folder; a missing /home/u/Desktop climbs to /home/u, and a bare name like "report.xls" has
    // an empty parent and skips the loop.
    folder = parent == folder ? std::filesystem::path() : parent;
  }
  start.folder = folder;
  return start;
}

UiServices MakeQtServices() {
  // The clock is shared with a deleter that does nothing, so the system clock is never deleted
  // through this pointer.
  return UiServices{std::make_shared<QtMessageBoxes>(),
                    std::make_shared<QtFileDialogs>(),
                    std::make_shared<QtClipboard>(),
                    std::make_shared<QtOpener>(),
                    std::shared_ptr<const Clock>(&GetSystemClock(), [](const Clock*) {}),
                    std::make_shared<QtProcessEnd>(),
                    std::make_shared<PathDesktopPrograms>(),
                    std::make_shared<MountedVolumeList>()};
}

}  // namespace zentrova
