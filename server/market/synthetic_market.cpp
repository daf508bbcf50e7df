#include "server/market/synthetic_market.h"

#include "server/market/stock_profiles.h"

namespace pqs {

std::span<const Instrument> SyntheticMarket::instruments() const {
  const QList<Instrument> &all = MarketUniverse::instance().instruments();
  return {all.constData(), std::size_t(all.size())};
}

const Instrument *SyntheticMarket::find(const QString &code) const {
  return MarketUniverse::instance().find(code);
}

const Instrument *SyntheticMarket::findFutures(const QString &exchange,
                                               const QString &instrumentId) const {
  return MarketUniverse::instance().findFutures(exchange, instrumentId);
}

std::vector<MarketBar> SyntheticMarket::series(const Instrument &instrument, int periodSeconds,
                                               const QDateTime &marketNow, int maxBars) const {
  return _model.series(instrument, periodSeconds, marketNow, maxBars);
}

std::vector<std::vector<MarketBar>> SyntheticMarket::seriesOf(const Instrument &instrument,
                                                              std::span<const int> periodSeconds,
                                                              const QDateTime &marketNow,
                                                              int maxBars) const {
  return _model.series(instrument, periodSeconds, marketNow, maxBars);
}

void SyntheticMarket::drop(const Instrument &instrument) const {
  _model.forget(instrument);
}

DayQuote SyntheticMarket::quote(const Instrument &instrument, const QDateTime &marketNow) const {
  return _model.quote(instrument, marketNow);
}

QDateTime SyntheticMarket::lastTradeTime(const Instrument &instrument,
                                         const QDateTime &marketNow) const {
  // Now while a step is forming, else the end of the last one (after the
  // close, the close).
  const auto steps = _model.series(instrument, MarketModel::kStepSeconds, marketNow, 1);
  return !steps.empty() && steps.back().isFinal ? steps.back().end : marketNow;
}

qint64 SyntheticMarket::stepStamp(const Instrument &, const QDateTime &marketNow) const {
  return marketNow.toSecsSinceEpoch() / MarketModel::kStepSeconds;
}

const StockProfileFacts *SyntheticMarket::profileFacts(const Instrument &instrument) const {
  return stockProfileFacts(instrument.code);
}

QString SyntheticMarket::sourceName() const {
  return QStringLiteral("pelloq-server 模拟行情");
}

}  // namespace pqs
