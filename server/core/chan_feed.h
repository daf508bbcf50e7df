#pragma once

#include "chan/chan_level.h"
#include "wire/models/kline_period.h"
#include "core/market_clock.h"
#include "core/market_model.h"

#include <QElapsedTimer>
#include <QHash>

#include <unordered_map>

#include <array>
#include <memory>

namespace pqs {

// The structures of one instrument at its four levels, as last computed.
struct InstrumentChan {
  std::array<ChanLevelResult, pq::kChanLevelCount> levels;
  qint64 structureRevision = 0;  // grows with every recompute that changed something
  qint64 stepStamp = -1;         // market step the levels were computed at
};

// Computes and caches the Chan structures of instruments from the market
// model on the market clock. An instrument "warms up" for a while after it
// is first asked for, as the real engine does while it loads history.
class ChanFeed {
 public:
  static constexpr int kLevelBars = 2200;

  ChanFeed(const MarketModel &model, const MarketClock &clock, int warmupMs);

  // Starts the warm-up on first call; true once it is over.
  bool ready(const Instrument &instrument);
  // The current structures, recomputed when the market has moved on.
  const InstrumentChan &current(const Instrument &instrument);
  // Recomputes when the market moved; the previous result goes to `before`
  // and true is returned when anything was recomputed.
  bool refresh(const Instrument &instrument, InstrumentChan *before);

  // The structures as they stood at market time `at` (for queries that end
  // in the past); not cached.
  InstrumentChan computeAt(const Instrument &instrument, const QDateTime &at) const;

  static int periodSeconds(const Instrument &instrument, int level);
  // Marks "A2" on start points that a lower level shares with the next
  // higher level: the same extreme, inside the higher level's bar.
  static void markSharedStarts(const Instrument &instrument,
                               std::array<ChanLevelResult, pq::kChanLevelCount> &levels);
  static QString barTimeText(const MarketBar &bar, int periodSeconds);

 private:
  struct Entry {
    QElapsedTimer sinceFirstAsk;
    std::unique_ptr<InstrumentChan> chan;
  };
  InstrumentChan compute(const Instrument &instrument, qint64 stepStamp,
                         qint64 previousRevision) const;
  qint64 stepStamp() const;

  const MarketModel &_model;
  const MarketClock &_clock;
  int _warmupMs;
  std::unordered_map<QString, Entry> _entries;
};

}  // namespace pqs
