/*
 * Turns computed chart levels into the records and JSON bodies that futures clients receive. Raw
 * bars become FuturesBar records, and the structures of the levels become one batch that is either
 * complete or holds only the tails that differ from an earlier state. Fractals and pivots share
 * one template for finding the tail start, each with its own identity. The functions keep no
 * state, so the caller holds the earlier structures and passes them in.
 */
#include "server/services/futures_records.h"

#include "server/services/market_reply.h"
#include "wire/models/kline_period.h"

#include <algorithm>

namespace pqs {
namespace {

QString pivotIdentity(const pq::ChanZhongShu &z) {
  // Entries without members share the empty identity, so tailStart takes two of them for the same
  // item.
  if (z.members.empty()) return {};
  return z.members.front().time().toQString() + QLatin1Char('|') +
         z.members.back().time().toQString();
}

template <class T, class Identity>
std::size_t tailStart(const std::vector<T> &before, const std::vector<T> &after, Identity id) {
  if (before.empty() || after.empty()) return 0;
  // k ends as the length of the common prefix. With five items before and six after that first
  // differ at position 4, k is 4 and the tail starts there if both items have the same identity.
  // With two equal lists of five, k is 5 and the minimum pulls the start back to 4, so the last
  // item is repeated.
  std::size_t k = 0;
  while (k < before.size() && k < after.size() && before[k] == after[k]) ++k;
  // Items before the start are kept from the client's list, so they must be
  // unchanged; the item at the start must be one the client can find.
  std::size_t from = std::min({k, before.size() - 1, after.size() - 1});
  while (from > 0 && id(before[from]) != id(after[from])) --from;
  return from;
}

}  // namespace

std::vector<pq::FuturesBar> futuresBarsOf(const Instrument &instrument,
                                          const ChanLevelResult &level, std::size_t from,
                                          std::int64_t revision) {
  const auto period = pq::periodForChanLevel(pq::MarketKind::futures, level.order);
  std::vector<pq::FuturesBar> out;
  if (!period || from >= level.bars.size()) return out;
  out.reserve(level.bars.size() - from);
  const QString code = instrument.displayCode();
  auto endOf = [](const pq::ChanBar &b) {
    return QDateTime::fromString(b.ohlcv.time.toQString(), Qt::ISODate);
  };
  for (std::size_t k = from; k < level.bars.size(); ++k) {
    const pq::ChanBar &b = level.bars[k];
    pq::FuturesBar f;
    f.code = code;
    f.period = period->code;
    f.endTime = endOf(b);
    f.startTime = f.endTime.addSecs(-period->seconds);
    // The bar before is looked up even when it lies ahead of the requested range, so a bar's start
    // does not depend on `from`. With a 30-minute period, a bar ending at 10:45 after one ending
    // at 10:30 starts at 10:30, not at 10:15.
    if (k > 0) f.startTime = std::max(f.startTime, endOf(level.bars[k - 1]));
    f.open = b.ohlcv.open;
    f.high = b.ohlcv.high;
    f.low = b.ohlcv.low;
    f.close = b.ohlcv.close;
    f.volume = b.ohlcv.volume;
    f.isFinal = b.isFinal;
    f.revision = revision;
    out.push_back(std::move(f));
  }
  return out;
}

boost::json::object futuresBarJson(const Instrument &instrument, const pq::FuturesBar &bar) {
  boost::json::object o = bar.toJson();
  o["ExchangeID"] = market::text(instrument.exchange);
  o["InstrumentID"] = market::text(instrument.instrumentId);
  return o;
}

FuturesLevelStructures FuturesLevelStructures::of(const ChanLevelResult &level) {
  return {level.fractals, level.zhongshu, level.wght, currentStructureSignal(level)};
}

std::size_t fractalTailStart(const std::vector<pq::ChanFractal> &before,
                             const std::vector<pq::ChanFractal> &after) {
  return tailStart(before, after, [](const pq::ChanFractal &f) { return f.time(); });
}

std::size_t pivotTailStart(const std::vector<pq::ChanZhongShu> &before,
                           const std::vector<pq::ChanZhongShu> &after) {
  return tailStart(before, after, pivotIdentity);
}

boost::json::object futuresChanBatch(std::int64_t structureRevision, const FuturesStructures &now,
                                     const FuturesStructures *before) {
  boost::json::array levels;
  for (int order = 0; order < pq::kChanLevelCount; ++order) {
    const FuturesLevelStructures &s = now[size_t(order)];
    const std::size_t fractalsFrom =
        before ? fractalTailStart((*before)[size_t(order)].fractals, s.fractals) : 0;
    const std::size_t pivotsFrom =
        before ? pivotTailStart((*before)[size_t(order)].zhongshu, s.zhongshu) : 0;
    // FractalCount and CenterCount give the sizes of the whole lists, even when only their tails
    // are sent.
    levels.push_back(boost::json::object{
        {"Order", order},
        {"Period", market::text(pq::periodForChanLevel(pq::MarketKind::futures, order)->code)},
        {"Fractals", recordsJson(s.fractals, fractalsFrom)},
        {"Centers", recordsJson(s.zhongshu, pivotsFrom)},
        {"FractalCount", std::int64_t(s.fractals.size())},
        {"CenterCount", std::int64_t(s.zhongshu.size())},
        {"Wght", s.wght},
        {"CurrentSignal",
         s.currentSignal ? boost::json::value(s.currentSignal->toJson()) : boost::json::value()},
    });
  }
  return boost::json::object{{"ContractVersion", 1},
                             {"StructureRevision", structureRevision},
                             {"Full", before == nullptr},
                             {"Levels", std::move(levels)}};
}

}  // namespace pqs
