#pragma once

#include "server/chan/chan_level.h"
#include "wire/models/kline_chan.h"
#include "wire/models/kline_period.h"

#include <boost/json.hpp>

#include <array>
#include <functional>
#include <vector>

namespace pqs {

// A named signal strategy: which of a level's buy/sell points it keeps.
struct SignalStrategy {
  pq::ChanSignalStrategyDescriptor descriptor;
  std::function<bool(const ChanLevelResult &level, const LevelOpportunity &point)> keeps;
};

// The strategies the server offers, default first: "structure-standard" (all
// three kinds), "divergence-strict" (first kinds whose MACD area and price
// amplitude both diverge, and the second kinds that follow them) and
// "center-breakout" (third kinds only).
const std::vector<SignalStrategy> &signalStrategies();

// One strategy's result at one level.
pq::ChanSignalStrategyLevelData strategyLevelData(const ChanLevelResult &level,
                                                  const SignalStrategy &strategy);

using FourLevels = std::array<const ChanLevelResult *, pq::kChanLevelCount>;

// "ChanSignalBatchV2": one strategy's results at the four levels (ordered 0..3).
boost::json::object buildSignalBatchV2(const QString &code, pq::MarketKind market,
                                       std::int64_t structureRevision, const FourLevels &levels,
                                       const SignalStrategy &strategy);

// "ChanStrategySignalBatchV1": every strategy's results side by side.
boost::json::object buildStrategySignalBatch(const QString &code, pq::MarketKind market,
                                             std::int64_t structureRevision,
                                             const FourLevels &levels);

}  // namespace pqs
