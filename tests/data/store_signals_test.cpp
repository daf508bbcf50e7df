/*
 * Checks how ChanDataStore takes in signal batches and strategy batches. Builders make a valid
 * batch as JSON, a test may spoil one part of it through a reference, and the batch then goes to
 * the store's handler. The outcome is read back per level through getChanData, getRevision and a
 * probe that counts notifications. The refusal tests first store an "old" batch and attach the
 * probe after it, so a batch that was applied in part would show up as a changed trend, revision
 * or count.
 */
#include "data/store/chan_data_store.h"
#include "store_fixtures.h"
#include "wire/json_error.h"

#include <gtest/gtest.h>

#include <functional>

namespace pq {
namespace {

using namespace pqtest;

// The index is the level's order, so order 2 is "30m" for stocks but "5m" for futures. A batch
// whose periods do not match its market's row is refused.
const char *const kStockPeriods[] = {"1m", "5m", "30m", "1d"};
const char *const kFuturesPeriods[] = {"15s", "1m", "5m", "30m"};

// Valid as it stands, provided the period equals that of the level it is put in. Tests break one
// field at a time, so a new required field has to be added here as well.
bj::object opportunity(const char *id, const char *period, const char *status = "Candidate") {
  return bj::object{{"Id", id},
                    {"Type", "SecondBuy"},
                    {"Status", status},
                    {"Direction", "Buy"},
                    {"Period", period},
                    {"TriggerTime", "2024-03-05T10:00:00"},
                    {"TriggerPrice", 10.5},
                    {"InvalidationPrice", 9.5}};
}

// A valid batch: every level has one opportunity "<tag>-<order>"; level 0
// also has a current-only list.
bj::object signalBatch(const char *tag = "s", std::int64_t revision = 1,
                       const char *market = "Stock") {
  // Any market other than "Futures" gets the stock periods. The "unknown market" case therefore
  // changes only the Market field afterwards and leaves the periods valid for stocks.
  const auto periods = QString(market) == "Futures" ? kFuturesPeriods : kStockPeriods;
  bj::array levels;
  for (int order = 0; order < 4; ++order) {
    const std::string id = std::string(tag) + "-" + std::to_string(order);
    bj::object level{{"Order", order},
                     {"Period", periods[order]},
                     {"Signals", bj::array{opportunity(id.c_str(), periods[order])}},
                     {"TrendState", std::string("Trend-") + tag},
                     {"CenterPhase", "InCenter"}};
    // An empty list and a missing key mean different things. Level 0 says that nothing is current,
    // while levels 1 to 3 leave the key out and get their Signals repeated as the current list.
    if (order == 0) level["CurrentSignals"] = bj::array{};
    levels.emplace_back(std::move(level));
  }
  return bj::object{{"ContractVersion", 2},
                    {"Code", "sh600000"},
                    {"Market", market},
                    {"StructureRevision", revision},
                    {"Levels", std::move(levels)}};
}

// Returns a reference into the batch, so edits change the batch itself. The index is a position in
// the array, which equals the level's Order only until a test changes one.
bj::object &levelAt(bj::object &batch, std::size_t i) {
  return batch["Levels"].as_array()[i].as_object();
}

bj::object &oppAt(bj::object &batch, std::size_t level) {
  return levelAt(batch, level)["Signals"].as_array()[0].as_object();
}

const QString kCode = QStringLiteral("600000");

// One way to spoil a batch, and the envelope code it is sent with.
struct EditCase {
  const char *name;
  std::function<void(bj::object &)> edit;
  std::optional<QString> code = kCode;
};

// One accepted batch raises each level's revision by one, so a store that has taken a single batch
// sums to 4. Comparing sums catches a change on any one level.
std::int64_t revisionsSum(const ChanDataStore &store) {
  std::int64_t sum = 0;
  for (const char *level : {"0", "1", "2", "3"}) sum += store.getRevision(kCode, level);
  return sum;
}

TEST(StoreSignalBatch, ValidBatchFillsAllFourLevels) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  StoreProbe probe(store);
  // Bars go to level 2 before the batch, to show that a batch leaves them alone. They also give
  // that level one more revision than the others.
  store.handleChanPush("AllChanBars-2", barsJson(range(0, 4)), kCode);
  // The envelope code is padded and in upper case on purpose. It must end up as sh600000 and still
  // be found under the bare code 600000.
  store.handleChanSignalBatchV2(signalBatch(), QStringLiteral(" SH600000 "));

