// Recording fakes of the UI services for window tests.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui/controls/services.h"
#include "ui/courier_list_source.h"

namespace zentrova::fakes {

struct ShownMessage {
  std::string text;
  std::string title;
  MessageButtons buttons;
  MessageIcon icon;
};

class FakeMessageBoxes : public MessageBoxService {
 public:
  MessageAnswer Show(QWidget* parent, const std::string& text, const std::optional<std::string>& title,
                     MessageButtons buttons, MessageIcon icon) override;
  std::vector<ShownMessage> shown;
  std::deque<MessageAnswer> answers;  // taken in order; Ok when none is left
  std::function<void()> onShow;       // runs while a box is up, before it answers
};

class FakeFileDialogs : public FileDialogService {
 public:
  std::optional<std::filesystem::path> AskOpenFile(QWidget*, const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> AskSaveFile(QWidget*, const FileDialogRequest& request) override;
  std::vector<FileDialogRequest> openRequests, saveRequests;
  std::deque<std::optional<std::filesystem::path>> answers;  // nullopt (cancel) when none is left
};

class FakeClipboard : public ClipboardService {
 public:
  std::string Text() override { return text; }
  void SetText(const std::string& value) override {
    text = value;
    ++writes;
  }
  std::string text;
  int writes = 0;
};

class FakeOpener : public OpenerService {
 public:
  bool OpenFile(const std::filesystem::path& path) override {
    opened.push_back(path);
    return result;
  }
  std::vector<std::filesystem::path> opened;
  bool result = true;
};

class FakeProcessEnd : public ProcessEndService {
 public:
  void Quit() override {
    ++quits;
    if (onQuit) onQuit();
  }
  void EndNow() override { ++endNows; }
  int quits = 0;
  int endNows = 0;
  std::function<void()> onQuit;  // e.g. ends the test's message loop
};

class FakeDesktopPrograms : public DesktopProgramService {
 public:
  bool Has(DesktopProgram program) override { return available.contains(program); }
  bool Start(DesktopProgram program) override {
    started.push_back(program);
    return available.contains(program);
  }
  std::set<DesktopProgram> available{DesktopProgram::Calculator, DesktopProgram::TextEditor};
  std::vector<DesktopProgram> started;
};

class FakeVolumeList : public VolumeListService {
 public:
  std::vector<MountedVolume> Volumes() override {
    ++reads;
    return volumes;
  }
  std::vector<MountedVolume> volumes;
  int reads = 0;
};

// One set of fakes with typed access, and the UiServices that hand them out.
struct FakeServices {
  FakeServices();
  std::shared_ptr<FakeMessageBoxes> messages;
  std::shared_ptr<FakeFileDialogs> fileDialogs;
  std::shared_ptr<FakeClipboard> clipboard;
  std::shared_ptr<FakeOpener> opener;
  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<FakeProcessEnd> processEnd;
  std::shared_ptr<FakeDesktopPrograms> desktopPrograms;
  std::shared_ptr<FakeVolumeList> volumes;
  UiServices Services() const;
};

// A company list with the rows a test gives it (none by default), counting
// how often a window loaded it.
class FakeCourierSource : public CourierListSource {
 public:
  bool LoadInto(TextTable& list) override {
    ++loads;
    if (!reachable) return false;
    for (const auto& row : rows) list.AppendRow(row);
    return true;
  }
  std::vector<TextTable::Row> rows;
  bool reachable = true;  // false: the download fails
  int loads = 0;
};

}  // namespace zentrova::fakes
