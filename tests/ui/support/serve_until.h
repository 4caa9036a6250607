// Waiting in a window test: the UI thread serves its events meanwhile.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace zentrova::test_support {

// Serves the UI thread's events until `done` holds; false after 20 s.
inline bool ServeUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QCoreApplication::processEvents();
  return true;
}

}  // namespace zentrova::test_support
