// Drives a modal window in a window test: runs `inside` with the modal window
// of type W that `open` brings up, and expects `open` to have returned once
// `inside` led the window to close.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

namespace zentrova::fakes {

template <class W>
void WhileModal(const std::function<void()>& open, const std::function<void(W*)>& inside) {
  bool ran = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* modal = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!modal || ran) return;
    ran = true;
    poll.stop();
    inside(modal);
  });
  poll.start(2);
  open();
  EXPECT_TRUE(ran);
}

}  // namespace zentrova::fakes
