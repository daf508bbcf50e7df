#pragma once

#include "server/market/market_universe.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMutex>

#include <memory>
#include <vector>

namespace pqs {

// One raw market bar of a level, labelled by its end time (market local time).
struct MarketBar {
  qint64 index = 0;  // position since the model's epoch; consecutive bars differ by one
  QDateTime end;     // held as UTC, read as market local time
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  bool isFinal = true;
};

// The day-level facts a quote needs.
struct DayQuote {
  double open = 0, high = 0, low = 0, last = 0, prevClose = 0, volume = 0, amount = 0;
  bool trading = false;  // a session of the day has started
};

// Deterministic market data: the same seed, instrument and market time always
// give the same bars. Daily closes follow a seeded random walk from a fixed
// epoch; each trading day's path is a seeded bridge from its open to that
// close in 15-second steps, so intraday and daily bars agree. Safe to use
// from several threads: structures are computed off the event loop.
class MarketModel {
 public:
  explicit MarketModel(quint64 seed) : _seed(seed) {}

  static constexpr int kStepSeconds = 15;
  static QDate epoch() { return QDate(2015, 1, 5); }  // a Monday

  // The last `maxBars` bars of a period up to `marketNow`; the last one may be
  // still forming (isFinal false).
  std::vector<MarketBar> series(const Instrument &instrument, int periodSeconds,
                                const QDateTime &marketNow, int maxBars) const;

  DayQuote quote(const Instrument &instrument, const QDateTime &marketNow) const;

  // Trading days are weekdays; ordinal 0 is the epoch.
  static qint64 tradingOrdinal(const QDate &day);  // day must be a weekday
  static QDate tradingDay(qint64 ordinal);
  static bool isTradingDay(const QDate &day) { return day.dayOfWeek() <= 5; }
  // Start of each session of a trading day in market time (night sessions fall
  // on the previous weekday evening).
  static std::vector<std::pair<QDateTime, QDateTime>> sessionTimes(const Instrument &instrument,
                                                                   qint64 ordinal);
  static int stepsPerDay(const Instrument &instrument);
  static int barsPerDay(const Instrument &instrument, int periodSeconds);

 private:
  struct Step {
    double open, high, low, close, volume;
  };
  double _dailyClose(const Instrument &instrument, qint64 ordinal) const;
  double _dayOpen(const Instrument &instrument, qint64 ordinal) const;
  std::shared_ptr<const std::vector<Step>> _daySteps(const Instrument &instrument,
                                                     qint64 ordinal) const;
  // The trading day in progress or last finished at `marketNow`, and how many
  // of its steps are complete.
  void _position(const Instrument &instrument, const QDateTime &marketNow, qint64 *ordinal,
                 int *stepsDone, bool *started) const;
  std::vector<MarketBar> _dayBars(const Instrument &instrument, qint64 ordinal, int periodSeconds,
                                  int stepsDone) const;
  // A finished day's daily bar without its intraday path, for days older
  // than any intraday level reaches back.
  MarketBar _summaryDailyBar(const Instrument &instrument, qint64 ordinal) const;
  static constexpr int kIntradayDays = 320;

  quint64 _seed;
  // Guards the caches below, only while looking up or storing: the values
  // are computed outside it, and the same inputs always give the same ones.
  mutable QMutex _cacheMutex;
  mutable QHash<QString, std::vector<double>> _closes;  // per code, from the epoch
  mutable QHash<QString, QHash<qint64, std::shared_ptr<const std::vector<Step>>>>
      _steps;  // bounded per code
  // Bars of finished days never change: per code and period, by ordinal.
  mutable QHash<QString, QHash<qint64, std::vector<MarketBar>>> _finished;
};

}  // namespace pqs
