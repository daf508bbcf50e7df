#pragma once

#include "server/market/bar_source.h"
#include "server/market/exchange_calendar.h"
#include "server/market/market_universe.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMutex>

#include <memory>
#include <span>
#include <vector>

namespace pqs {

// Deterministic market data: the same seed, instrument and market time always
// give the same bars, numbered (MarketBar::index) from the model's epoch. Trading days are the
// exchanges' (ExchangeCalendar). Daily closes follow a seeded walk from a fixed epoch whose
// volatility clusters (GARCH) with heavy-tailed shocks; stocks keep within their daily price
// limits, and now and then news drives a run of limit days. Each trading day's path is a seeded
// bridge from its open to that close in 15-second steps, so intraday and daily bars agree; volume
// follows the size of the moves and the U of the trading day. Safe to use from several threads:
// structures are computed off the event loop.
class MarketModel {
 public:
  explicit MarketModel(quint64 seed) : _seed(seed) {}

  static constexpr int kStepSeconds = 15;
  static QDate epoch() { return ExchangeCalendar::origin(); }

  // The last `maxBars` bars of a period up to `marketNow`; the last one may be
  // still forming (isFinal false).
  std::vector<MarketBar> series(const Instrument &instrument, int periodSeconds,
                                const QDateTime &marketNow, int maxBars) const;
  // The same for several periods at once, each day's intraday path made
  // once for all of them.
  std::vector<std::vector<MarketBar>> series(const Instrument &instrument,
                                             std::span<const int> periodSeconds,
                                             const QDateTime &marketNow, int maxBars) const;
  // Lets go of the intraday paths and bars kept for the instrument; the
  // daily walk stays, as quotes of every instrument read it.
  void forget(const Instrument &instrument) const;

  DayQuote quote(const Instrument &instrument, const QDateTime &marketNow) const;

 private:
  struct Step {
    double open, high, low, close, volume;
  };
  // What the daily walk decided for a day; its intraday path follows it.
  struct Day {
    double open = 0, close = 0;
    double sigma = 0;       // the day's volatility of log returns
    double volume = 0;      // shares traded
    bool onePrice = false;  // opened at a limit and never left it
    bool sealed = false;    // a limit close that holds from the moment it is reached
  };
  using Walk = std::shared_ptr<const std::vector<Day>>;
  // The code's days from the epoch, at least through `ordinal`.
  Walk _walk(const Instrument &instrument, qint64 ordinal) const;
  static double _previousClose(const Instrument &instrument, const std::vector<Day> &walk,
                               qint64 ordinal);
  std::shared_ptr<const std::vector<Step>> _daySteps(const Instrument &instrument,
                                                     qint64 ordinal) const;
  // The trading day in progress or last finished at `marketNow`, and how many
  // of its steps are complete.
  void _position(const Instrument &instrument, const QDateTime &marketNow, qint64 *ordinal,
                 int *stepsDone, bool *started) const;
  std::vector<MarketBar> _dayBars(const Instrument &instrument, qint64 ordinal,
                                  const std::vector<Step> &steps, int periodSeconds,
                                  int stepsDone) const;
  // A finished day's daily bar without its intraday path, for days older
  // than any intraday level reaches back.
  MarketBar _summaryDailyBar(const Instrument &instrument, const std::vector<Day> &walk,
                             qint64 ordinal) const;
  static constexpr int kIntradayDays = 320;

  quint64 _seed;
  // Guards the caches below, only while looking up or storing: the values
  // are computed outside it, and the same inputs always give the same ones.
  mutable QMutex _cacheMutex;
  // Per code, from the epoch; a longer walk replaces a shorter one, and
  // readers keep the one they took.
  mutable QHash<QString, Walk> _walks;
  mutable QHash<QString, QHash<qint64, std::shared_ptr<const std::vector<Step>>>>
      _steps;  // bounded per code
  // Bars of finished days never change: per code and period, by ordinal.
  mutable QHash<QString, QHash<qint64, std::vector<MarketBar>>> _finished;
};

}  // namespace pqs
