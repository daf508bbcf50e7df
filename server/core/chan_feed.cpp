/*
 * Turns the market model's bars into structures at four levels per instrument, marks the start
 * points that neighbouring levels share, and caches the result by instrument code. The cache is
 * keyed to the market step: within one step refresh keeps what it has, and in a later one it
 * computes all four levels again and raises the revision only if they differ from the cached ones.
 * computeAt does the same work for a given time without touching the cache.
 */
#include "core/chan_feed.h"

#include "chan/chan_diff.h"
#include "wire/log.h"

#include <QSet>

#include <cmath>

namespace pqs {
namespace {

// Seconds per bar, indexed by level. The order must stay ascending, since markSharedStarts takes
// level + 1 as the coarser one.
const int kStockPeriods[4] = {60, 300, 1800, 86400};
const int kFuturesPeriods[4] = {15, 60, 300, 1800};

bool sameLevel(const ChanLevelResult &a, const ChanLevelResult &b) {
  return barChange(a.bars, b.bars).kind == TailChange::Kind::unchanged &&
         fractalChange(a.fractals, b.fractals).kind == TailChange::Kind::unchanged &&
         zhongShuChange(a.zhongshu, b.zhongshu).kind == TailChange::Kind::unchanged &&
         a.wght == b.wght && a.opportunities.size() == b.opportunities.size();
}

}  // namespace

ChanFeed::ChanFeed(const MarketModel &model, const MarketClock &clock, int warmupMs)
    : _model(model), _clock(clock), _warmupMs(warmupMs) {}

int ChanFeed::periodSeconds(const Instrument &instrument, int level) {
  return instrument.kind == Instrument::Kind::Stock ? kStockPeriods[level] : kFuturesPeriods[level];
}

// The form the real server sends (2024-03-15, 2024-03-15 10:30:00); clients
// cut axis labels out of this text by position.
QString ChanFeed::barTimeText(const MarketBar &bar, int periodSeconds) {
  return periodSeconds >= 86400 ? bar.end.date().toString(Qt::ISODate)
                                : bar.end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

qint64 ChanFeed::stepStamp() const {
  // Integer division gives all times within one step the same stamp, which is what lets refresh
  // skip work.
  return _clock.now().toSecsSinceEpoch() / MarketModel::kStepSeconds;
}

bool ChanFeed::ready(const Instrument &instrument) {
  Entry &e = _entries[instrument.code];
  // refresh starts this timer too, so asking for structures also begins the warm-up.
  if (!e.sinceFirstAsk.isValid()) e.sinceFirstAsk.start();
  return e.sinceFirstAsk.elapsed() >= _warmupMs;
}

// Compares levels 0 with 1, 1 with 2 and 2 with 3, so the top level is never marked. Marking
// leaves structureFlag alone, so a point marked against the level above still counts as an "A" for
// the level below.
void ChanFeed::markSharedStarts(const Instrument &instrument,
                                std::array<ChanLevelResult, 4> &levels) {
  static const QString kA2Text = QStringLiteral("大小级别起点一致，服务端按同笔规则形成新的A点。");
  auto parse = [](const pq::ChanFractal &f) {
    const QString t = f.time().toQString();
    // Ten characters is the date-only form barTimeText gives daily bars; it is read as the last
    // second of that day.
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
        // A bar is stamped with its end, so it covers the time after end - period up to and
        // including end. A 300-second bar stamped 10:30:00 takes in 10:26:00 and 10:30:00, but
        // 10:25:00 belongs to the bar before.
        const bool inside =
            highPeriod >= 86400 ? t.date() == end.date() : t > end.addSecs(-highPeriod) && t <= end;
        // Half a tick absorbs floating-point noise: with a tick of 0.01, prices less than 0.005
        // apart are the same extreme.
        if (inside && std::abs(g.price() - f.price()) < instrument.priceTick / 2) return true;
      }
      return false;
    };
    auto mark = [&](pq::ChanFractal &f) {
      f.reasonCode = QStringLiteral("A2");
      // Prepends to the existing text, so a second run over the same levels would repeat the
      // sentence.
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

InstrumentChan ChanFeed::compute(const Instrument &instrument, qint64 stamp,
                                 qint64 previousRevision) const {
  InstrumentChan out = computeAt(instrument, _clock.now());
  out.stepStamp = stamp;
  out.structureRevision = previousRevision;
  return out;
}

InstrumentChan ChanFeed::computeAt(const Instrument &instrument, const QDateTime &now) const {
  InstrumentChan out;
  for (int level = 0; level < 4; ++level) {
    const int period = periodSeconds(instrument, level);
    const auto bars = _model.series(instrument, period, now, kLevelBars);
    ChanLevelInput input;
    input.market = instrument.kind == Instrument::Kind::Stock ? pq::MarketKind::stock
                                                              : pq::MarketKind::futures;
    input.order = level;
    input.firstIndex = bars.empty() ? 0 : bars.front().index;
    // An empty series counts as final with index 0, which keeps front() and back() off an empty
    // container.
    input.lastBarFinal = bars.empty() || bars.back().isFinal;
    input.bars.reserve(bars.size());
    for (const auto &b : bars)
      input.bars.push_back(
          RawBar{barTimeText(b, period).toStdString(), b.open, b.high, b.low, b.close, b.volume});
    out.levels[size_t(level)] = computeChanLevel(input);
  }
  // Needs all four levels filled, as each is compared with the next one up.
  markSharedStarts(instrument, out.levels);
  return out;
}

const InstrumentChan &ChanFeed::current(const Instrument &instrument) {
  refresh(instrument, nullptr);
  // refresh leaves chan set on both of its return paths. The reference holds only until a refresh
  // in a later step replaces the object.
  return *_entries[instrument.code].chan;
}

bool ChanFeed::refresh(const Instrument &instrument, InstrumentChan *before) {
  Entry &e = _entries[instrument.code];
  if (!e.sinceFirstAsk.isValid()) e.sinceFirstAsk.start();
  const qint64 stamp = stepStamp();
  if (e.chan && e.chan->stepStamp == stamp) return false;
  InstrumentChan next = compute(instrument, stamp, e.chan ? e.chan->structureRevision : 0);
  // A first result counts as a change, taking the revision from 0 to 1.
  bool changed = !e.chan;
  for (int level = 0; e.chan && level < 4 && !changed; ++level)
    changed = !sameLevel(e.chan->levels[size_t(level)], next.levels[size_t(level)]);
  if (changed) ++next.structureRevision;
  // Must follow the comparison, because the move empties the cached result. The caller gets the
  // old structures even when nothing changed; on a first computation or within the same step,
  // before is left untouched.
  if (before && e.chan) *before = std::move(*e.chan);
  e.chan = std::make_unique<InstrumentChan>(std::move(next));
  return changed;
}

}  // namespace pqs
