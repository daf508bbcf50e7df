#pragma once

#include "server/chan/boundary_gaps.h"
#include "server/chan/raw_bar.h"
#include "server/chan/structure_analyzer.h"
#include "wire/models/kline_chan.h"
#include "wire/models/kline_period.h"

#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace pqs {

// The bars of one code at one structure level.
struct ChanLevelInput {
  pq::MarketKind market = pq::MarketKind::stock;
  int order = 0;  // structure level 0..3
  std::vector<RawBar> bars;
  std::int64_t firstIndex = 0;  // "I" of the first bar
  bool lastBarFinal = false;    // the last bar is closed (e.g. after the session)
};

// One buy/sell point as sent, with what the strategies filter on.
struct LevelOpportunity {
  SignalEvent event;
  pq::ChanSignalOpportunity record;
  bool current = false;  // in the round in progress and not invalidated since
};

// Everything the client is sent for one level, as its records.
struct ChanLevelResult {
  int order = 0;
  QString period;
  std::vector<pq::ChanBar> bars;
  std::vector<pq::ChanFractal> fractals;
  std::vector<pq::ChanZhongShu> zhongshu;
  boost::json::object wght;  // the "LastWGHT" body: {"Nums": [{"Price", "Label"}...]}
  std::vector<BoundaryGap> gaps;
  std::vector<LevelOpportunity> opportunities;
  QString trendState = QStringLiteral("Unknown");
  QString centerPhase = QStringLiteral("NoCenter");
};

// Computes a level from scratch. Cheap enough (linear in the bars) to run on
// every live update; compare two results with the functions of chan_diff.h.
// Throws std::invalid_argument for a level outside 0..3 or a bar whose prices
// are not finite or whose high is below its low.
ChanLevelResult computeChanLevel(const ChanLevelInput &input);

// The level's current structure signal ("CurrentSignal"): the last stroke end
// point, which the latest bars may still move. nullopt without any point.
std::optional<pq::ChanStructureSignal> currentStructureSignal(const ChanLevelResult &level);

// Buy/sell point lines of an "UpdateBuyALL" push: "<trigger time>,<text>".
QStringList buySellLines(const ChanLevelResult &level);

// A JSON list of records from position `from` on.
template <class T>
boost::json::array recordsJson(const std::vector<T> &records, std::size_t from = 0) {
  boost::json::array out;
  out.reserve(from < records.size() ? records.size() - from : 0);
  for (std::size_t i = from; i < records.size(); ++i) out.emplace_back(records[i].toJson());
  return out;
}

}  // namespace pqs
