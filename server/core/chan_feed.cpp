#include "core/chan_feed.h"

#include "chan/chan_diff.h"
#include "wire/log.h"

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

ChanFeed::ChanFeed(const MarketModel &model, const MarketClock &clock, int warmupMs)
    : model_(model), clock_(clock), warmupMs_(warmupMs) {}

int ChanFeed::periodSeconds(const Instrument &instrument, int level) {
  return instrument.kind == Instrument::Kind::Stock ? kStockPeriods[level]
                                                    : kFuturesPeriods[level];
}

QString ChanFeed::barTimeText(const MarketBar &bar, int periodSeconds) {
  return periodSeconds >= 86400 ? bar.end.date().toString(Qt::ISODate)
                                : bar.end.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

qint64 ChanFeed::stepStamp() const {
  return clock_.now().toSecsSinceEpoch() / MarketModel::kStepSeconds;
}

bool ChanFeed::ready(const Instrument &instrument) {
  Entry &e = entries_[instrument.code];
  if (!e.sinceFirstAsk.isValid()) e.sinceFirstAsk.start();
  return e.sinceFirstAsk.elapsed() >= warmupMs_;
}

InstrumentChan ChanFeed::compute(const Instrument &instrument, qint64 stamp,
                                 qint64 previousRevision) const {
  InstrumentChan out;
  out.stepStamp = stamp;
  out.structureRevision = previousRevision;
  const QDateTime now = clock_.now();
  for (int level = 0; level < 4; ++level) {
    const int period = periodSeconds(instrument, level);
    const auto bars = model_.series(instrument, period, now, kLevelBars);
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
  return out;
}

const InstrumentChan &ChanFeed::current(const Instrument &instrument) {
  refresh(instrument, nullptr);
  return *entries_[instrument.code].chan;
}

bool ChanFeed::refresh(const Instrument &instrument, InstrumentChan *before) {
  Entry &e = entries_[instrument.code];
  if (!e.sinceFirstAsk.isValid()) e.sinceFirstAsk.start();
  const qint64 stamp = stepStamp();
  if (e.chan && e.chan->stepStamp == stamp) return false;
  InstrumentChan next = compute(instrument, stamp, e.chan ? e.chan->structureRevision : 0);
  bool changed = !e.chan;
  for (int level = 0; e.chan && level < 4 && !changed; ++level)
    changed = !sameLevel(e.chan->levels[size_t(level)], next.levels[size_t(level)]);
  if (changed) ++next.structureRevision;
  if (before && e.chan) *before = std::move(*e.chan);
  e.chan = std::make_unique<InstrumentChan>(std::move(next));
  return changed;
}

}  // namespace pqs
