// What the window benchmarks share: a program without a courier list, the
// settling of the windows before the measure, and how long the UI thread goes
// without serving its event loop (a 1 ms timer whose longest gap between two
// ticks is the longest block).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "ui/courier_list_source.h"

namespace zentrova::bench {

// The windows' company lists stay empty: the benchmarks pick no company.
class NoCouriers : public CourierListSource {
 public:
  bool LoadInto(TextTable&) override { return true; }  // the run needs no company list
};

// A user starts a run in a window that is already on screen: its first layout
// and paint (fonts loaded on first use among them) come before the measure.
inline void SettleWindows() {
  QElapsedTimer settling;
  settling.start();
  while (settling.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct UiBlocks {
  int64_t longestMs = 0;
  int64_t longestEndsAtMs = 0;  // after the start
  int over50 = 0;
};

// Runs `start` (the command, on the UI thread: its time counts as the first
// gap), then serves the event loop while `busy` holds, and reports the gaps
// on stderr.
inline UiBlocks MeasureUiBlocks(const std::function<void()>& start, const std::function<bool()>& busy) {
  UiBlocks blocks;
  QElapsedTimer sinceTick;
  QElapsedTimer sinceStart;
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const int64_t gap = sinceTick.restart();
    if (gap > 50) ++blocks.over50;
    if (gap > blocks.longestMs) {
      blocks.longestMs = gap;
      blocks.longestEndsAtMs = sinceStart.elapsed();
    }
  });
  sinceTick.start();
  sinceStart.start();
  probe.start();
  start();
  while (busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
  probe.stop();
  std::fprintf(stderr, "ui gaps over 50 ms: %d; longest %lld ms, ending %lld ms after the start\n", blocks.over50,
               static_cast<long long>(blocks.longestMs), static_cast<long long>(blocks.longestEndsAtMs));
  return blocks;
}

// The same probe over `ms` milliseconds with nothing going: what the machine
// itself (other processes, the scheduler) holds the UI thread for.
inline UiBlocks MeasureIdleUiBlocks(int64_t ms) {
  QElapsedTimer idle;
  return MeasureUiBlocks([&] { idle.start(); }, [&] { return idle.elapsed() < ms; });
}

}  // namespace zentrova::bench
