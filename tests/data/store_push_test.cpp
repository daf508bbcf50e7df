/*
 * Feeds JSON pushes into a ChanDataStore and checks what it then holds, counts, logs and asks for.
 * The part of an action name after the dash picks the level, so a push to "-1" is read back with
 * level "1". Most tests build a fresh store, make a code active first because pushes for codes
 * never focused are dropped, attach a StoreProbe to record notifications and resync requests, then
 * push and compare. Full pushes replace a list, while tail pushes are cut into the stored one or
 * refused with a resync request. Later tests cover eviction, checkpoint text, clearing and
 * listeners, which all rest on the same per-code entries.
 */
#include "data/store/chan_data_store.h"
#include "store_fixtures.h"
#include "support/test_support.h"
#include "wire/json_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

namespace pq {
namespace {

using namespace pqtest;

const QString kCode = QStringLiteral("sh600000");
const QString kLevel = QStringLiteral("1");

// Replaces the level "1" bars of kCode as a whole. The code must already have been made active on
// this store, or the push is dropped and the test starts from nothing.
void storeBars(ChanDataStore &store, const std::vector<std::int64_t> &indices) {
  store.handleChanPush(QStringLiteral("AllChanBars-1"), barsJson(indices), kCode);
}

// The first pushed index decides the outcome. With 10..20 stored, a push of 20..22 cuts at bar 20,
// keeps 10..19 and appends three, giving 10..22. A start past the end is taken only if it is
// exactly the next index, so 21 is appended and 23 refused. When the cut falls on the first bar, a
// list at least as long replaces everything; a shorter one is merged by index, unless it starts
// before the first bar, which is refused.
TEST(StoreBarMerge, TailMergeRules) {
  struct Case {
    const char *name;
    std::vector<std::int64_t> stored;  // empty: no full push first
    std::vector<std::int64_t> pushed;
    std::vector<std::int64_t> expected;
    const char *resync;  // nullptr: none
  } cases[] = {
      {"overlap at the last bar", range(10, 20), range(20, 22), range(10, 22), nullptr},
      {"next bars appended", range(10, 20), range(21, 22), range(10, 22), nullptr},
      {"gap after the last bar", range(10, 20), range(23, 24), range(10, 20),
       "增量K线不连续: sh600000_1, 当前=20, 新起点=23"},
      {"head replaced in place", range(10, 20), range(10, 12), range(10, 20), nullptr},
      {"longer list from before", range(10, 20), range(9, 30), range(9, 30), nullptr},
      {"same span replaces all", range(10, 20), range(10, 20), range(10, 20), nullptr},
      {"head and one past the end", range(10, 20), {10, 21}, range(10, 21), nullptr},
      {"shorter list from before the first bar", range(10, 20), range(8, 9), range(10, 20),
       "增量K线早于缓存起点: sh600000_1, 缓存起点=10, 新起点=8"},
      {"shorter list reaching into the cache", range(10, 20), range(8, 12), range(10, 20),
       "增量K线早于缓存起点: sh600000_1, 缓存起点=10, 新起点=8"},
      {"repeated index",
       range(10, 20),
       {5, 5},
       range(10, 20),
       "increment index is not increasing: sh600000_1"},
      {"falling index",
       range(10, 20),
       {6, 5},
       range(10, 20),
       "increment index is not increasing: sh600000_1"},
      {"nothing pushed", range(10, 20), {}, range(10, 20), nullptr},
      {"empty cache", {}, range(1, 2), {}, "空缓存收到尾部增量，需要全量同步: sh600000_1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ChanDataStore store;
    store.setActiveInstrument(kCode);
    StoreProbe probe(store);
    if (!c.stored.empty()) storeBars(store, c.stored);
    // Read after the full push, so the checks below measure the tail push alone. The empty-cache
    // row has no entry yet at this point.
    const auto revision = store.getRevision(kCode, kLevel);
    const auto barRevision = store.getBarRevision(kCode, kLevel);

    // The tag 1.0 is added to the pushed prices, which tells a replaced bar from a kept one with
    // the same index: bar 20 opens at 10.2 when stored and at 11.2 when pushed.
    store.handleChanPush(QStringLiteral("LastChangedKLine-1"), barsJson(c.pushed, 1.0), kCode);

    // Both counters move by one even when the push is refused or empty. A changed revision
    // therefore means that a push was handled, not that the bars differ.
    EXPECT_EQ(store.getRevision(kCode, kLevel), revision + 1);
    EXPECT_EQ(store.getBarRevision(kCode, kLevel), barRevision + 1);
    // The entry must exist in the empty-cache row too: the refused push creates it and leaves its
    // bar list empty.
    const ChanData data = store.getChanData(kCode, kLevel).value();
    EXPECT_EQ(indicesOf(data), c.expected);
    if (c.resync) {
      // An assertion rather than an expectation, because the next lines read element 0 and must
      // not run on an empty list.
      ASSERT_EQ(probe.resyncs.size(), 1u);
      EXPECT_EQ(probe.resyncs[0].first, kCode);
      EXPECT_EQ(probe.resyncs[0].second, QString::fromUtf8(c.resync));
    } else {
      EXPECT_TRUE(probe.resyncs.empty());
    }
    // Pushed bars (tag 1) replaced stored ones; the rest kept their values.
    const std::set<std::int64_t> pushed(c.pushed.begin(), c.pushed.end());
    for (const ChanBar &bar : data.bars) {
      // A refused push must leave no trace, so no bar may carry the tag then. The push of 8..12
      // shows why this matters: 10, 11 and 12 are in the cache, yet they must keep their old
      // prices.
      const bool fromPush = !c.resync && pushed.count(bar.index) > 0;
      const double base = 10 + bar.index * 0.01 + (fromPush ? 1.0 : 0.0);
      EXPECT_DOUBLE_EQ(bar.ohlcv.open, base) << "bar " << bar.index;
    }
  }
}

// A push without a code is credited to the code that is active at that moment, here the second one
// set. The callback receives the code as it was spelled when set, while the message carries the
// lower-case form.
TEST(StoreBarMerge, ResyncCodeFallsBackToActiveCode) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  StoreProbe probe(store);
  store.setActiveInstrument(QStringLiteral("SZ000001"));
  store.handleChanPush(QStringLiteral("LastChangedKLine-0"), barsJson({3}), std::nullopt);
  ASSERT_EQ(probe.resyncs.size(), 1u);
  EXPECT_EQ(probe.resyncs[0].first, QStringLiteral("SZ000001"));
  EXPECT_EQ(probe.resyncs[0].second,
            QStringLiteral("空缓存收到尾部增量，需要全量同步: sz000001_0"));
}

// A snapshot shares its bar list with the store. The tail push of 99 and 100 cuts 0..99 down to 99
// bars and adds two, so the older snapshot grows to 101 as well. A full push installs a new list
// and leaves the snapshot on the old one. Code that needs bars frozen across tail pushes has to
// copy them.
TEST(StoreBarMerge, TailMergeIsSeenThroughEarlierSnapshotsFullPushIsNot) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  storeBars(store, range(0, 99));
  const ChanData before = store.getChanData(kCode, kLevel).value();
  store.handleChanPush(QStringLiteral("LastChangedKLine-1"), barsJson(range(99, 100)), kCode);
  EXPECT_EQ(before.bars.size(), 101u);  // shared list, changed in place
  EXPECT_EQ(before.bars.back().index, 100);

