#pragma once

#include <QDateTime>
#include <QElapsedTimer>

namespace pqs {

// Market time (China, UTC+8, held as a Qt::UTC date-time read as local
// market time) running `speed` market seconds per real second from the
// moment the server started.
class MarketClock {
 public:
  explicit MarketClock(double speed = 1.0, QDateTime start = {})
      : speed_(speed),
        start_(start.isValid() ? start : QDateTime::currentDateTimeUtc().addSecs(8 * 3600)) {
    elapsed_.start();
  }

  QDateTime now() const {
    return start_.addMSecs(qint64(double(elapsed_.elapsed()) * speed_));
  }
  double speed() const { return speed_; }

 private:
  double speed_;
  QDateTime start_;
  QElapsedTimer elapsed_;
};

}  // namespace pqs