  // One notification for the bars and one for the batch as a whole, not one for each of its four
  // levels.
  EXPECT_EQ(probe.notified, 2);
  EXPECT_EQ(store.trackedCodes(), QStringList{QStringLiteral("sh600000")});
  for (int order = 0; order < 4; ++order) {
    SCOPED_TRACE(order);
    const QString level = QString::number(order);
    const ChanData d = store.getChanData(kCode, level).value();
    EXPECT_EQ(d.trendState, QStringLiteral("Trend-s"));
    EXPECT_EQ(d.centerPhase, QStringLiteral("InCenter"));
    ASSERT_EQ(d.structureOpportunities.size(), 1);
    EXPECT_EQ(d.structureOpportunities[0].id, QStringLiteral("s-%1").arg(order));
    // Level 0 sent its own current list; the others repeat their signals.
    EXPECT_EQ(d.currentStructureOpportunities.size(), order == 0 ? 0 : 1);
    // A plain signal batch is stored as if it were a strategy batch holding one built-in strategy,
    // so readers find the same fields filled after either kind of batch.
    ASSERT_EQ(d.signalStrategies.size(), 1);
    EXPECT_EQ(d.signalStrategies[0].displayName, QStringLiteral("标准结构策略"));
    EXPECT_EQ(d.defaultSignalStrategyId, QStringLiteral("structure-standard"));
    EXPECT_EQ(d.signalStrategyResults.keys(), QStringList{"structure-standard"});
    EXPECT_EQ(d.signalStrategyResults.first().signals, d.structureOpportunities);
    // With one strategy there is nothing to compare, so the results cannot differ.
    EXPECT_FALSE(ChanDataStore::_strategyResultsDiffer(d));
    // Level 2 counts the bar push and the batch, which makes 2. The other levels have seen the
    // batch alone.
    EXPECT_EQ(store.getRevision(kCode, level), order == 2 ? 2 : 1);
  }
  EXPECT_EQ(store.getChanData(kCode, "2")->bars.size(), 5u);  // bars untouched
}

TEST(StoreSignalBatch, AnyFailedCheckChangesNothing) {
  // Many edits hit level 3, the last one, so levels 0 to 2 are still valid when the fault is
  // found. A store that wrote levels while checking them would fail here. "order 1 twice" gives
  // the orders 0, 1, 1, 3, which has the right count but lacks 2.
  const EditCase cases[] = {
      {"contract 4", [](bj::object &b) { b["ContractVersion"] = 4; }},
      {"no contract", [](bj::object &b) { b.erase("ContractVersion"); }},
      {"contract as text", [](bj::object &b) { b["ContractVersion"] = "2"; }},
      {"three levels", [](bj::object &b) { b["Levels"].as_array().pop_back(); }},
      {"order 4", [](bj::object &b) { levelAt(b, 3)["Order"] = 4; }},
      {"order 1 twice", [](bj::object &b) { levelAt(b, 2)["Order"] = 1; }},
      {"fifth level", [](bj::object &b) { b["Levels"].as_array().push_back(levelAt(b, 0)); }},
      {"level not object", [](bj::object &b) { b["Levels"].as_array()[1] = 1; }},
      {"wrong period", [](bj::object &b) { levelAt(b, 3)["Period"] = "1w"; }},
      {"unknown market", [](bj::object &b) { b["Market"] = "Bond"; }},
      {"negative revision", [](bj::object &b) { b["StructureRevision"] = -1; }},
      {"no revision", [](bj::object &b) { b.erase("StructureRevision"); }},
      {"levels not list", [](bj::object &b) { b["Levels"] = bj::object{}; }},
      {"direction Hold", [](bj::object &b) { oppAt(b, 3)["Direction"] = "Hold"; }},
      {"status Pending", [](bj::object &b) { oppAt(b, 3)["Status"] = "Pending"; }},
      {"empty id", [](bj::object &b) { oppAt(b, 3)["Id"] = ""; }},
      {"unparseable trigger time", [](bj::object &b) { oppAt(b, 3)["TriggerTime"] = "soon"; }},
      {"period of another level", [](bj::object &b) { oppAt(b, 3)["Period"] = "1m"; }},
      {"opportunity not object", [](bj::object &b) { levelAt(b, 3)["Signals"] = bj::array{1}; }},
      {"current signals null", [](bj::object &b) { levelAt(b, 1)["CurrentSignals"] = nullptr; }},
      {"signals missing", [](bj::object &b) { levelAt(b, 1).erase("Signals"); }},
      {"no code anywhere", [](bj::object &b) { b.erase("Code"); }, std::nullopt},
  };
  for (const EditCase &c : cases) {
    SCOPED_TRACE(c.name);
    ChanDataStore store;
    store.setActiveInstrument(kCode);
    store.handleChanSignalBatchV2(signalBatch("old", 1), kCode);
    StoreProbe probe(store);
    const std::int64_t revisions = revisionsSum(store);
    // Revision 2 is newer than the stored 1, so the batch cannot be turned away for its age and
    // the edit is left as the reason.
    bj::object batch = signalBatch("new", 2);
    c.edit(batch);
    store.handleChanSignalBatchV2(batch, c.code);
    EXPECT_EQ(probe.notified, 0);
    EXPECT_EQ(revisionsSum(store), revisions);
    for (const char *level : {"0", "1", "2", "3"}) {
      EXPECT_EQ(store.getChanData(kCode, level)->trendState, QStringLiteral("Trend-old"));
    }
  }
}

TEST(StoreSignalBatch, FuturesBatchUsesTheFuturesPeriodsAndBodyCode) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  bj::object batch = signalBatch("f", 0, "Futures");
  batch["Code"] = "QH:SHFE:rb2510";
  // The batch arrives as a JSON string holding serialized text, which the handler must parse
  // itself. The blank envelope code counts as none, so the body's code is used and then found in
  // lower case. Revision 0 is the lowest value accepted.
  store.handleChanSignalBatchV2(bj::value(bj::serialize(batch)), QStringLiteral("  "));
  const auto d = store.getChanData("qh:shfe:rb2510", "0");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->structureOpportunities[0].period, QStringLiteral("15s"));

  // Level and opportunity agree on "1m", and revision 1 is newer than 0. What is left to refuse is
  // that futures level 0 must be "15s".
  bj::object wrong = signalBatch("g", 1, "Futures");
  levelAt(wrong, 0)["Period"] = "1m";
  oppAt(wrong, 0)["Period"] = "1m";
  store.handleChanSignalBatchV2(wrong, QStringLiteral("qh:shfe:rb2510"));
  EXPECT_EQ(store.getChanData("qh:shfe:rb2510", "0")->trendState, QStringLiteral("Trend-f"));
}

