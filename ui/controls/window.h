// Top-level windows and their loading.
// A Window is built (its controls laid out) by its constructor; its Created()
// runs inside the load, before it is shown. A WindowSlot stands for one window
// of the program whether or not it is loaded: loading a loaded window makes no
// second one but restores it when minimised, else brings it to the front; a
// place or visibility set on the slot before the load applies at the load.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/controls/ui_poster.h"

namespace zentrova {

class Window : public QWidget {
  Q_OBJECT
 public:
  explicit Window(QWidget* parent = nullptr);

  bool IsLoaded() const { return loaded_; }
  // Hands work from other threads to this window on the UI thread; dropped once the window goes.
  UiPoster::Handle Poster() const { return poster_.GetHandle(); }
  // Side windows that the user may not close (the close button does nothing).
  void SetRefuseClose(bool refuse) { refuseClose_ = refuse; }

 protected:
  // The created event; runs inside the load.
  virtual void Created() {}
  // The window moved, was minimised or restored; also once right after Created().
  virtual void PositionChanged() {}
  // Asked before the window closes; false keeps it open.
  virtual bool CanBeClosed() { return !refuseClose_; }

  // A window the user cannot drag: a move the user makes is undone, a move the
  // program makes becomes the window's place.
  void SetUserMovable(bool movable) { userMovable_ = movable; }
  // Moves the window to `place` and keeps it there.
  void KeepAt(const QPoint& place);
  // Gives the window the face size its layout was designed for.
  void UseDesignFont();
  // The design's set-up of a window: its name (objectName), caption, the face
  // size above, its first place and its client size.
  void SetUpDesign(const char* name, const QString& caption, QPoint place, QSize client);

  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class WindowSlot;

  bool loaded_ = false;
  bool closed_ = false;
  bool refuseClose_ = false;
  bool userMovable_ = true;
  std::optional<QPoint> keptPlace_;
  bool snapping_ = false;
  // Every window's poster is this one, so no window can place its own wrongly. It is made before
  // the window's own members (they may hand it out as they are built) and goes after them and
  // before the controls, which QWidget deletes: posted work runs only from the event loop, never
  // while a window is being destroyed, and whatever is still queued dies with the poster.
  UiPoster poster_;
};

class WindowSlot {
 public:
  using Factory = std::function<std::unique_ptr<Window>()>;
  enum class Mode { NotModal, Modal };

  explicit WindowSlot(Factory factory = {});
  ~WindowSlot();  // destroys a window still loaded, unless it was loaded modal
  WindowSlot(const WindowSlot&) = delete;
  WindowSlot& operator=(const WindowSlot&) = delete;

  void SetFactory(Factory factory) { factory_ = std::move(factory); }

  // Loads the window (or restores / raises the loaded one) and returns it.
  // Modal: the window blocks input to the other windows until it closes, and
  // lives until then even when the slot goes first (its owner, the parent
  // widget, takes it along if that goes before). Returns at once either way.
  Window* Load(Mode mode = Mode::NotModal);
  bool IsLoaded() const { return Get() != nullptr; }
  Window* Get() const;  // nullptr when not loaded (or closed and on its way out)
  template <class W>
  W* As() const { return qobject_cast<W*>(Get()); }

  // The outer place (screen pixels); a window not yet loaded opens there.
  void SetPlace(int left, int top);
  // Shows or hides the loaded window; before the load, decides whether the load shows it.
  void SetVisible(bool visible);
  // Unloads the window without asking CanBeClosed (safe from its own handlers).
  void Unload();

 private:
  Factory factory_;
  QPointer<Window> window_;
  std::optional<QPoint> pendingPlace_;
  std::optional<bool> pendingVisible_;
  bool modal_ = false;
};

}  // namespace zentrova
