#pragma once

#include "server/chan/chan_level.h"
#include "server/market/bar_source.h"
#include "server/market/market_clock.h"
#include "wire/models/kline_period.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <array>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pqs {

// The structures of one instrument at its four levels, as last computed.
struct InstrumentChan {
  std::array<ChanLevelResult, pq::kChanLevelCount> levels;
  qint64 structureRevision = 0;  // grows with every recompute that changed something
  qint64 stepStamp = -1;         // the source's step stamp the levels were computed at
};

// Computes and caches the Chan structures of instruments from the bar source
// on the market clock. Computing takes long, so it runs on a small
// worker pool, one computation per instrument at a time shared by everyone
// who asks; results land on the thread that owns the feed. An instrument
// may be made to "warm up" for a while after it is first asked for, as the
// real engine does while it loads history. The structures of only so many
// instruments are kept: beyond the budget, those least recently asked for
// are dropped, with what the source keeps for their bars, and computed
// again when next asked for.
class ChanFeed : public QObject {
  Q_OBJECT
 public:
  using Snapshot = std::shared_ptr<const InstrumentChan>;
  using Done = std::function<void(const Snapshot &)>;

  static constexpr int kLevelBars = 2200;

  ChanFeed(const BarSource &source, const MarketClock &clock, int warmupMs, int threads = 2,
           QObject *parent = nullptr);

  const BarSource &source() const { return _source; }
  // Waits for the computations still running.
  ~ChanFeed() override;

  // Starts the warm-up and the first computation on the first call; true
  // once the warm-up is over and structures exist.
  bool ready(const Instrument &instrument);
  // The same, without starting anything.
  bool isReady(const Instrument &instrument) const;
  // Counts the instrument as asked for now, for the order codes are
  // dropped in; starts nothing.
  void touch(const Instrument &instrument);
  // Asked for and not ready yet: computing or warming up.
  bool isLoading(const Instrument &instrument) const;
  // The structures as last computed; null before the first computation
  // lands. Never computes.
  Snapshot latest(const Instrument &instrument) const;
  // Starts a recomputation when the market has moved on since the last one
  // and none is running; `updated` tells when it lands.
  void refresh(const Instrument &instrument);
  // Computes the instrument in the background, one such at a time, so that
  // whoever asks for another meanwhile finds a worker free.
  void warm(const Instrument &instrument);
  // Calls `done` with the latest structures: at once when there are some,
  // else when the first computation lands; never once `context` is gone.
  void whenComputed(const Instrument &instrument, QObject *context, Done done);
  // The structures as the market stood at `at`, computed on a worker and
  // not cached; `done` is called as for whenComputed.
  void computeAtLater(const Instrument &instrument, const QDateTime &at, QObject *context,
                      std::function<void(InstrumentChan)> done);

  // The structures as they stood at market time `at`, computed here and now;
  // safe on any thread.
  InstrumentChan computeAt(const Instrument &instrument, const QDateTime &at) const;

  static int periodSeconds(const Instrument &instrument, int level);
  // Marks "A2" on start points that a lower level shares with the next
  // higher level: the same extreme, inside the higher level's bar.
  static void markSharedStarts(const Instrument &instrument,
                               std::array<ChanLevelResult, pq::kChanLevelCount> &levels);
  static std::string barTimeText(const MarketBar &bar, int periodSeconds);

  // Keeps the structures of at most `codes` instruments (at least one); a
  // code that is followed, computing or waited for is never dropped.
  void setCodeBudget(qint64 codes);
  // `follows(code)` true keeps the code's structures whatever the budget:
  // its followers' live pushes are worked out from them.
  void addFollowers(std::function<bool(const QString &code)> follows);

 Q_SIGNALS:
  // A computation landed. `before` is what was latest until now (null the
  // first time); `changed` says whether any structure differs from it.
  void updated(const QString &code, pqs::ChanFeed::Snapshot before, bool changed);
  // The code's structures were let go to keep within the budget.
  void dropped(const QString &code);

 private:
  struct Waiter {
    QPointer<QObject> context;
    Done done;
  };
  struct Entry {
    QElapsedTimer sinceFirstAsk;
    Snapshot chan;
    bool computing = false;
    std::vector<Waiter> waiters;
    quint64 asked = 0;  // when it was last asked for, by _asks
  };
  Entry &_asked(const Instrument &instrument);
  void _start(const Instrument &instrument, Entry &entry);
  void _land(const QString &code, Snapshot next, bool changed);
  void _warmNext();
  // Drops the least recently asked codes beyond the budget.
  void _keepWithinBudget();
  bool _followed(const QString &code) const;
  const BarSource &_source;
  const MarketClock &_clock;
  int _warmupMs;
  QThreadPool _pool;
  std::unordered_map<QString, Entry> _entries;
  quint64 _asks = 0;
  qint64 _budget = std::numeric_limits<qint64>::max();
  std::vector<std::function<bool(const QString &)>> _followers;
  std::deque<const Instrument *> _toWarm;
  QString _warming;  // the background computation running, if any
};

}  // namespace pqs