  store.handleChanPush(QStringLiteral("AllChanBars-1"), barsJson(range(0, 4)), kCode);
  EXPECT_EQ(before.bars.size(), 101u);  // replaced, not changed
  EXPECT_EQ(store.getChanData(kCode, kLevel)->bars.size(), 5u);
}

// The three pushes take three paths: a full replacement, a merge by index at the head, and an
// append at the end. The order matters because the totals in the lines build on each other.
TEST(StoreBarMerge, LogsFullAndTailMerges) {
  pqtest::LogCapture log;
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  storeBars(store, range(10, 20));
  store.handleChanPush(QStringLiteral("LastChangedKLine-1"), barsJson(range(10, 12)), kCode);
  store.handleChanPush(QStringLiteral("LastChangedKLine-1"), barsJson(range(21, 22)), kCode);
  EXPECT_TRUE(log.lines().contains(
      QStringLiteral("[chanData] sh600000_1 AllChanBars: 11 bars, 首条 2024-03-05T000010")));
  EXPECT_TRUE(log.lines().contains(QStringLiteral(
      "[chanData] sh600000_1 LastChangedKLine: cutIdx=0 但新数据(3) < 现有(11), 按索引合并")));
  // The plus figure counts pushed bars, not growth: 10..12 overwrite three of the eleven bars, so
  // the total stays 11. The next push adds 21 and 22 and brings it to 13.
  EXPECT_TRUE(log.lines().contains(
      QStringLiteral("[chanData] sh600000_1 LastChangedKLine: +3 bars (total 11)")));
  EXPECT_TRUE(log.lines().contains(
      QStringLiteral("[chanData] sh600000_1 LastChangedKLine: +2 bars (total 13)")));
}

// The first pushed fractal is looked up in the stored list, and everything from the match on is
// replaced. Without a match the push is appended only if it starts later than the last stored
// time. Against t1, t3, t5, a push of t6 is appended, while t4, t6 is refused because t4 lies
// before t5. Unlike bars, an empty list accepts a tail push without a resync.
TEST(StoreStructureMerge, FractalTailMerge) {
  // The times have a fixed width, so comparing them as text gives their order in time.
  const QString t1 = "2024-03-05T01", t3 = "2024-03-05T03", t4 = "2024-03-05T04",
                t5 = "2024-03-05T05", t6 = "2024-03-05T06", t0 = "2024-03-05T00";
  struct Case {
    const char *name;
    std::vector<QString> stored;
    std::vector<QString> pushed;
    std::vector<QString> expected;
    bool resync;
  } cases[] = {
      {"overlap replaces the tail", {t1, t3, t5}, {t3, t4}, {t1, t3, t4}, false},
      {"newer than all appended", {t1, t3, t5}, {t6}, {t1, t3, t5, t6}, false},
      {"no match, not newer", {t1, t3, t5}, {t4, t6}, {t1, t3, t5}, true},
      {"no match at the last time", {t1, t3, t5}, {t0}, {t1, t3, t5}, true},
      {"into nothing", {}, {t3, t4}, {t3, t4}, false},
      {"first matched replaces all", {t1, t3}, {t1}, {t1}, false},
      {"nothing pushed", {t1}, {}, {t1}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ChanDataStore store;
    store.setActiveInstrument(kCode);
    StoreProbe probe(store);
    // Sent in each row, even with nothing to store, so the revision below is always 2: one for
    // this push and one for the update, whether that was applied, empty or refused.
    store.handleChanPush(QStringLiteral("FenXingPoints-1"), fractalsJson(c.stored), kCode);
    store.handleChanPush(QStringLiteral("FenXingPointsUpdate-1"), fractalsJson(c.pushed), kCode);
    EXPECT_EQ(fractalTimes(*store.getChanData(kCode, kLevel)), c.expected);
    EXPECT_EQ(store.getRevision(kCode, kLevel), 2);
    if (c.resync) {
      ASSERT_EQ(probe.resyncs.size(), 1u);
      EXPECT_EQ(probe.resyncs[0].first, QStringLiteral("sh600000"));
      EXPECT_EQ(probe.resyncs[0].second,
                QStringLiteral("futures fractal increment has no overlap: sh600000_1"));
    } else {
      EXPECT_TRUE(probe.resyncs.empty());
    }
  }
}

// Pivots follow a stricter rule than fractals: with something stored, a non-empty push must
// overlap it, and even a later one is refused. Both ends count for a match, so a stored "a|b" is
// not matched by "a|c" although they start alike. Two pivots without members share the empty
// identity and do match.
TEST(StoreStructureMerge, PivotTailMergeNeverAppendsWithoutOverlap) {
  using Times = std::vector<std::vector<QString>>;
  const auto pivots = [](const Times &list) {
    bj::array out;
    for (const auto &members : list) out.emplace_back(pivotJson(members));
    return out;
  };
  struct Case {
    const char *name;
    Times stored;
    Times pushed;
    std::vector<QString> expectedIds;
    bool resync;
  } cases[] = {
      {"overlap replaces the tail",
       {{"a", "b"}, {"c", "d"}},
       {{"c", "d"}, {"e", "f"}},
       {"a|b", "c|d", "e|f"},
       false},
      {"into nothing", {}, {{"c", "d"}}, {"c|d"}, false},
      {"newer without overlap", {{"a", "b"}}, {{"c", "d"}}, {"a|b"}, true},
      {"same start other end", {{"a", "b"}}, {{"a", "c"}}, {"a|b"}, true},
      {"memberless matches memberless", {{}}, {{}, {"x", "y"}}, {"", "x|y"}, false},
      {"nothing pushed", {{"a", "b"}}, {}, {"a|b"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ChanDataStore store;
    store.setActiveInstrument(kCode);
    StoreProbe probe(store);
    store.handleChanPush(QStringLiteral("ZhongShu-2"), pivots(c.stored), kCode);
    store.handleChanPush(QStringLiteral("ZhongShuUpdate-2"), pivots(c.pushed), kCode);
    // Comparing identities rather than whole pivots keeps the expected lists short, and still
    // shows both their order and which ones survived.
    std::vector<QString> ids;
    const ChanData data = store.getChanData(kCode, "2").value();
    for (const ChanZhongShu &z : data.zhongshu) {
      ids.push_back(zhongShuIdentity(z));
    }
    EXPECT_EQ(ids, c.expectedIds);
    // Checks the count in both directions, so an accepted push that also asked for a resync fails
    // here, and element 0 is read only when it exists.
    ASSERT_EQ(probe.resyncs.size(), c.resync ? 1u : 0u);
    if (c.resync) {
      EXPECT_EQ(probe.resyncs[0].second,
                QStringLiteral("futures center increment has no overlap: sh600000_2"));
    }
  }
}

// What matters is whether the action names a level. "AllChanBars" without a suffix creates nothing
// and notifies nobody. An unknown kind, or a body of the wrong shape, still creates an empty
// entry, raises the revision to 1 and notifies once.
TEST(StorePush, KindsAndBodiesThatChangeNothingStillCount) {
  struct Case {
    const char *action;
    bj::value body;
    bool entryCreated;
  } cases[] = {
      {"AllChanBars", bj::value(nullptr), false},     {"AllChanBars-1", bj::object{}, true},
      {"AllChanBars-1", bj::value("not json"), true}, {"FenXingPoints-1", bj::value(3), true},
      {"ZhongShuUpdate-1", bj::value("{}"), true},    {"SomethingNew-1", bj::array{}, true},
      {"UpdateBuyALL-1", bj::array{}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    ChanDataStore store;
    store.setActiveInstrument(kCode);
    StoreProbe probe(store);
    store.handleChanPush(QString::fromUtf8(c.action), c.body, kCode);
    const auto data = store.getChanData(kCode, kLevel);
    EXPECT_EQ(data.has_value(), c.entryCreated);
    EXPECT_EQ(store.getRevision(kCode, kLevel), c.entryCreated ? 1 : 0);
    EXPECT_EQ(probe.notified, c.entryCreated ? 1 : 0);
    if (data) {
      EXPECT_TRUE(data->bars.empty());
      EXPECT_TRUE(data->fractals.empty());
      EXPECT_TRUE(data->zhongshu.empty());
    }
  }
}

// One unreadable record costs only itself: the good records around it are kept, the level is
// marked, and a single resync is requested. With 21 spoiled in a push of 20..22, the full push
// leaves 20 and 22, while the tail push also keeps 10..19 and ends with twelve bars. The mark is
// lifted by later full pushes, not by the resync request itself.
TEST(StorePush, AnUnreadableRecordIsSkippedTheLevelMarkedAndResyncedOnce) {
  struct Case {
    const char *action;
    bool withStoredBars;
    std::vector<std::int64_t> bars;  // held afterwards
  } cases[] = {
      {"AllChanBars-1", true, {20, 22}},
      {"LastChangedKLine-1", true, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22}},
      {"FenXingPoints-1", true, range(10, 20)},
      {"ZhongShu-1", true, range(10, 20)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    ChanDataStore store;
    store.setActiveInstrument(kCode);
    if (c.withStoredBars) storeBars(store, range(10, 20));
    // Attached after the bars are stored, so that the probe sees only what the faulty push causes.
    StoreProbe probe(store);

    bj::array body = barsJson(range(20, 22));
    body[1].as_object()["H"] = "1700.5";  // a price as text among good records
    const QString action = QString::fromUtf8(c.action);
    if (action.startsWith("FenXing")) {
      body = fractalsJson({"x", "y"});
      // A fractional C1 makes the second fractal unreadable, so one of the two remains.
      body[1].as_object()["C1"] = 4.5;
    } else if (action.startsWith("ZhongShu")) {
      // Of the three entries only the first is a readable pivot: the second has a number where a
      // member belongs, and the third is no object at all.
      body = bj::array{pivotJson({"a", "b"}), bj::object{{"zsLst", bj::array{1}}}, 7};
    }
    store.handleChanPush(action, body, kCode);

    EXPECT_EQ(indicesOf(*store.getChanData(kCode, kLevel)), c.bars);
    EXPECT_TRUE(store.hasDataError(kCode, kLevel));
    // The mark belongs to one level of the code; a neighbouring level is unaffected.
    EXPECT_FALSE(store.hasDataError(kCode, "0"));
    ASSERT_EQ(probe.resyncs.size(), 1u);
    EXPECT_EQ(probe.resyncs[0].first, kCode);
    if (action.startsWith("FenXing")) {
      EXPECT_EQ(store.getChanData(kCode, kLevel)->fractals.size(), 1u);
    } else if (action.startsWith("ZhongShu")) {
      EXPECT_EQ(store.getChanData(kCode, kLevel)->zhongshu.size(), 1u);
    }
    // The level is not described to the server until it is whole again.
    EXPECT_EQ(store.buildCheckpoint(kCode).count("\"order\""), 0);

    // A server that repeats the fault is not asked again and again.
    store.handleChanPush(action, body, kCode);
    EXPECT_EQ(probe.resyncs.size(), 1u);

    // Only whole lists of every kind that failed repair the level.
    storeBars(store, range(10, 25));
    store.handleChanPush(QStringLiteral("FenXingPoints-1"), fractalsJson({"x"}), kCode);
    // In this row whole bars and whole fractals are not enough, because the kind that failed was
    // the pivots; the mark must stay until their own full list arrives.
    if (action.startsWith("ZhongShu")) {
      EXPECT_TRUE(store.hasDataError(kCode, kLevel));
      store.handleChanPush(QStringLiteral("ZhongShu-1"), bj::array{pivotJson({"a", "b"})}, kCode);
    }
    EXPECT_FALSE(store.hasDataError(kCode, kLevel));
    EXPECT_EQ(store.buildCheckpoint(kCode).count("\"order\""), 1);
  }
}

// These pushes are turned away before an entry exists, so unlike an unknown kind on a real level
// they neither notify nor count. A code must match with its market prefix, and the suffix must be
// one existing level: "4", "11", "x7", "1-2-3" and an empty suffix all fail.
TEST(StorePush, PushesForCodesNotHeldOrLevelsThatDoNotExistAreDropped) {
  struct Case {
    const char *action;
    const char *code;
  } cases[] = {
      {"AllChanBars-1", "sz600000"},  // another market's code of the same digits
      {"AllChanBars-1", "SZ600000"},     {"AllChanBars-1", "bj600000"},
      {"AllChanBars-1", "sh600001"},  // never focused
      {"AllChanBars-x7", "sh600000"},    {"AllChanBars-4", "sh600000"},
      {"AllChanBars-1-2-3", "sh600000"}, {"AllChanBars-", "sh600000"},
      {"LastWGHT-11", "sh600000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.code);
    pqtest::LogCapture log;
    ChanDataStore store;
    store.setActiveInstrument(kCode);
    StoreProbe probe(store);
    store.handleChanPush(QString::fromUtf8(c.action), barsJson(range(1, 300)),
                         QString::fromUtf8(c.code));
    EXPECT_EQ(probe.notified, 0);
    // Looks under both codes, since a push for the wrong market must neither create its own entry
    // nor land in that of the active code.
    EXPECT_FALSE(store.getChanData(kCode, kLevel).has_value());
    EXPECT_FALSE(store.getChanData(QString::fromUtf8(c.code), kLevel).has_value());
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("[chanData] 丢弃")));
  }
}

// Making sz000001 active does not discard what sh000001 holds, and the digits they have in common
// must not join them. The last lookup uses capitals to show that case alone does not make a
// different code.
TEST(StorePush, CodesOfDifferentMarketsKeepApart) {
  ChanDataStore store;
  store.setActiveInstrument(QStringLiteral("sh000001"));
  store.handleChanPush(QStringLiteral("AllChanBars-3"), barsJson(range(1, 5)), "sh000001");
  store.setActiveInstrument(QStringLiteral("sz000001"));
  // Only sh000001 holds bars at this point, so a lookup by digits alone would wrongly find them
  // here.
  EXPECT_FALSE(store.getChanData(QStringLiteral("sz000001"), "3").has_value());
  EXPECT_FALSE(store.getChanData(QStringLiteral("000001"), "3").has_value()) << "bare: the bank";
  EXPECT_EQ(store.buildCheckpoint(QStringLiteral("sz000001")).count("\"order\""), 0);
  EXPECT_EQ(store.buildCheckpoint(QStringLiteral("sh000001")).count("\"order\""), 1);
  store.handleChanPush(QStringLiteral("AllChanBars-3"), barsJson(range(7, 8)), "sz000001");
  EXPECT_EQ(indicesOf(*store.getChanData(QStringLiteral("sh000001"), "3")), range(1, 5));
  EXPECT_EQ(indicesOf(*store.getChanData(QStringLiteral("SZ000001"), "3")), range(7, 8));
}

TEST(StorePush, BarsAreCleanedBeforeTheyAreKept) {
  struct Case {
    const char *name;
    // Edits the body in place before it is pushed. Positions count from 0 while indices start at
    // 1, so spoiling b[1] loses bar 2. The rows touch both the nested "B" prices and the outer
    // "H", since a bad value in either drops the bar.
    std::function<void(bj::array &)> spoil;
    std::vector<std::int64_t> kept;
    const char *log;
  } cases[] = {
      {"shuffled", [](bj::array &b) { std::swap(b[0], b[3]); }, range(1, 5), "K线时间乱序"},
      {"no time",
       [](bj::array &b) { b[1].as_object()["B"].as_object().erase("I"); },
       {1, 3, 4, 5},
       "丢弃无时间或价格无效的K线: 1"},
      {"nothing at all",
       [](bj::array &b) { b[1] = bj::object{}; },
       {1, 3, 4, 5},
       "丢弃无时间或价格无效的K线: 1"},
      {"infinite",
       [](bj::array &b) {
         b[2].as_object()["B"].as_object()["H"] = std::numeric_limits<double>::infinity();
       },
       {1, 2, 4, 5},
       "丢弃无时间或价格无效的K线: 1"},
      {"absurd",
       [](bj::array &b) { b[2].as_object()["B"].as_object()["L"] = -1.7e308; },
       {1, 2, 4, 5},
       "丢弃无时间或价格无效的K线: 1"},
      {"beyond a billion",
       [](bj::array &b) { b[0].as_object()["H"] = 2e9; },
       {2, 3, 4, 5},
       "丢弃无时间或价格无效的K线: 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pqtest::LogCapture log;
    ChanDataStore store;
    store.setActiveInstrument(kCode);
    bj::array bars = barsJson(range(1, 5));
    c.spoil(bars);
    store.handleChanPush(QStringLiteral("AllChanBars-1"), bars, kCode);
    EXPECT_EQ(indicesOf(*store.getChanData(kCode, kLevel)), c.kept);
    // This is the difference from an unreadable record: a price sent as text marks the level and
    // asks for a resync, whereas a number outside the accepted range only loses its bar.
    EXPECT_FALSE(store.hasDataError(kCode, kLevel)) << "read, then refused: no resync";
    EXPECT_TRUE(log.lines().join('\n').contains(QString::fromUtf8(c.log)));
  }
}

// The sent high and low are not trusted to be the extremes. From 10, 9, 12 and 11 the store keeps
// 12 as the high and 9 as the low. The outer pair is ordered separately, so 9.5 and 11.5 change
// places without mixing with the nested prices.
TEST(StorePush, HighAndLowSpanTheFourPrices) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  bj::array bars = barsJson({1});
  bj::object &raw = bars[0].as_object()["B"].as_object();
  raw["O"] = 10.0;
  raw["H"] = 9.0;  // below the open and the low
  raw["L"] = 12.0;
  raw["C"] = 11.0;
  bars[0].as_object()["H"] = 9.5;
  bars[0].as_object()["L"] = 11.5;
  store.handleChanPush(QStringLiteral("AllChanBars-1"), bars, kCode);
  const ChanBar &b = store.getChanData(kCode, kLevel)->bars.front();
  EXPECT_EQ(b.ohlcv.high, 12.0);
  EXPECT_EQ(b.ohlcv.low, 9.0);
  EXPECT_EQ(b.high, 11.5);
  EXPECT_EQ(b.low, 9.5);
}

// A body that arrives as a string is parsed as JSON first. If the text as a whole is not one JSON
// value, LastWGHT keeps the string itself: "[10.5] [11]x" begins with a valid array but has more
// after it, so it must not be cut down to [10.5].
TEST(StorePush, JsonTextBodiesAreUnwrapped) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  const std::string text = bj::serialize(barsJson(range(1, 3)));
  store.handleChanPush(QStringLiteral("AllChanBars-1"), bj::value(text), kCode);
  EXPECT_EQ(indicesOf(*store.getChanData(kCode, kLevel)), range(1, 3));

  store.handleChanPush(QStringLiteral("LastWGHT-1"), bj::value(R"({"Nums":[1.5,2]})"), kCode);
  ASSERT_TRUE(store.getChanData(kCode, kLevel)->wght);
  EXPECT_EQ(*store.getChanData(kCode, kLevel)->wght, bj::parse(R"({"Nums":[1.5,2]})"));
  store.handleChanPush(QStringLiteral("LastWGHT-1"), bj::value("[10.5] [11]x"), kCode);
  EXPECT_EQ(*store.getChanData(kCode, kLevel)->wght, bj::value("[10.5] [11]x"));
}

TEST(StorePush, BuySignalsLandUnderTheSignalsKey) {
  struct Case {
    const char *name;
    bj::value body;
    // No value means that no signal list was stored; an empty vector means that a list was stored
    // with nothing usable in it. An empty body gives the first, a body holding only "x" the
    // second.
    std::optional<std::vector<QString>> expected;
  } cases[] = {
      {"list", bj::array{"600000,2买,x", "bad", "a,", 5}, std::vector<QString>{"2买"}},
      {"one text", bj::value("600000,1卖"), std::vector<QString>{"1卖"}},
      {"empty list", bj::array{}, std::nullopt},
      {"empty text", bj::value(""), std::nullopt},
      {"number", bj::value(3), std::nullopt},
      {"nothing usable", bj::array{"x"}, std::vector<QString>{}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ChanDataStore store;
    store.setActiveInstrument(kCode);
    store.handleChanPush(QStringLiteral("UpdateBuyALL-0"), c.body, kCode);
    // The signal text is the second comma-separated field, so "600000,2买,x" yields "2买". Entries
    // without a comma, with an empty second field, or that are not text are skipped.
    const auto signalList = store.getBuySignals(kCode);
    ASSERT_EQ(signalList.has_value(), c.expected.has_value());
    if (signalList) {
      std::vector<QString> texts;
      for (const BuySignal &s : *signalList) texts.push_back(s.text);
      EXPECT_EQ(texts, *c.expected);
    }
    // The push counts for the level in its action, here "0". The signals key keeps a revision of
    // 0, so a reader cannot watch that counter for new signals.
    EXPECT_EQ(store.getRevision(kCode, "0"), 1);
    EXPECT_EQ(store.getRevision(kCode, "signals"), 0);
  }
}

// The store holds eight codes. Going over that removes the one untouched for longest, passing over
// the active code. The steps share one store and must run in this order, as each starts from the
// codes left by the one before.
TEST(StoreEviction, OldestCodeOtherThanTheActiveOneGoes) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  const auto code = [](int i) { return QStringLiteral("6000%1").arg(i, 2, 10, QLatin1Char('0')); };
  // Uses a query snapshot because it is accepted for a code that was never focused, where a push
  // would be dropped.
  const auto giveData = [&](int i) {
    ChanData snapshot;
    snapshot.bars = std::vector<ChanBar>(1);
    store.replaceFuturesQuerySnapshot(code(i), "0", snapshot);  // touches the code
  };
  // kCode is tracked as well and is now the oldest inactive code. It leaves when code 8 arrives as
  // the ninth, which is why codes 1 to 8 fit in the first step.
  store.setActiveInstrument(code(1));
  store.handleChanPush(QStringLiteral("AllChanBars-0"), barsJson({1}), code(1));

  struct Step {
    const char *what;
    std::function<void()> run;
    std::vector<int> held;
  } steps[] = {
      {"eight codes fit",
       [&] {
         for (int i = 2; i <= 8; ++i) giveData(i);
       },
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"ninth evicts the oldest but the active", [&] { giveData(9); }, {1, 3, 4, 5, 6, 7, 8, 9}},
      {"next one goes the same way", [&] { giveData(10); }, {1, 4, 5, 6, 7, 8, 9, 10}},
      {"switching the active code refreshes it",
       [&] { store.setActiveInstrument(code(4)); },
       {1, 4, 5, 6, 7, 8, 9, 10}},
      {"the former active code is now evictable",
       [&] { giveData(11); },
       {4, 5, 6, 7, 8, 9, 10, 11}},
  };
  // Code 9 evicts 2 and code 10 evicts 3, as 1 is the oldest but active. Activating 4 moves it to
  // the newest place and takes the protection from 1, so code 11 evicts 1.
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.run();
    std::vector<int> held;
    for (int i = 1; i <= 11; ++i) {
      if (store.getChanData(code(i), "0")) held.push_back(i);
    }
    EXPECT_EQ(held, s.held);
    // Kept equal to the number of codes with data, so an evicted code must leave the access order
    // too.
    EXPECT_EQ(store.trackedCodes().size(), static_cast<qsizetype>(s.held.size()));
  }
  EXPECT_EQ(store.getRevision(code(1), "0"), 0);  // counters go with the data
}

// The active code is touched only at the start, then nineteen others follow. The seven newest,
// 600014 to 600020, fill the places beside it, and 600013 is the last to be evicted. An empty
// snapshot is enough to create an entry.
TEST(StoreEviction, ActiveCodeSurvivesEvenWhenOldest) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  store.setActiveInstrument("600001");
  store.handleChanPush(QStringLiteral("AllChanBars-0"), barsJson({1}), QStringLiteral("600001"));
  for (int i = 2; i <= 20; ++i) {
    store.replaceFuturesQuerySnapshot(QString::number(600000 + i), "0", ChanData());
  }
  EXPECT_TRUE(store.getChanData("600001", "0").has_value());
  EXPECT_FALSE(store.getChanData("600013", "0").has_value());
  EXPECT_TRUE(store.getChanData("600014", "0").has_value());
  EXPECT_EQ(store.trackedCodes().size(), 8);
}

// Compares the whole text, so field order, number format and escaping are all part of the
// contract. Prices in a key are scaled by 10000 and rounded: an open of 10 becomes 100000. The
// tail keys describe only the last fractal and the last pivot, while the counts cover all of them.
TEST(StoreCheckpoint, TextMatchesByteForByte) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  const QString head = R"({"supportsChanSignalsV2":true,"supportsChanStrategiesV1":true,"levels":)";
  EXPECT_EQ(store.buildCheckpoint(kCode), head + "[]}");

