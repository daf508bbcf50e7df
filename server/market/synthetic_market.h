#pragma once

#include "server/market/bar_source.h"
#include "server/market/market_model.h"

namespace pqs {

// The stand-in's own market: the fixed universe with bars from the seeded
// market model.
class SyntheticMarket : public BarSource {
 public:
  explicit SyntheticMarket(quint64 seed) : _model(seed) {}

  const MarketModel &model() const { return _model; }

  std::span<const Instrument> instruments() const override;
  const Instrument *find(const QString &code) const override;
  const Instrument *findFutures(const QString &exchange,
                                const QString &instrumentId) const override;
  std::vector<MarketBar> series(const Instrument &instrument, int periodSeconds,
                                const QDateTime &marketNow, int maxBars) const override;
  std::vector<std::vector<MarketBar>> seriesOf(const Instrument &instrument,
                                               std::span<const int> periodSeconds,
                                               const QDateTime &marketNow,
                                               int maxBars) const override;
  void drop(const Instrument &instrument) const override;
  DayQuote quote(const Instrument &instrument, const QDateTime &marketNow) const override;
  QDateTime lastTradeTime(const Instrument &instrument, const QDateTime &marketNow) const override;
  qint64 stepStamp(const Instrument &instrument, const QDateTime &marketNow) const override;
  const StockProfileFacts *profileFacts(const Instrument &instrument) const override;
  QString sourceName() const override;

 private:
  MarketModel _model;
};

}  // namespace pqs
