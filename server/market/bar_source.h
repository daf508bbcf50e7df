#pragma once

#include "server/market/market_universe.h"

#include <QDateTime>
#include <QString>

#include <span>
#include <vector>

namespace pqs {

struct StockProfileFacts;

// One raw market bar of a level, labelled by its end time (market local time).
struct MarketBar {
  qint64 index = 0;  // position in the source's series; consecutive bars differ by one
  QDateTime end;     // held as UTC, read as market local time; a daily bar's is its date
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  bool isFinal = true;
};

// The day-level facts a quote needs.
struct DayQuote {
  double open = 0, high = 0, low = 0, last = 0, prevClose = 0, volume = 0, amount = 0;
  bool trading = false;  // a session of the day has started
};

// Where the stand-in's market comes from: its instruments and their bars at
// any market time. The Chan feed, the focus stream, quotes, search, hot
// lists and futures queries read the market only through this. Safe to use
// from several threads: structures are computed off the event loop.
class BarSource {
 public:
  virtual ~BarSource() = default;

  // Every instrument, at addresses that stay put for the source's life.
  virtual std::span<const Instrument> instruments() const = 0;
  // Accepts any letter case and the bare six digits of a stock.
  virtual const Instrument *find(const QString &code) const = 0;
  // A contract by exchange and instrument id, in any letter case.
  virtual const Instrument *findFutures(const QString &exchange,
                                        const QString &instrumentId) const = 0;
  // False once an instrument is known to have no bars at all: search and the
  // hot lists leave it out.
  virtual bool listed(const Instrument &) const { return true; }

  // The last `maxBars` bars of a period up to `marketNow`; the last one may
  // be still forming (isFinal false).
  virtual std::vector<MarketBar> series(const Instrument &instrument, int periodSeconds,
                                        const QDateTime &marketNow, int maxBars) const = 0;
  // `series` of several periods at once, in their order: a source that
  // builds them from the same finer data builds that once.
  virtual std::vector<std::vector<MarketBar>> seriesOf(const Instrument &instrument,
                                                       std::span<const int> periodSeconds,
                                                       const QDateTime &marketNow,
                                                       int maxBars) const {
    std::vector<std::vector<MarketBar>> out;
    for (const int seconds : periodSeconds)
      out.push_back(series(instrument, seconds, marketNow, maxBars));
    return out;
  }
  // Lets go of what is kept to answer for the instrument's bars quickly; it
  // is read or made again when next asked for.
  virtual void drop(const Instrument &) const {}
  virtual DayQuote quote(const Instrument &instrument, const QDateTime &marketNow) const = 0;
  // A quote cheap enough to take of every instrument at once, for ranking
  // them; it may leave out what only the instrument's intraday bars tell.
  virtual DayQuote rankingQuote(const Instrument &instrument, const QDateTime &marketNow) const {
    return quote(instrument, marketNow);
  }
  // When the last trade a quote at `marketNow` includes took place.
  virtual QDateTime lastTradeTime(const Instrument &instrument,
                                  const QDateTime &marketNow) const = 0;
  // A number that grows whenever the instrument's bars at `marketNow` may
  // differ from those at an earlier market time: equal stamps, equal bars.
  virtual qint64 stepStamp(const Instrument &instrument, const QDateTime &marketNow) const = 0;

  // The fixed facts of a stock's profile; nullptr when the source knows none.
  virtual const StockProfileFacts *profileFacts(const Instrument &instrument) const = 0;
  // Where the prices come from, as a stock profile names it.
  virtual QString sourceName() const = 0;
};

}  // namespace pqs