  // Level 0: five bars, one anchor; volumes that round half away from zero.
  bj::array five = barsJson(range(0, 4));
  five[0].as_object()["B"].as_object()["Vl"] = 2.5;
  five[4].as_object()["B"].as_object()["Vl"] = -2.5;
  five[4].as_object()["H"] = 0;
  store.handleChanPush("AllChanBars-0", five, kCode);
  // Level 2: sixty bars, anchors at 49, 9, 0; a fractal with text to escape; a pivot.
  store.handleChanPush("AllChanBars-2", barsJson(range(100, 159)), kCode);
  bj::object fractal = fractalJson("2024-03-05T09:30", 4, "B1");
  // Quotes inside the text have to come out escaped in the tail key, while the non-ASCII character
  // stays as it is.
  fractal["F1"] = "改\"1\"";
  store.handleChanPush("FenXingPoints-2", bj::array{fractalJson("t0", 1), fractal}, kCode);
  bj::object pivot = pivotJson({"m1", "m2"});
  pivot["BD"] = fractalJson("bd", 4);
  store.handleChanPush("ZhongShu-2", bj::array{pivot}, kCode);
  // Level 3 has fractals but no bars: left out.
  store.handleChanPush("FenXingPoints-3", bj::array{fractalJson("t0")}, kCode);

