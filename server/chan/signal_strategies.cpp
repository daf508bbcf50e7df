#include "server/chan/signal_strategies.h"
#include "wire/models/kline_period.h"

#include "wire/models/json_read.h"

#include <stdexcept>

namespace pqs {

namespace {

bool isFirstKind(SignalKind k) {
  return k == SignalKind::firstBuy || k == SignalKind::firstSell;
}
bool isSecondKind(SignalKind k) {
  return k == SignalKind::secondBuy || k == SignalKind::secondSell;
}
bool isThirdKind(SignalKind k) {
  return k == SignalKind::thirdBuy || k == SignalKind::thirdSell;
}

bool strictFirst(const SignalEvent &e) {
  return isFirstKind(e.kind) && e.macdDivergence && e.priceDivergence;
}

std::vector<SignalStrategy> makeStrategies() {
  std::vector<SignalStrategy> list;
  list.push_back({{QStringLiteral("structure-standard"), QStringLiteral("标准结构策略"),
                   QStringLiteral("按笔、中枢与MACD面积背驰识别第一、二、三类买卖点。"),
                   QStringLiteral("pelloq-1"), true, 10},
                  [](const ChanLevelResult &, const LevelOpportunity &) { return true; }});
  list.push_back(
      {{QStringLiteral("divergence-strict"), QStringLiteral("严格背驰策略"),
        QStringLiteral("只保留MACD面积与幅度同时背驰的第一类买卖点及其后的第二类买卖点。"),
        QStringLiteral("pelloq-1"), false, 20},
       [](const ChanLevelResult &level, const LevelOpportunity &p) {
         const SignalEvent &e = p.event;
         if (strictFirst(e)) return true;
         if (!isSecondKind(e.kind) || e.firstKindEvent < 0) return false;
         return strictFirst(level.opportunities[e.firstKindEvent].event);
       }});
  list.push_back({{QStringLiteral("center-breakout"), QStringLiteral("中枢突破策略"),
                   QStringLiteral("只保留离开中枢后回抽不回的第三类买卖点。"),
                   QStringLiteral("pelloq-1"), false, 30},
                  [](const ChanLevelResult &, const LevelOpportunity &p) {
                    return isThirdKind(p.event.kind);
                  }});
  return list;
}

boost::json::array opportunityList(const QList<pq::ChanSignalOpportunity> &list) {
  boost::json::array out;
  out.reserve(list.size());
  for (const pq::ChanSignalOpportunity &o : list) out.emplace_back(o.toJson());
  return out;
}

}  // namespace

const std::vector<SignalStrategy> &signalStrategies() {
  static const std::vector<SignalStrategy> list = makeStrategies();
  return list;
}

pq::ChanSignalStrategyLevelData strategyLevelData(const ChanLevelResult &level,
                                                  const SignalStrategy &strategy) {
  pq::ChanSignalStrategyLevelData data;
  data.trendState = level.trendState;
  data.centerPhase = level.centerPhase;
  for (const LevelOpportunity &p : level.opportunities) {
    if (!strategy.keeps(level, p)) continue;
    data.signals.append(p.record);
    if (p.current) data.currentSignals.append(p.record);
  }
  return data;
}

boost::json::object buildSignalBatchV2(const QString &code, pq::MarketKind market,
                                       std::int64_t structureRevision, const FourLevels &levels,
                                       const SignalStrategy &strategy) {
  boost::json::array levelList;
  for (int order = 0; order < pq::kChanLevelCount; ++order) {
    const ChanLevelResult *level = levels[order];
    if (level == nullptr || level->order != order) {
      throw std::invalid_argument("signal batch needs the four levels in order");
    }
    const pq::ChanSignalStrategyLevelData data = strategyLevelData(*level, strategy);
    boost::json::object obj;
    obj["Order"] = order;
    obj["Period"] = pq::json::toJsonString(level->period);
    obj["Signals"] = opportunityList(data.signals);
    obj["CurrentSignals"] = opportunityList(data.currentSignals);
    obj["TrendState"] = pq::json::toJsonString(data.trendState);
    obj["CenterPhase"] = pq::json::toJsonString(data.centerPhase);
    levelList.emplace_back(std::move(obj));
  }
  boost::json::object batch;
  batch["ContractVersion"] = 2;
  batch["Code"] = pq::json::toJsonString(code);
  batch["Market"] = market == pq::MarketKind::futures ? "Futures" : "Stock";
  batch["StructureRevision"] = structureRevision;
  batch["Levels"] = std::move(levelList);
  return batch;
}

boost::json::object buildStrategySignalBatch(const QString &code, pq::MarketKind market,
                                             std::int64_t structureRevision,
                                             const FourLevels &levels) {
  boost::json::array strategies;
  boost::json::array results;
  QString defaultId;
  for (const SignalStrategy &s : signalStrategies()) {
    strategies.emplace_back(s.descriptor.toJson());
    if (s.descriptor.isDefault && defaultId.isEmpty()) defaultId = s.descriptor.id;
    boost::json::object result;
    result["StrategyId"] = pq::json::toJsonString(s.descriptor.id);
    result["SignalBatch"] = buildSignalBatchV2(code, market, structureRevision, levels, s);
    results.emplace_back(std::move(result));
  }
  boost::json::object batch;
  batch["ContractVersion"] = 1;
  batch["Strategies"] = std::move(strategies);
  batch["DefaultStrategyId"] = pq::json::toJsonString(defaultId);
  batch["Results"] = std::move(results);
  return batch;
}

}  // namespace pqs
