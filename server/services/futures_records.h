#pragma once

#include "server/chan/chan_level.h"
#include "server/market/market_universe.h"
#include "wire/models/futures.h"
#include "wire/models/kline_period.h"

#include <boost/json.hpp>

#include <array>
#include <optional>
#include <vector>

namespace pqs {

// Raw futures bars of a level from position `from` on, as the wire's
// `FuturesBar` records: the start is one period before the end, or the end of
// the bar before when a session began in between.
std::vector<pq::FuturesBar> futuresBarsOf(const Instrument &instrument,
                                          const ChanLevelResult &level, std::size_t from,
                                          std::int64_t revision);
// A bar record with the exchange and instrument ids the pushes carry.
boost::json::object futuresBarJson(const Instrument &instrument, const pq::FuturesBar &bar);

// The structures of one level that a "FuturesChanBatch" carries.
struct FuturesLevelStructures {
  std::vector<pq::ChanFractal> fractals;
  std::vector<pq::ChanZhongShu> zhongshu;
  boost::json::object wght;
  std::optional<pq::ChanStructureSignal> currentSignal;

  static FuturesLevelStructures of(const ChanLevelResult &level);
  bool operator==(const FuturesLevelStructures &) const = default;
};
using FuturesStructures = std::array<FuturesLevelStructures, pq::kChanLevelCount>;

// Where a tail of `after` must start so that a client holding `before` and
// merging at the first held item with the tail's first identity ends with
// exactly `after`: the tail always starts at an item the client holds (a
// position of 0 sends the whole list, which replaces the held one).
std::size_t fractalTailStart(const std::vector<pq::ChanFractal> &before,
                             const std::vector<pq::ChanFractal> &after);
std::size_t pivotTailStart(const std::vector<pq::ChanZhongShu> &before,
                           const std::vector<pq::ChanZhongShu> &after);

// A "FuturesChanBatch" body for the four levels: complete lists when
// `before` is null, otherwise the tails a client holding `before` needs.
boost::json::object futuresChanBatch(std::int64_t structureRevision, const FuturesStructures &now,
                                     const FuturesStructures *before);

}  // namespace pqs
