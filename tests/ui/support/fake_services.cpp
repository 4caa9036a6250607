/*
 * Implements the recording fakes: each dialog call is logged with its arguments, then answered
 * from a queue the test fills, with a fixed answer once that queue is empty. The FakeServices
 * constructor builds one of each fake. Services() hands those same shared objects out as a
 * UiServices, so a test keeps typed access to exactly what the program under test talks to.
 */
#include "support/fake_services.h"

namespace zentrova::fakes {

MessageAnswer FakeMessageBoxes::Show(QWidget*, const std::string& text, const std::optional<std::string>& title,
                                     MessageButtons buttons, MessageIcon icon) {
  // A missing title is recorded as DefaultTitle(), so `shown` holds the title as the box would
  // carry it.
  shown.push_back({text, title.value_or(DefaultTitle()), buttons, icon});
  // onShow runs after the record is pushed and before an answer is taken, so it can inspect
  // `shown` or still queue the answer.
  if (onShow) onShow();
  if (answers.empty()) return MessageAnswer::Ok;
  MessageAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

namespace {
// Both dialogs draw from this one queue in the order they are asked; an empty queue answers
// nullopt, which reads as a cancel.
std::optional<std::filesystem::path> Take(std::deque<std::optional<std::filesystem::path>>& answers) {
  if (answers.empty()) return std::nullopt;
  auto answer = answers.front();
  answers.pop_front();
  return answer;
}
}  // namespace

std::optional<std::filesystem::path> FakeFileDialogs::AskOpenFile(QWidget*, const FileDialogRequest& request) {
  openRequests.push_back(request);
  return Take(answers);
}

std::optional<std::filesystem::path> FakeFileDialogs::AskSaveFile(QWidget*, const FileDialogRequest& request) {
  saveRequests.push_back(request);
  return Take(answers);
}

FakeServices::FakeServices()
    : messages(std::make_shared<FakeMessageBoxes>()),
      fileDialogs(std::make_shared<FakeFileDialogs>()),
      clipboard(std::make_shared<FakeClipboard>()),
      opener(std::make_shared<FakeOpener>()),
      clock(std::make_shared<FakeClock>()),
      processEnd(std::make_shared<FakeProcessEnd>()),
      desktopPrograms(std::make_shared<FakeDesktopPrograms>()),
      volumes(std::make_shared<FakeVolumeList>()) {}

UiServices FakeServices::Services() const {
  return UiServices{messages, fileDialogs, clipboard, opener, clock, processEnd, desktopPrograms, volumes};
}

}  // namespace zentrova::fakes
