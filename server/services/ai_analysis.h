#pragma once

#include "server/market/bar_source.h"
#include "server/market/chan_feed.h"

#include <QDateTime>

#include <boost/json.hpp>

namespace pqs {

// The kinds of price level an analysis names, in the client's numbering.
enum class AiPriceLevelType {
  Support = 0,
  Resistance = 1,
  BuyPoint = 2,
  SellPoint = 3,
  StopLoss = 4
};

// An analysis of one instrument computed from its Chan structures and the
// day's quote: {"code", "name", "analysisDate", "price", "summary",
// "priceLevels": [{"price", "type", "label", "detail"}, ...]} with one level
// of each of the five kinds, in the order of AiPriceLevelType.
boost::json::object buildAiAnalysis(const Instrument &instrument, const InstrumentChan &chan,
                                    const DayQuote &quote, const QDateTime &marketNow);

}  // namespace pqs