TEST(StoreSignalBatch, TypeErrorInAnOpportunityReachesTheCallerWithNothingChanged) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  store.handleChanSignalBatchV2(signalBatch("old", 1), kCode);
  bj::object batch = signalBatch("new", 2);
  // A price sent as text raises JsonTypeError, unlike the faults in the refusal table, which the
  // handler drops without throwing. The bad value sits in the last level, so the checks below show
  // that the earlier levels were not written first.
  oppAt(batch, 3)["TriggerPrice"] = "10";
  EXPECT_THROW(store.handleChanSignalBatchV2(batch, kCode), JsonTypeError);
  EXPECT_EQ(store.getChanData(kCode, "0")->trendState, QStringLiteral("Trend-old"));
  EXPECT_EQ(revisionsSum(store), 4);
}

TEST(StoreSignalBatch, StructureRevisionOnlyMovesForward) {
  // The steps share one store, so each depends on those before it. After 7 is stored, 6 is
  // refused, a second 7 replaces the first, and 9 moves on. An equal revision is therefore
  // accepted.
  struct Step {
    const char *tag;
    std::int64_t revision;
    const char *expectedTrend;
  } steps[] = {
      {"r7", 7, "Trend-r7"},
      {"r6", 6, "Trend-r7"},
      {"r7b", 7, "Trend-r7b"},
      {"r9", 9, "Trend-r9"},
  };
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  for (const Step &s : steps) {
    store.handleChanSignalBatchV2(signalBatch(s.tag, s.revision), kCode);
    EXPECT_EQ(store.getChanData(kCode, "3")->trendState, QString::fromUtf8(s.expectedTrend))
        << s.tag;
  }

  // Eviction drops the data but not the revision: an older batch stays out.
  store.setActiveInstrument("000001");
  // Eight snapshots for other codes are enough to push 600000 out once it is no longer the active
  // instrument. The assertion after the loop makes sure of that, or the next check would prove
  // nothing.
  for (int i = 1; i <= 8; ++i)
    store.replaceFuturesQuerySnapshot(QString::number(i), "0", ChanData());
  ASSERT_FALSE(store.getChanData(kCode, "3").has_value());
  // Revision 8 is below the remembered 9, so the batch is refused even though no data is held for
  // the code.
  store.handleChanSignalBatchV2(signalBatch("late", 8), kCode);
  EXPECT_FALSE(store.getChanData(kCode, "3").has_value());

  // Clearing the code forgets it.
  store.clearChanData(kCode);
  // Revision 1 would have been refused before the clear, so its arrival shows that the remembered
  // 9 is gone.
  store.handleChanSignalBatchV2(signalBatch("fresh", 1), kCode);
  EXPECT_EQ(store.getChanData(kCode, "3")->trendState, QStringLiteral("Trend-fresh"));
}