  const QString expected =
      head +
      R"([{"order":0,"lastBarIndex":4,"anchors":[{"index":0,"key":"0|2024-03-05T000000|104000|96000|100000|105000|95000|102500|3"}],)"
      R"("fractalCount":0,"fractalTailKey":"","zhongshuCount":0,"zhongshuTailKey":""},)"
      R"({"order":2,"lastBarIndex":159,"anchors":[)"
      R"({"index":149,"key":"149|2024-03-05T000149|118900|110900|114900|119900|109900|117400|1149"},)"
      R"({"index":109,"key":"109|2024-03-05T000109|114900|106900|110900|115900|105900|113400|1109"},)"
      R"({"index":100,"key":"100|2024-03-05T000100|114000|106000|110000|115000|105000|112500|1100"}],)"
      R"("fractalCount":2,"fractalTailKey":"4|7|2024-03-05T09:30|0|B1|A1|改\"1\"",)"
      R"("zhongshuCount":1,"zhongshuTailKey":"2|4|7|m2|0|A|A1||4|7|bd|0|A|A1||"}]})";
  // Asked for in capitals to show that the code is matched without regard to case.
  EXPECT_EQ(store.buildCheckpoint(QStringLiteral("SH600000")), expected);
  // With the second argument true the levels are left out although data is held, which gives the
  // same text as an empty store.
  EXPECT_EQ(store.buildCheckpoint(kCode, true), head + "[]}");

  // Level 0's last bar has "H" 0: its key rounds the negative volume away from zero.
  ChanDataStore single;
  single.setActiveInstrument(kCode);
  // With one bar, that bar is itself the anchor, so its values appear in the key; in the five-bar
  // level above, the last bar's changes stay invisible. The outer "H" of 0 remains in the high
  // place, before the low of 96400.
  bj::array one = barsJson({4});
  one[0].as_object()["B"].as_object()["Vl"] = -2.5;
  one[0].as_object()["H"] = 0;
  single.handleChanPush("AllChanBars-1", one, kCode);
  EXPECT_EQ(
      single.buildCheckpoint(kCode),
      head + R"([{"order":1,"lastBarIndex":4,"anchors":[{"index":4,"key":)"
             R"("4|2024-03-05T000004|0|96400|100400|105400|95400|102900|-3"}],)"
             R"("fractalCount":0,"fractalTailKey":"","zhongshuCount":0,"zhongshuTailKey":""}]})");
}

