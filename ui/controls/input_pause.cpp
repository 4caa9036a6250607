/*
 * Counts nested InputPause objects in one process-wide InputGate, which is installed as an
 * application event filter only while the count is above zero. The filter drops user input aimed
 * at widgets and holds back spontaneous close requests, recording each widget in a QPointer. The
 * last pause to end removes the filter and then closes the recorded widgets that still exist. Each
 * pause also pushes a busy override cursor and pops it again when it ends.
 */
#include "ui/controls/input_pause.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace zentrova {
namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// Installed on the application while any pause is in force.
class InputGate : public QObject {
 public:
  int pauses = 0;
  std::vector<QPointer<QWidget>> closesAsked;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    if (IsUserInput(event->type())) return true;
    // Only spontaneous closes, those coming from the window system, are held back; a close the
    // program itself asks for passes through.
    if (event->type() == QEvent::Close && event->spontaneous()) {
      closesAsked.emplace_back(static_cast<QWidget*>(watched));
      event->ignore();
      return true;
    }
    return false;
  }
};

InputGate* Gate() {
  static InputGate* gate = nullptr;
  if (!gate) gate = new InputGate();  // lives as long as the program; holds no resource
  return gate;
}

}  // namespace

InputPause::InputPause() {
  InputGate* gate = Gate();
  if (gate->pauses++ == 0) qApp->installEventFilter(gate);
  QApplication::setOverrideCursor(Qt::BusyCursor);
}

InputPause::~InputPause() {
  QApplication::restoreOverrideCursor();
  InputGate* gate = Gate();
  // Inner pauses only lower the count; the filter and the held closes stay until the outermost
  // pause ends.
  if (--gate->pauses > 0) return;
  qApp->removeEventFilter(gate);
  std::vector<QPointer<QWidget>> closes;
  // The list is swapped out before any close runs, so a pause started by a closing window records
  // its own closes.
  closes.swap(gate->closesAsked);
  for (const QPointer<QWidget>& widget : closes) {
    // A widget deleted during the pause reads as null here and is skipped.
    if (widget) widget->close();
  }
}

bool InputPause::Active() { return Gate()->pauses > 0; }

}  // namespace zentrova
