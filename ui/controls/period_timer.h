// A timer set by its period: a period above 0 starts (or restarts) it with
// that many milliseconds, a period of 0 stops it.
#pragma once

#include <QObject>
#include <QTimer>

namespace zentrova {

class PeriodTimer : public QObject {
  Q_OBJECT
 public:
  explicit PeriodTimer(QObject* parent = nullptr);

  int Period() const { return period_; }
  void SetPeriod(int milliseconds);
  bool Running() const { return timer_.isActive(); }

 signals:
  void Tick();

 private:
  QTimer timer_;
  int period_ = 0;
};

}  // namespace zentrova