// Anchors lie 10, 50, 200 and 800 bars before the last one, as far as the list reaches, and the
// first bar closes the list without being repeated. For 52 bars the last position is 51, which
// gives 41, 1 and 0. For 51 bars the step of 50 lands on 0 itself, so it appears once.
TEST(StoreCheckpoint, AnchorPositions) {
  struct Case {
    std::int64_t bars;
    std::vector<std::int64_t> positions;
  } cases[] = {
      {1, {0}},
      {5, {0}},
      {11, {0}},
      {12, {1, 0}},
      {60, {49, 9, 0}},
      {51, {40, 0}},
      {52, {41, 1, 0}},
      {5000, {4989, 4949, 4799, 4199, 0}},
      {801, {790, 750, 600, 0}},
  };
  for (const Case &c : cases) {
    ChanDataStore store;
    store.setActiveInstrument(kCode);
    store.handleChanPush("AllChanBars-0", barsJson(range(0, c.bars - 1)), kCode);
    const bj::value cp = bj::parse(store.buildCheckpoint(kCode).toStdString());
    std::vector<std::int64_t> positions;
    for (const bj::value &a : cp.at("levels").at(0).at("anchors").as_array()) {
      positions.push_back(a.at("index").as_int64());  // index == position here
    }
    EXPECT_EQ(positions, c.positions) << c.bars << " bars";
  }
}

