// Drives a modal window in a window test: runs `inside` with the modal window
// of type W that `open` brings up, serving the UI thread's events until
// `inside` has led the window to close (a modal window has no loop of its
// own: `open` returns at once, or when the work before the window is done).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "serve_until.h"

namespace zentrova::fakes {

template <class W>
void WhileModal(const std::function<void()>& open, const std::function<void(W*)>& inside) {
  bool ran = false;
  QPointer<W> shown;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* modal = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!modal || ran) return;
    ran = true;
    shown = modal;
    poll.stop();
    inside(modal);
  });
  poll.start(2);
  open();
  EXPECT_TRUE(test_support::ServeUntil([&] { return ran && (!shown || !shown->isVisible()); }))
      << "the modal window never came, or never closed";
  EXPECT_TRUE(ran);
}

}  // namespace zentrova::fakes
