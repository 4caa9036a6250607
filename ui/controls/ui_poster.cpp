#include "ui/controls/ui_poster.h"

#include <QObject>
#include <mutex>

namespace zentrova {

// The receiver lives on the UI thread. It is destroyed under the mutex, and a
// post happens under the same mutex, so no post ever targets a dead receiver;
// events already queued for it die with it.
struct UiPoster::Handle::Bridge {
  std::mutex mutex;
  QObject* receiver = nullptr;
};

bool UiPoster::Handle::Post(std::function<void()> work) const {
  if (!bridge_) return false;
  std::lock_guard lock(bridge_->mutex);
  if (!bridge_->receiver) return false;
  return QMetaObject::invokeMethod(bridge_->receiver, std::move(work), Qt::QueuedConnection);
}

UiPoster::UiPoster() {
  handle_.bridge_ = std::make_shared<Handle::Bridge>();
  handle_.bridge_->receiver = new QObject();
}

UiPoster::~UiPoster() {
  std::lock_guard lock(handle_.bridge_->mutex);
  delete handle_.bridge_->receiver;
  handle_.bridge_->receiver = nullptr;
}

}  // namespace zentrova