// Clearing one code drops its levels, signals and both counters but leaves other codes alone.
// Clearing everything also forgets the active code and the access order, so an instrument has to
// be set again before pushes are accepted.
TEST(StoreClearing, ClearCodeAndClearAll) {
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  StoreProbe probe(store);
  store.setActiveInstrument(kCode);
  storeBars(store, range(1, 3));
  store.handleChanPush("UpdateBuyALL-1", bj::value("a,b"), kCode);
  store.setActiveInstrument(QStringLiteral("600001"));
  store.handleChanPush("AllChanBars-1", barsJson({1}), QStringLiteral("600001"));
  store.setActiveInstrument(kCode);
  // The pushes above have already notified, so the checks below count from here.
  const int before = probe.notified;

  // A blank code clears nothing; it is not taken to mean the active code or all codes.
  store.clearChanData(QStringLiteral("  "));
  store.clearChanData(QStringLiteral("600002"));  // holds nothing: nobody told
  EXPECT_EQ(probe.notified, before);

  store.clearChanData(QStringLiteral("SH600000"));
  EXPECT_EQ(probe.notified, before + 1);
  EXPECT_FALSE(store.getChanData(kCode, kLevel).has_value());
  EXPECT_FALSE(store.getBuySignals(kCode).has_value());
  EXPECT_EQ(store.getRevision(kCode, kLevel), 0);
  EXPECT_EQ(store.getBarRevision(kCode, kLevel), 0);
  EXPECT_TRUE(store.getChanData("600001", kLevel).has_value());
  EXPECT_TRUE(store.trackedCodes().contains("sh600000"));  // access order stays

  store.clearAll();
  // One notification for the whole store, however many codes were held.
  EXPECT_EQ(probe.notified, before + 2);
  EXPECT_FALSE(store.getChanData("600001", kLevel).has_value());
  EXPECT_EQ(store.activeCode(), QString());
  EXPECT_TRUE(store.trackedCodes().isEmpty());
}