// --- strategy batches ---

bj::object strategy(const char *id, const char *name, std::int64_t sortOrder) {
  return bj::object{{"Id", id}, {"DisplayName", name}, {"SortOrder", sortOrder}};
}

// The sort orders 30, 10 and 20 give beta, gamma, alpha, which differs from the order sent. The
// default, gamma, is first in neither order, so a store that just took the first strategy would be
// caught.
bj::object strategyBatch() {
  bj::array results;
  for (const char *id : {"alpha", "beta", "gamma"}) {
    results.emplace_back(bj::object{{"StrategyId", id}, {"SignalBatch", signalBatch(id, 5)}});
  }
  return bj::object{{"ContractVersion", 1},
                    {"Strategies", bj::array{strategy("alpha", "A", 30), strategy("beta", "B", 10),
                                             strategy("gamma", "G", 20)}},
                    {"DefaultStrategyId", "gamma"},
                    {"Results", std::move(results)}};
}

bj::object &resultBatch(bj::object &b, std::size_t i) {
  return b["Results"].as_array()[i].as_object()["SignalBatch"].as_object();
}

TEST(StoreStrategyBatch, ValidBatchStoresEveryStrategyAndShowsTheDefault) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  StoreProbe probe(store);
  store.handleChanStrategySignalBatchV1(strategyBatch(), QStringLiteral("sh600000"));
  // Three strategies with four levels each make twelve results, yet listeners are told once.
  EXPECT_EQ(probe.notified, 1);
  for (const char *level : {"0", "1", "2", "3"}) {
    SCOPED_TRACE(level);
    const ChanData d = store.getChanData(kCode, level).value();
    QStringList order;
    for (const auto &s : d.signalStrategies) order << s.id;
    EXPECT_EQ(order, (QStringList{"beta", "gamma", "alpha"}));
    EXPECT_EQ(d.defaultSignalStrategyId, QStringLiteral("gamma"));
    // The level's own fields are those of the default strategy. Selecting alpha switches them to
    // alpha's result, and an unknown id falls back to gamma.
    EXPECT_EQ(d.trendState, QStringLiteral("Trend-gamma"));
    EXPECT_EQ(d.signalStrategyResults.size(), 3);
    EXPECT_EQ(d.selectSignalStrategy("alpha").trendState, QStringLiteral("Trend-alpha"));
    EXPECT_EQ(d.selectSignalStrategy("nope").trendState, QStringLiteral("Trend-gamma"));
    EXPECT_TRUE(ChanDataStore::_strategyResultsDiffer(d));
    // The revision rises once per level for the whole batch, not once per strategy.
    EXPECT_EQ(store.getRevision(kCode, level), 1);
  }

  // A later signal batch overwrites the strategy results.
  store.handleChanSignalBatchV2(signalBatch("plain", 5), kCode);
  EXPECT_EQ(store.getChanData(kCode, "1")->signalStrategies.size(), 1);
}

