/*
 * Builds signal batches from four computed levels and reads them back with checks written from the
 * client's side. The checks nest: a strategy batch holds one signal batch per strategy, each with
 * four levels, each with lists of opportunities, and the first failed check travels up as text
 * while an empty string means accepted. Further tests look at which points each strategy keeps and
 * at the refusal of levels that are out of order or absent.
 */
#include "bar_series.h"
#include "server/chan/signal_strategies.h"
#include "wire/models/json_read.h"
#include "wire/models/kline_period.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

namespace {

namespace bj = boost::json;
using pqs::ChanLevelResult;

// The client's acceptance checks of a signal batch and a strategy batch, kept
// here as a reader would apply them; each returns "" or the failed check.
std::string checkOpportunities(const bj::value *raw, const QString &period) {
  // A null pointer stands for an absent key, which fails here just as a value of the wrong type
  // does.
  if (raw == nullptr || !raw->is_array()) return "opportunities are not a list";
  for (const bj::value &v : raw->as_array()) {
    if (!v.is_object()) return "opportunity is not an object";
    const pq::ChanSignalOpportunity o = pq::ChanSignalOpportunity::fromJson(v.as_object());
    if (o.id.isEmpty()) return "empty id";
    if (o.period != period) return "period differs from the level's";
    // The time is optional in the record, so text that could not be read shows up as an empty
    // value.
    if (!o.triggerTime) return "trigger time does not parse";
    if (!std::isfinite(o.triggerPrice) || !std::isfinite(o.invalidationPrice)) return "price";
    if (o.direction != QLatin1String("Buy") && o.direction != QLatin1String("Sell")) {
      return "direction";
    }
    if (o.status != QLatin1String("Candidate") && o.status != QLatin1String("Confirmed")) {
      return "status";
    }
  }
  return {};
}

// `code` and `revision` are handed back so that the caller can compare them between batches. They
// are set along the way, before the levels are checked, so use them only when the result is "".
std::string checkSignalBatch(const bj::value &body, int contractVersion, QString &code,
                             std::int64_t &revision) {
  if (!body.is_object()) return "not an object";
  const bj::object &b = body.as_object();
  if (pq::json::optNumber(b, "ContractVersion") != contractVersion) return "contract version";
  code = pq::json::anyText(b, "Code").trimmed();
  if (code.isEmpty()) return "no code";
  const QString market = pq::json::anyText(b, "Market");
  if (market != QLatin1String("Stock") && market != QLatin1String("Futures")) return "market";
  // The same order can stand for a different period in each market, so the market must be settled
  // before the levels are read.
  const pq::MarketKind kind =
      market == QLatin1String("Stock") ? pq::MarketKind::stock : pq::MarketKind::futures;
  const std::optional<std::int64_t> rev = pq::json::optTruncated(b, "StructureRevision");
  if (!rev || *rev < 0) return "structure revision";
  revision = *rev;
  const bj::array *levels = pq::json::optArray(b, "Levels");
  if (levels == nullptr) return "levels are not a list";
  QSet<std::int64_t> orders;
  for (const bj::value &lv : *levels) {
    if (!lv.is_object()) return "level is not an object";
    const bj::object &l = lv.as_object();
    const std::optional<std::int64_t> order = pq::json::optTruncated(l, "Order");
    // The range check also guards the period lookup below, whose result is dereferenced at once.
    if (!order || *order < 0 || *order > 3 || orders.contains(*order)) return "order";
    orders.insert(*order);
    const QString period = pq::json::anyText(l, "Period");
    if (period != pq::periodForChanLevel(kind, static_cast<int>(*order))->code) return "period";
    if (std::string e = checkOpportunities(l.if_contains("Signals"), period); !e.empty()) return e;
    // Unlike `Signals`, this list may be left out, but if present it must pass the same checks.
    const bj::value *current = l.if_contains("CurrentSignals");
    if (current != nullptr) {
      if (std::string e = checkOpportunities(current, period); !e.empty()) return e;
    }
  }
  // Orders are distinct and lie in 0 to 3, so four of them means each level came exactly once, in
  // whatever sequence.
  return orders.size() == 4 ? std::string() : "not four levels";
}

// The outer batch carries contract version 1 and the signal batches inside it version 2.
// Strategies are read first, because the default and every result must name one of their ids.
std::string checkStrategyBatch(const bj::value &body) {
  if (!body.is_object()) return "not an object";
  const bj::object &b = body.as_object();
  if (pq::json::optNumber(b, "ContractVersion") != 1) return "contract version";
  const bj::array *strategies = pq::json::optArray(b, "Strategies");
  const bj::array *results = pq::json::optArray(b, "Results");
  if (strategies == nullptr || results == nullptr) return "lists";
  QSet<QString> ids;
  for (const bj::value &s : *strategies) {
    if (!s.is_object()) return "strategy is not an object";
    const pq::ChanSignalStrategyDescriptor d =
        pq::ChanSignalStrategyDescriptor::fromJson(s.as_object());
    if (d.id.isEmpty() || d.displayName.isEmpty() || ids.contains(d.id)) return "strategy id";
    ids.insert(d.id);
  }
  if (ids.isEmpty() || !ids.contains(pq::json::anyText(b, "DefaultStrategyId"))) return "default";
  QSet<QString> seen;
  std::optional<QString> firstCode;
  std::int64_t firstRevision = 0;
  for (const bj::value &r : *results) {
    if (!r.is_object()) return "result is not an object";
    const QString id = pq::json::anyText(r.as_object(), "StrategyId");
    if (!ids.contains(id) || seen.contains(id)) return "result strategy";
    seen.insert(id);
    const bj::value *batch = r.as_object().if_contains("SignalBatch");
    if (batch == nullptr) return "no batch";
    QString code;
    std::int64_t revision = 0;
    if (std::string e = checkSignalBatch(*batch, 2, code, revision); !e.empty()) return e;
    // The first result sets the code and revision, and each later one must repeat them: all
    // strategies have to describe the same instrument at the same state of its structure.
    if (firstCode && (*firstCode != code || firstRevision != revision)) return "code or revision";
    firstCode = code;
    firstRevision = revision;
  }
  // Each id in `seen` is known and was met once, so equal sizes mean that no strategy lacks a
  // result.
  return seen.size() == ids.size() && results->size() == static_cast<std::size_t>(ids.size())
             ? std::string()
             : "results per strategy";
}

// Four levels of made-up structure: a divergence with first and second
// buys, a third buy, and two levels without points.
std::vector<ChanLevelResult> fourLevels(pq::MarketKind market) {
  const std::vector<std::vector<double>> turns{
      {18, 20, 10, 13, 11, 13, 9.5, 12, 10.5, 13},
      {12, 10, 15, 12, 14, 12.5, 20, 18.5, 21},
      {12, 10, 15, 11, 16},
      {12, 10, 15},
  };
  std::vector<ChanLevelResult> out;
  for (int order = 0; order < 4; ++order) {
    pqs::ChanLevelInput in;
    // `order` picks the row of turns and is also the level's own order, so the vector's position
    // and the level's order agree, which the batch builders insist on.
    in.market = market;
    in.order = order;
    in.bars = pqtest::zigzag(turns[order], 5);
    out.push_back(pqs::computeChanLevel(in));
  }
  return out;
}

// The pointers refer into `levels`, which needs at least four elements and must outlive the result
// without being resized. The tests therefore keep the vector in a named variable.
pqs::FourLevels pointers(const std::vector<ChanLevelResult> &levels) {
  return {&levels[0], &levels[1], &levels[2], &levels[3]};
}

TEST(SignalBatch, StrategyBatchPassesTheClientChecksForBothMarkets) {
  for (pq::MarketKind market : {pq::MarketKind::stock, pq::MarketKind::futures}) {
    const std::vector<ChanLevelResult> levels = fourLevels(market);
    const bj::object batch =
        pqs::buildStrategySignalBatch(QStringLiteral("sh600519"), market, 7, pointers(levels));
    // Serializing and parsing again gives the checker what a client would receive, and not the
    // builder's own object.
    const bj::value wire = bj::parse(bj::serialize(batch));
    EXPECT_EQ(checkStrategyBatch(wire), "");
    EXPECT_EQ(wire.at("DefaultStrategyId").as_string(), "structure-standard");

    // The checker is not blind: a wrong period in one level fails it.
    bj::value broken = wire;
    // The change sits in the third level of the second result, so the checker has to get through a
    // good first result to find it. The level's period is compared before its opportunities, hence
    // the answer "period".
    broken.at("Results")
        .as_array()[1]
        .at("SignalBatch")
        .at("Levels")
        .as_array()[2]
        .as_object()["Period"] = "1d";
    EXPECT_EQ(checkStrategyBatch(broken), "period");
  }
}

TEST(SignalBatch, SingleStrategyBatchPassesTheClientChecks) {
  const std::vector<ChanLevelResult> levels = fourLevels(pq::MarketKind::stock);
  const bj::value wire = bj::parse(
      bj::serialize(pqs::buildSignalBatchV2(QStringLiteral("sz000001"), pq::MarketKind::stock, 3,
                                            pointers(levels), pqs::signalStrategies().front())));
  QString code;
  // Starts at a value the checker would refuse, so the 3 expected below can only have come from
  // the batch.
  std::int64_t revision = -1;
  EXPECT_EQ(checkSignalBatch(wire, 2, code, revision), "");
  EXPECT_EQ(code, QStringLiteral("sz000001"));
  EXPECT_EQ(revision, 3);
}

// In level 0 the fall from 20 to 10 covers 10 and the later one from 13 to 9.5 only 3.5. That low
// is the first buy, and the next bottom, 10.5, stays above it and is the second. Level 1 has just
// the third buy at 18.5, which the strict divergence strategy drops and the breakout strategy
// keeps.
TEST(SignalBatch, EachStrategyKeepsItsOwnKindsOfPoints) {
  const std::vector<ChanLevelResult> levels = fourLevels(pq::MarketKind::stock);
  struct Expect {
    const char *strategy;
    const char *level0;
    const char *level1;
  };
  const Expect cases[] = {
      {"structure-standard", "FirstBuy SecondBuy", "ThirdBuy"},
      // The leave to 9.5 diverges in MACD area and in amplitude (3.5 < 10).
      {"divergence-strict", "FirstBuy SecondBuy", ""},
      {"center-breakout", "", "ThirdBuy"},
  };
  // Joins the types in list order, so the sequence of points is tested too, and an empty list
  // gives "".
  auto typesOf = [](const QList<pq::ChanSignalOpportunity> &list) {
    QStringList types;
    for (const pq::ChanSignalOpportunity &o : list) types << o.type;
    return types.join(QLatin1Char(' ')).toStdString();
  };
  // Rows and strategies are paired by position, so a strategy added or moved needs the same change
  // in this table.
  ASSERT_EQ(pqs::signalStrategies().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const pqs::SignalStrategy &s = pqs::signalStrategies()[i];
    SCOPED_TRACE(cases[i].strategy);
    EXPECT_EQ(s.descriptor.id.toStdString(), cases[i].strategy);
    EXPECT_EQ(typesOf(pqs::strategyLevelData(levels[0], s).signals), cases[i].level0);
    EXPECT_EQ(typesOf(pqs::strategyLevelData(levels[1], s).signals), cases[i].level1);
    // The phase passes through untouched, even for a strategy that keeps none of the level's
    // points.
    EXPECT_EQ(pqs::strategyLevelData(levels[1], s).centerPhase, levels[1].centerPhase);
  }
}

// Position i must hold the level of order i. Swapping the first two puts order 1 at position 0,
// and a null pointer must likewise end in invalid_argument and not be dereferenced.
TEST(SignalBatch, LevelsMustBeTheFourInOrder) {
  const std::vector<ChanLevelResult> levels = fourLevels(pq::MarketKind::stock);
  pqs::FourLevels swapped{&levels[1], &levels[0], &levels[2], &levels[3]};
  EXPECT_THROW(
      pqs::buildStrategySignalBatch(QStringLiteral("sh600519"), pq::MarketKind::stock, 1, swapped),
      std::invalid_argument);
  pqs::FourLevels missing{&levels[0], &levels[1], nullptr, &levels[3]};
  EXPECT_THROW(
      pqs::buildStrategySignalBatch(QStringLiteral("sh600519"), pq::MarketKind::stock, 1, missing),
      std::invalid_argument);
}

}  // namespace
