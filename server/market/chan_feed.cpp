#include "server/market/chan_feed.h"

#include "server/chan/chan_diff.h"
#include "wire/log.h"

#include <QSet>

#include <cmath>

namespace pqs {
namespace {

const int kStockPeriods[4] = {60, 300, 1800, 86400};
const int kFuturesPeriods[4] = {15, 60, 300, 1800};

bool sameLevel(const ChanLevelResult &a, const ChanLevelResult &b) {
  return barChange(a.bars, b.bars).kind == TailChange::Kind::unchanged &&
         fractalChange(a.fractals, b.fractals).kind == TailChange::Kind::unchanged &&
         zhongShuChange(a.zhongshu, b.zhongshu).kind == TailChange::Kind::unchanged &&
         a.wght == b.wght && a.opportunities.size() == b.opportunities.size();
}

}  // namespace

ChanFeed::ChanFeed(const BarSource &source, const MarketClock &clock, int warmupMs, int threads,
                   QObject *parent)
    : QObject(parent), _source(source), _clock(clock), _warmupMs(warmupMs) {
  _pool.setMaxThreadCount(std::max(1, threads));
}

ChanFeed::~ChanFeed() {
  // Results still queued for this object are dropped with it.
  _pool.waitForDone();
}

int ChanFeed::periodSeconds(const Instrument &instrument, int level) {
  return instrument.kind == Instrument::Kind::Stock ? kStockPeriods[level] : kFuturesPeriods[level];
}

// The form the real server sends (2024-03-15, 2024-03-15 10:30:00); clients
// cut axis labels out of this text by position.
QString ChanFeed::barTimeText(const MarketBar &bar, int periodSeconds) {
  return periodSeconds >= 86400 ? bar.end.date().toString(Qt::ISODate)
                                : bar.end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool ChanFeed::ready(const Instrument &instrument) {
  Entry &e = _entries[instrument.code];
  if (!e.sinceFirstAsk.isValid()) e.sinceFirstAsk.start();
  if (!e.chan && !e.computing) _start(instrument, e);
  return isReady(instrument);
}

bool ChanFeed::isReady(const Instrument &instrument) const {
  const auto it = _entries.find(instrument.code);
  return it != _entries.end() && it->second.chan && it->second.sinceFirstAsk.isValid() &&
         it->second.sinceFirstAsk.elapsed() >= _warmupMs;
}

ChanFeed::Snapshot ChanFeed::latest(const Instrument &instrument) const {
  const auto it = _entries.find(instrument.code);
  return it == _entries.end() ? nullptr : it->second.chan;
}

void ChanFeed::refresh(const Instrument &instrument) {
  Entry &e = _entries[instrument.code];
  if (!e.sinceFirstAsk.isValid()) e.sinceFirstAsk.start();
  if (e.computing || (e.chan && e.chan->stepStamp == _source.stepStamp(instrument, _clock.now())))
    return;
  _start(instrument, e);
}

void ChanFeed::whenComputed(const Instrument &instrument, QObject *context, Done done) {
  Entry &e = _entries[instrument.code];
  if (!e.sinceFirstAsk.isValid()) e.sinceFirstAsk.start();
  if (e.chan) {
    done(e.chan);
    return;
  }
  e.waiters.push_back({context, std::move(done)});
  if (!e.computing) _start(instrument, e);
}

void ChanFeed::_start(const Instrument &instrument, Entry &e) {
  e.computing = true;
  const QDateTime at = _clock.now();
  const qint64 stamp = _source.stepStamp(instrument, at);
  // The worker reads the previous result only; nobody changes a snapshot.
  _pool.start([this, &instrument, at, stamp, previous = e.chan] {
    auto next = std::make_shared<InstrumentChan>(computeAt(instrument, at));
    next->stepStamp = stamp;
    bool changed = !previous;
    for (size_t level = 0; previous && level < next->levels.size() && !changed; ++level)
      changed = !sameLevel(previous->levels[level], next->levels[level]);
    next->structureRevision = (previous ? previous->structureRevision : 0) + (changed ? 1 : 0);
    QMetaObject::invokeMethod(
        this, [this, code = instrument.code, next, changed] { _land(code, next, changed); },
        Qt::QueuedConnection);
  });
}

void ChanFeed::_land(const QString &code, Snapshot next, bool changed) {
  Entry &e = _entries[code];
  e.computing = false;
  Snapshot before = std::exchange(e.chan, std::move(next));
  const std::vector<Waiter> waiters = std::exchange(e.waiters, {});
  for (const Waiter &w : waiters)
    if (w.context) w.done(e.chan);
  Q_EMIT updated(code, before, changed);
}

void ChanFeed::computeAtLater(const Instrument &instrument, const QDateTime &at, QObject *context,
                              std::function<void(InstrumentChan)> done) {
  _pool.start([this, &instrument, at, context = QPointer<QObject>(context),
               done = std::move(done)]() mutable {
    auto result = std::make_shared<InstrumentChan>(computeAt(instrument, at));
    QMetaObject::invokeMethod(
        this,
        [context, done = std::move(done), result] {
          if (context) done(std::move(*result));
        },
        Qt::QueuedConnection);
  });
}

void ChanFeed::markSharedStarts(const Instrument &instrument,
                                std::array<ChanLevelResult, 4> &levels) {
  static const QString kA2Text = QStringLiteral("大小级别起点一致，服务端按同笔规则形成新的A点。");
  auto parse = [](const pq::ChanFractal &f) {
    const QString t = f.time().toQString();
    return t.size() == 10 ? QDateTime(QDate::fromString(t, Qt::ISODate), QTime(23, 59, 59), Qt::UTC)
                          : QDateTime::fromString(t, Qt::ISODate);
  };
  for (int low = 0; low < 3; ++low) {
    const int highPeriod = periodSeconds(instrument, low + 1);
    const auto &higher = levels[size_t(low + 1)].fractals;
    auto shared = [&](const pq::ChanFractal &f) {
      if (f.structureFlag != QLatin1String("A")) return false;
      const QDateTime t = parse(f);
      for (const auto &g : higher) {
        if (g.structureFlag != QLatin1String("A") || g.isTop() != f.isTop()) continue;
        const QDateTime end = parse(g);
        const bool inside =
            highPeriod >= 86400 ? t.date() == end.date() : t > end.addSecs(-highPeriod) && t <= end;
        if (inside && std::abs(g.price() - f.price()) < instrument.priceTick / 2) return true;
      }
      return false;
    };
    auto mark = [&](pq::ChanFractal &f) {
      f.reasonCode = QStringLiteral("A2");
      f.reasonText = kA2Text + f.reasonText;
    };
    ChanLevelResult &level = levels[size_t(low)];
    QSet<qint64> marked;  // middle bar indices, so pivot copies follow
    for (auto &f : level.fractals)
      if (shared(f)) {
        mark(f);
        marked.insert(f.middleBar.index);
      }
    if (marked.isEmpty()) continue;
    auto follow = [&](pq::ChanFractal &f) {
      if (f.structureFlag == QLatin1String("A") && marked.contains(f.middleBar.index)) mark(f);
    };
    for (auto &z : level.zhongshu) {
      for (auto &m : z.members) follow(m);
      if (z.bd) follow(*z.bd);
      if (z.ce) follow(*z.ce);
    }
  }
}

InstrumentChan ChanFeed::computeAt(const Instrument &instrument, const QDateTime &now) const {
  InstrumentChan out;
  for (int level = 0; level < 4; ++level) {
    const int period = periodSeconds(instrument, level);
    const auto bars = _source.series(instrument, period, now, kLevelBars);
    ChanLevelInput input;
    input.market = instrument.kind == Instrument::Kind::Stock ? pq::MarketKind::stock
                                                              : pq::MarketKind::futures;
    input.order = level;
    input.firstIndex = bars.empty() ? 0 : bars.front().index;
    input.lastBarFinal = bars.empty() || bars.back().isFinal;
    input.bars.reserve(bars.size());
    for (const auto &b : bars)
      input.bars.push_back(
          RawBar{barTimeText(b, period).toStdString(), b.open, b.high, b.low, b.close, b.volume});
    out.levels[size_t(level)] = computeChanLevel(input);
  }
  markSharedStarts(instrument, out.levels);
  return out;
}

}  // namespace pqs
