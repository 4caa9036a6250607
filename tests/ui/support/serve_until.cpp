/*
 * Like the header's ServeUntil, but with the time limit given in ms: events are served in 5 ms
 * slices, then one last full pass.
 */
#include "support/serve_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace zentrova::test_support {

bool ServeUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QCoreApplication::processEvents();
  return true;
}

}  // namespace zentrova::test_support
