#include "server/market/chan_feed.h"

#include "server/chan/chan_diff.h"
#include "wire/log.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace pqs {
namespace {

// Bar lengths in seconds by level, shortest first; markSharedStarts() relies on level + 1 being
// the longer period.
const int kStockPeriods[4] = {60, 300, 1800, 86400};
const int kFuturesPeriods[4] = {15, 60, 300, 1800};

// Bars, fractals and zhongshu go through the tail diffs, while opportunities are compared by count
// alone.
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

// The level indexes the tables directly and must be 0 to 3.
int ChanFeed::periodSeconds(const Instrument &instrument, int level) {
  return instrument.kind == Instrument::Kind::Stock ? kStockPeriods[level] : kFuturesPeriods[level];
}

// The form the real server sends (2024-03-15, 2024-03-15 10:30:00); clients
// cut axis labels out of this text by position. Written by hand: Qt's date
// formatting was most of the time a code's first computation took.
std::string ChanFeed::barTimeText(const MarketBar &bar, int periodSeconds) {
  const QDate date = bar.end.date();
  const bool daily = periodSeconds >= 86400;
  if (date.year() < 0 || date.year() > 9999)
    return (daily ? date.toString(Qt::ISODate)
                  : bar.end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .toStdString();
  char text[] = "0000-00-00 00:00:00";
  const auto digits = [&text](int at, int value, int width) {
    for (int k = width - 1; k >= 0; --k, value /= 10) text[at + k] = char('0' + value % 10);
  };
  digits(0, date.year(), 4);
  digits(5, date.month(), 2);
  digits(8, date.day(), 2);
  if (daily) return std::string(text, 10);
  const QTime time = bar.end.time();
  digits(11, time.hour(), 2);
  digits(14, time.minute(), 2);
  digits(17, time.second(), 2);
  return std::string(text, 19);
}

void ChanFeed::setCodeBudget(qint64 codes) {
  _budget = std::max<qint64>(1, codes);
  _keepWithinBudget();
}

void ChanFeed::addFollowers(std::function<bool(const QString &code)> follows) {
  _followers.push_back(std::move(follows));
}

bool ChanFeed::_followed(const QString &code) const {
  return std::any_of(_followers.begin(), _followers.end(),
                     [&code](const auto &follows) { return follows(code); });
}

ChanFeed::Entry &ChanFeed::_asked(const Instrument &instrument) {
  Entry &e = _entries[instrument.code];
  if (!e.sinceFirstAsk.isValid()) e.sinceFirstAsk.start();
  e.asked = ++_asks;
  return e;
}

bool ChanFeed::ready(const Instrument &instrument) {
  Entry &e = _asked(instrument);
  if (!e.chan && !e.computing) _start(instrument, e);
  return isReady(instrument);
}

void ChanFeed::warm(const Instrument &instrument) {
  _toWarm.push_back(&instrument);
  _warmNext();
}

void ChanFeed::_warmNext() {
  while (_warming.isEmpty() && !_toWarm.empty()) {
    const Instrument &instrument = *_toWarm.front();
    _toWarm.pop_front();
    const auto it = _entries.find(instrument.code);
    if (it != _entries.end() && (it->second.chan || it->second.computing)) continue;
    _warming = instrument.code;
    _start(instrument, _asked(instrument));
  }
}

void ChanFeed::touch(const Instrument &instrument) {
  if (const auto it = _entries.find(instrument.code); it != _entries.end())
    it->second.asked = ++_asks;
}

bool ChanFeed::isLoading(const Instrument &instrument) const {
  const auto it = _entries.find(instrument.code);
  return it != _entries.end() && (it->second.computing || !isReady(instrument));
}

bool ChanFeed::isReady(const Instrument &instrument) const {
  // Uses find, not operator[], so that asking does not create an entry.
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
  Entry &e = _asked(instrument);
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
  QElapsedTimer queued;
  queued.start();
  _pool.start([this, &instrument, at, stamp, previous = e.chan, queued] {
    QElapsedTimer took;
    took.start();
    auto next = std::make_shared<InstrumentChan>(computeAt(instrument, at));
    const qint64 computeMs = took.elapsed(), askedMs = queued.elapsed();
    next->stepStamp = stamp;
    bool changed = !previous;
    for (size_t level = 0; previous && level < next->levels.size() && !changed; ++level)
      changed = !sameLevel(previous->levels[level], next->levels[level]);
    next->structureRevision = (previous ? previous->structureRevision : 0) + (changed ? 1 : 0);
    QMetaObject::invokeMethod(
        this,
        [this, code = instrument.code, next, changed, computeMs, askedMs] {
          if (!_entries[code].chan)
            pq::logLine(
                QStringLiteral("[server] %1 computed in %2 ms, %3 ms after it was asked for")
                    .arg(code)
                    .arg(computeMs)
                    .arg(askedMs));
          _land(code, next, changed);
        },
        Qt::QueuedConnection);
  });
}

void ChanFeed::_land(const QString &code, Snapshot next, bool changed) {
  Entry &e = _entries[code];
  e.computing = false;
  Snapshot before = std::exchange(e.chan, std::move(next));
  const std::vector<Waiter> waiters = std::exchange(e.waiters, {});
  const Snapshot landed = e.chan;
  for (const Waiter &w : waiters)
    if (w.context) w.done(landed);
  Q_EMIT updated(code, before, changed);
  _keepWithinBudget();
  if (code == _warming) {
    _warming.clear();
    _warmNext();
  }
}

void ChanFeed::_keepWithinBudget() {
  qint64 held = qint64(_entries.size());
  while (held > _budget) {
    auto oldest = _entries.end();
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
      const Entry &e = it->second;
      if (!e.chan || e.computing || !e.waiters.empty()) continue;
      if (oldest != _entries.end() && e.asked >= oldest->second.asked) continue;
      if (!_followed(it->first)) oldest = it;
    }
    if (oldest == _entries.end()) return;
    const QString code = oldest->first;
    _entries.erase(oldest);
    --held;
    if (const Instrument *instrument = _source.find(code)) _source.drop(*instrument);
    pq::logLine(QStringLiteral("[server] %1 dropped to keep within %2 computed codes")
                    .arg(code)
                    .arg(_budget));
    Q_EMIT dropped(code);
  }
}

void ChanFeed::computeAtLater(const Instrument &instrument, const QDateTime &at, QObject *context,
                              std::function<void(InstrumentChan)> done) {
  _pool.start([this, &instrument, at, context = QPointer<QObject>(context),
               done = std::move(done)]() mutable {
    // The result sits behind a shared pointer so the queued lambda, which is not mutable, can
    // still move it out. A context that has gone suppresses the callback, not the computation.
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
        // A bar's time is its end, so the higher bar covers the span after end minus period, up to
        // and including end. For a 5-minute bar ending 10:30:00, a point at 10:26:00 is inside and
        // one at 10:25:00 is not. Against daily bars the dates are compared.
        const bool inside =
            highPeriod >= 86400 ? t.date() == end.date() : t > end.addSecs(-highPeriod) && t <= end;
        // Half a tick absorbs floating-point noise but still separates neighbouring prices: with a
        // tick of 0.01 the difference must be under 0.005.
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
    // Each zhongshu holds its own copies of fractals, so marking the level's list alone would
    // leave the two disagreeing.
    for (auto &z : level.zhongshu) {
      for (auto &m : z.members) follow(m);
      if (z.bd) follow(*z.bd);
      if (z.ce) follow(*z.ce);
    }
  }
}

InstrumentChan ChanFeed::computeAt(const Instrument &instrument, const QDateTime &now) const {
  InstrumentChan out;
  std::array<int, pq::kChanLevelCount> periods;
  for (int level = 0; level < pq::kChanLevelCount; ++level)
    periods[size_t(level)] = periodSeconds(instrument, level);
  const auto series = _source.seriesOf(instrument, periods, now, kLevelBars);
  for (int level = 0; level < pq::kChanLevelCount; ++level) {
    const int period = periods[size_t(level)];
    const std::vector<MarketBar> &bars = series[size_t(level)];
    ChanLevelInput input;
    input.market = instrument.kind == Instrument::Kind::Stock ? pq::MarketKind::stock
                                                              : pq::MarketKind::futures;
    input.order = level;
    input.firstIndex = bars.empty() ? 0 : bars.front().index;
    input.lastBarFinal = bars.empty() || bars.back().isFinal;
    input.bars.reserve(bars.size());
    for (const auto &b : bars)
      input.bars.push_back(
          RawBar{barTimeText(b, period), b.open, b.high, b.low, b.close, b.volume});
    out.levels[size_t(level)] = computeChanLevel(input);
  }
  markSharedStarts(instrument, out.levels);
  return out;
}

}  // namespace pqs
