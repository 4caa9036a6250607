/*
 * Wraps a precise QTimer whose timeout is forwarded as Tick. SetPeriod clamps a negative period to
 * 0, and a period of 0 stops the timer.
 */
#include "ui/controls/period_timer.h"

namespace zentrova {

PeriodTimer::PeriodTimer(QObject* parent) : QObject(parent) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &PeriodTimer::Tick);
}

void PeriodTimer::SetPeriod(int milliseconds) {
  period_ = std::max(milliseconds, 0);
  if (period_ == 0) {
    timer_.stop();
    return;
  }
  timer_.start(period_);
}

}  // namespace zentrova