TEST(StoreStrategyBatch, AnyFailedCheckChangesNothing) {
  const EditCase cases[] = {
      {"outer contract 2", [](bj::object &b) { b["ContractVersion"] = 2; }},
      {"embedded contract 1", [](bj::object &b) { resultBatch(b, 1)["ContractVersion"] = 1; }},
      {"unknown default", [](bj::object &b) { b["DefaultStrategyId"] = "delta"; }},
      {"no default", [](bj::object &b) { b.erase("DefaultStrategyId"); }},
      {"result missing", [](bj::object &b) { b["Results"].as_array().pop_back(); }},
      // The envelope code wins over the batches' own; without it they must agree.
      {"two codes", [](bj::object &b) { resultBatch(b, 2)["Code"] = "600001"; }, std::nullopt},
      {"two revisions", [](bj::object &b) { resultBatch(b, 2)["StructureRevision"] = 6; }},
      {"repeated strategy id",
       [](bj::object &b) { b["Strategies"].as_array()[1].as_object()["Id"] = "alpha"; }},
      {"strategy without name",
       [](bj::object &b) { b["Strategies"].as_array()[0].as_object().erase("DisplayName"); }},
      {"strategy not object", [](bj::object &b) { b["Strategies"].as_array()[0] = "alpha"; }},
      {"no strategies", [](bj::object &b) { b["Strategies"] = bj::array{}; }},
      {"result names one twice",
       [](bj::object &b) { b["Results"].as_array()[1].as_object()["StrategyId"] = "alpha"; }},
      {"result for unknown strategy",
       [](bj::object &b) { b["Results"].as_array()[1].as_object()["StrategyId"] = "delta"; }},
      {"extra result",
       [](bj::object &b) { b["Results"].as_array().push_back(b["Results"].as_array()[0]); }},
      {"bad opportunity in one result",
       [](bj::object &b) { oppAt(resultBatch(b, 2), 3)["Status"] = "?"; }},
      {"embedded batch three levels",
       [](bj::object &b) { resultBatch(b, 0)["Levels"].as_array().pop_back(); }},
      {"older revision",
       [](bj::object &b) {
         // The three batches must move together to 3, below the stored 4. Changing just one would
         // be refused for disagreeing revisions and would not test the age check.
         for (int i = 0; i < 3; ++i) resultBatch(b, i)["StructureRevision"] = 3;
       }},
  };
  for (const EditCase &c : cases) {
    SCOPED_TRACE(c.name);
    ChanDataStore store;
    store.setActiveInstrument(kCode);
    store.handleChanSignalBatchV2(signalBatch("old", 4), kCode);
    StoreProbe probe(store);
    bj::object batch = strategyBatch();
    c.edit(batch);
    store.handleChanStrategySignalBatchV1(batch, c.code);
    EXPECT_EQ(probe.notified, 0);
    EXPECT_EQ(revisionsSum(store), 4);
    EXPECT_EQ(store.getChanData(kCode, "2")->trendState, QStringLiteral("Trend-old"));
  }
}

TEST(StoreStrategyBatch, ResultsDifferOnlyWhenFingerprintsDo) {
  ChanSignalOpportunity o;
  o.id = "x";
  o.status = "Candidate";
  o.type = "FirstBuy";
  o.triggerTime = QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
  ChanSignalStrategyLevelData a;
  a.signals = {o};
  a.currentSignals = {o};
  // The parts are trend, center phase, signals and current signals, joined by semicolons. Unset
  // trend and phase read "Unknown" and "NoCenter", and FirstBuy is written as 1买. An opportunity
  // without a trigger time ends in "null".
  EXPECT_EQ(ChanDataStore::_strategyResultFingerprint(a),
            QStringLiteral("Unknown;NoCenter;x/Candidate/1买/2024-03-05T10:00:00.000Z;"
                           "x/Candidate/1买/2024-03-05T10:00:00.000Z"));
  ChanSignalStrategyLevelData statusChanged = a;
  statusChanged.signals[0].status = "Confirmed";
  ChanSignalStrategyLevelData untimed = a;
  untimed.currentSignals[0].triggerTime.reset();
  EXPECT_TRUE(ChanDataStore::_strategyResultFingerprint(untimed).endsWith("/1买/null"));

  // "third differs" has two equal results first, so comparing just the first pair would miss it. A
  // lone result never differs, whatever it holds.
  struct Case {
    const char *name;
    std::vector<ChanSignalStrategyLevelData> results;
    bool differ;
  } cases[] = {
      {"identical", {a, a}, false},
      {"one status differs", {a, statusChanged}, true},
      {"third differs", {a, a, untimed}, true},
      {"single strategy", {statusChanged}, false},
  };
  for (const Case &c : cases) {
    ChanData d;
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      d.signalStrategyResults.insert(QString::number(i), c.results[i]);
    }
    EXPECT_EQ(ChanDataStore::_strategyResultsDiffer(d), c.differ) << c.name;
  }
  EXPECT_FALSE(ChanDataStore::_strategyResultsDiffer(std::nullopt));
}

}  // namespace
}  // namespace pq