// Listeners run in the order they were added. One that throws is logged and must not keep the
// later ones from running, and one may remove itself while the store is going through the list.
TEST(StoreListeners, RemoversAndFailingListeners) {
  pqtest::LogCapture log;
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  std::vector<int> calls;
  ListenerRemover failing = store.addListener([&] {
    calls.push_back(1);
    throw std::runtime_error("boom");
  });
  ListenerRemover second = store.addListener([&] { calls.push_back(2); });
  // Declared before the listener is added because the lambda refers to it and needs it filled in
  // by the time of the first push.
  ListenerRemover selfRemoving;
  selfRemoving = store.addListener([&] {
    calls.push_back(3);
    selfRemoving.remove();
  });

  // An unknown kind with a null body is enough, since a push that names a valid level notifies
  // whatever it carries.
  store.handleChanPush("Foo-0", bj::value(nullptr), kCode);
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(log.contains(QStringLiteral("[chanData] listener error: boom")));

  calls.clear();
  failing.remove();
  store.handleChanPush("Foo-0", bj::value(nullptr), kCode);
  // The first was removed from outside and the third removed itself during the previous push,
  // which leaves only the second.
  EXPECT_EQ(calls, (std::vector<int>{2}));

  // Kept on the heap outside the block so that the remover outlives the store and the moment of
  // its destruction can be chosen.
  auto orphan = std::make_unique<ListenerRemover>();
  {
    ChanDataStore shortLived;
    *orphan = shortLived.addListener([] {});
  }
  orphan.reset();  // the store is gone; removing must not touch it
}

TEST(StoreActiveCode, SettingTheActiveCodeLogsAndDoesNotNotify) {
  pqtest::LogCapture log;
  ChanDataStore store;
  store.setActiveInstrument(kCode);
  // Attached after the first call, so the zero below covers setting the same code again. That
  // repeat must not add a second entry to the tracked codes either.
  StoreProbe probe(store);
  store.setActiveInstrument(QStringLiteral("sh600000"));
  EXPECT_EQ(store.activeCode(), QStringLiteral("sh600000"));
  EXPECT_EQ(probe.notified, 0);
  EXPECT_TRUE(log.lines().contains(
      QStringLiteral("[chanData] 设置当前查看标的: sh600000（多标的缓冲区保留其他数据）")));
  EXPECT_EQ(store.trackedCodes(), QStringList{QStringLiteral("sh600000")});
}

}  // namespace
}  // namespace pq
