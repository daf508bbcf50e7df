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
      : _speed(speed),
        _start(start.isValid() ? start : QDateTime::currentDateTimeUtc().addSecs(8 * 3600)) {
    _elapsed.start();
  }

  QDateTime now() const { return _start.addMSecs(qint64(double(_elapsed.elapsed()) * _speed)); }
  double speed() const { return _speed; }

 private:
  double _speed;
  QDateTime _start;
  QElapsedTimer _elapsed;
};

}  // namespace pqs
