#include "ui/controls/window.h"

#include <QCloseEvent>
#include <QTimer>

namespace zentrova {

Window::Window(QWidget* parent) : QWidget(parent, Qt::Window) {
  // Closing a window unloads it; loading it again builds a new one.
  setAttribute(Qt::WA_DeleteOnClose);
}

void Window::closeEvent(QCloseEvent* event) {
  if (CanBeClosed()) {
    closed_ = true;
    event->accept();
  } else {
    event->ignore();
  }
}

void Window::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (loaded_) PositionChanged();
  if (userMovable_) return;
  if (!event->spontaneous()) {
    keptPlace_ = pos();  // the program placed it
    return;
  }
  if (keptPlace_ && pos() != *keptPlace_ && !snapping_) {
    snapping_ = true;
    QTimer::singleShot(0, this, [this] {
      snapping_ = false;
      if (keptPlace_ && pos() != *keptPlace_) move(*keptPlace_);
    });
  }
}

void Window::KeepAt(const QPoint& place) {
  keptPlace_ = place;
  move(place);
}

void Window::UseDesignFont() {
  // The designs use a 9-point face: 12 pixels on a 96-dpi screen.
  QFont designFont = font();
  designFont.setPixelSize(12);
  setFont(designFont);
}

void Window::SetUpDesign(const char* name, const QString& caption, QPoint place, QSize client) {
  setObjectName(QString::fromUtf8(name));
  setWindowTitle(caption);
  UseDesignFont();
  move(place);
  resize(client);
}

void Window::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (loaded_ && event->type() == QEvent::WindowStateChange) PositionChanged();
}

WindowSlot::WindowSlot(Factory factory) : factory_(std::move(factory)) {}

WindowSlot::~WindowSlot() {
  if (!modal_) delete window_.data();
}

Window* WindowSlot::Get() const { return window_ && !window_->closed_ ? window_.data() : nullptr; }

Window* WindowSlot::Load(Mode mode) {
  if (Get()) {
    Window* loaded = Get();
    if (loaded->isMinimized()) {
      loaded->setWindowState(loaded->windowState() & ~Qt::WindowMinimized);
      loaded->show();
    } else {
      loaded->raise();
      loaded->activateWindow();
    }
    return loaded;
  }
  if (!factory_) return nullptr;
  std::unique_ptr<Window> built = factory_();
  if (!built) return nullptr;
  Window* window = built.release();
  window_ = window;
  if (pendingPlace_) window->move(*pendingPlace_);
  bool visible = pendingVisible_.value_or(true);
  pendingPlace_.reset();
  pendingVisible_.reset();
  window->Created();
  if (!Get()) return nullptr;  // the created event unloaded its own window
  window->loaded_ = true;
  window->PositionChanged();
  if (!Get()) return nullptr;
  modal_ = mode == Mode::Modal;
  if (!modal_) {
    if (visible) window->show();
    return window;
  }
  // No loop of its own: the window blocks input to the others until it closes
  // and then deletes itself; whatever follows it runs from its own handlers.
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  return window;
}

void WindowSlot::SetPlace(int left, int top) {
  if (Window* window = Get()) {
    window->move(left, top);
  } else {
    pendingPlace_ = QPoint(left, top);
  }
}

void WindowSlot::SetVisible(bool visible) {
  if (Window* window = Get()) {
    window->setVisible(visible);
  } else {
    pendingVisible_ = visible;
  }
}

void WindowSlot::Unload() {
  Window* window = Get();
  if (!window) return;
  window->closed_ = true;
  window->hide();
  window->deleteLater();
}

}  // namespace zentrova
