/*
 * Checks how ChanDataStore handles futures data arriving by three routes: single live bars,
 * structure batches covering four levels, and query snapshots. Live bars and snapshots change the
 * bars, while batches change fractals, pivots and signals and leave the bars alone. Most tests
 * feed one store step by step, then compare its contents with the revision counters and the
 * notifications a StoreProbe has counted. Order matters throughout, since a batch is judged
 * against what is already stored and a snapshot's structures count only while no batch has been
 * applied.
 */
#include "data/store/chan_data_store.h"
#include "store_fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace pq {
namespace {

using namespace pqtest;

// Tests pass the mixed-case code, while the store tracks it in lower case as kStoreCode. Using
// both shows that the two spellings reach the same entry.
const QString kCode = QStringLiteral("qh:SHFE:rb2510");
const QString kStoreCode = QStringLiteral("qh:shfe:rb2510");

// The minute counts from midnight and the close sets the other prices. Minute 5 with close 11
// gives a bar at 00:05 with open 10, high 12 and low 9.
FuturesBar liveBar(int minute, double close, bool final = false) {
  FuturesBar b;
  b.startTime = QDateTime(QDate(2024, 3, 5), QTime(0, 0)).addSecs(minute * 60);
  b.endTime = b.startTime;
  b.open = close - 1;
  b.high = close + 1;
  b.low = close - 2;
  b.close = close;
  b.isFinal = final;
  return b;
}

// The third bar has the same time as the second, so it replaces it. Three updates therefore leave
// two bars but raise both revisions to 3 and notify three times.
TEST(StoreFuturesBars, LiveBarsAppendReplaceAndRecomputeMacd) {
  ChanDataStore store;
  StoreProbe probe(store);
  store.upsertRawFuturesBar(kCode, "1", liveBar(0, 10));
  store.upsertRawFuturesBar(kCode, "1", liveBar(1, 12));
  store.upsertRawFuturesBar(kCode, "1", liveBar(1, 17, true));  // same time: replaces

  const ChanData d = store.getChanData(kCode, "1").value();
  ASSERT_EQ(d.bars.size(), 2u);
  EXPECT_EQ(indicesOf(d), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(d.bars[1].ohlcv.close, 17);
  // The replacing bar closed at 17, so its high is 17 + 1 and its low is 17 - 2.
  EXPECT_EQ(d.bars[1].high, 18);  // high and low from the raw bar
  EXPECT_EQ(d.bars[1].low, 15);
  EXPECT_TRUE(d.bars[1].isFinal);
  // The value has to follow the replacing close of 17, not the 12 that came first. It is compared
  // with a tolerance because it results from floating-point steps.
  EXPECT_NEAR(*d.bars[1].ohlcv.macd, 4.0 / 3, 1e-12);
  EXPECT_EQ(*d.bars[0].ohlcv.dif, 0);
  EXPECT_EQ(store.getRevision(kCode, "1"), 3);
  EXPECT_EQ(store.getBarRevision(kCode, "1"), 3);
  EXPECT_EQ(probe.notified, 3);
  EXPECT_EQ(store.trackedCodes(), QStringList{kStoreCode});
}

// An index belongs to the bar and is not its position in the list. After the shift the stored bars
// are 500 and 501; the new minute 0 takes over 500, and minute 2 continues with 502.
TEST(StoreFuturesBars, ReplacedBarKeepsItsIndex) {
  ChanDataStore store;
  ChanData snapshot;
  std::vector<ChanBar> bars = futuresBarsToDisplayBars({liveBar(0, 10), liveBar(1, 11)});
  for (ChanBar &b : bars) b.index += 500;
  snapshot.bars = bars;
  store.replaceFuturesQuerySnapshot(kCode, "2", snapshot);
  // Minute 0 is older than the newest stored bar, yet it is accepted because a bar with exactly
  // that time exists.
  store.upsertRawFuturesBar(kCode, "2", liveBar(0, 9));
  store.upsertRawFuturesBar(kCode, "2", liveBar(2, 9));
  EXPECT_EQ(indicesOf(*store.getChanData(kCode, "2")), (std::vector<std::int64_t>{500, 501, 502}));
  EXPECT_EQ(store.getChanData(kCode, "2")->bars[0].ohlcv.close, 9);
}

// The 801st bar pushes out the oldest one. The remaining bars keep their numbers, so they run from
// 1 to 800 and are not counted again from 0.
TEST(StoreFuturesBars, SeriesIsCappedAt800) {
  ChanDataStore store;
  // The closes vary so that MACD has something to work on. The first two are 10 and 11, and
  // without a restart the second bar's dif would not be 0.
  for (int i = 0; i < 801; ++i) store.upsertRawFuturesBar(kCode, "0", liveBar(i, 10 + i % 7));
  const ChanData d = store.getChanData(kCode, "0").value();
  ASSERT_EQ(d.bars.size(), 800u);
  EXPECT_EQ(d.bars.front().index, 1);
  EXPECT_EQ(d.bars.back().index, 800);
  // MACD restarts from the first bar still held.
  EXPECT_EQ(*d.bars.front().ohlcv.dif, 0);
  // Bar 1 closed at 10 + 1 % 7 = 11, which confirms that it was bar 0 that was dropped.
  EXPECT_EQ(d.bars.front().ohlcv.close, 11);
}

// Minute 3 falls between the stored minutes 0 and 5 and matches neither. The store does not insert
// it: bars and revision stay as they are, nobody is notified, and one log line records it.
TEST(StoreFuturesBars, LateBarOlderThanTheNewestIsIgnored) {
  pqtest::LogCapture log;
  ChanDataStore store;
  store.upsertRawFuturesBar(kCode, "1", liveBar(0, 10));
  store.upsertRawFuturesBar(kCode, "1", liveBar(5, 11));
  // Attached after the first two bars, so its count covers only the late one.
  StoreProbe probe(store);
  store.upsertRawFuturesBar(kCode, "1", liveBar(3, 12));
  EXPECT_EQ(indicesOf(*store.getChanData(kCode, "1")), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(store.getRevision(kCode, "1"), 2);
  EXPECT_EQ(probe.notified, 0);
  EXPECT_EQ(log.lines().filter("[chanData] qh:shfe:rb2510_1 ").size(), 1);

  // The same bar with a coarser time text is still recognised as older.
  ChanData snapshot;
  std::vector<ChanBar> bars(1);
  bars[0].ohlcv.time = BarTime(QStringLiteral("2024-03-05T00:05:00"));
  snapshot.bars = bars;
  store.replaceFuturesQuerySnapshot(kCode, "3", snapshot);
  // Minute 4 lies before the stored 00:05, so the single bar must remain alone.
  store.upsertRawFuturesBar(kCode, "3", liveBar(4, 12));
  EXPECT_EQ(store.getChanData(kCode, "3")->bars.size(), 1u);
}

// --- structure batches ---

QString ftime(int i) {
  // The number becomes the minutes, so keep it within 0 to 59. Two padded digits keep the texts in
  // time order.
  return QStringLiteral("2024-03-05T10:%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Both ends are included: 7 to 9 gives three fractals. Each gets its own time, which is what sets
// it apart from its neighbours.
bj::array fractalRun(int first, int last) {
  bj::array out;
  for (int i = first; i <= last; ++i) out.emplace_back(fractalJson(ftime(i)));
  return out;
}

// Pivot i is built from the fractals at i and i + 1, so neighbouring pivots share one fractal.
bj::array pivotRun(int first, int last) {
  bj::array out;
  for (int i = first; i <= last; ++i) out.emplace_back(pivotJson({ftime(i), ftime(i + 1)}));
  return out;
}

// Full batch: every level holds fractals 0..9 and pivots 0..2.
bj::object structureBatch(std::int64_t revision, bool full) {
  bj::array levels;
  for (int order = 0; order < 4; ++order) {
    // FractalCount and CenterCount state the total a level should have after the batch, even when
    // the lists carry only its tail. Wght holds the level's own number, so data filed under the
    // wrong level would show. The full flag does not shorten the lists; tests that want a tail cut
    // them down themselves.
    levels.emplace_back(bj::object{{"Order", order},
                                   {"Fractals", fractalRun(0, 9)},
                                   {"Centers", pivotRun(0, 2)},
                                   {"FractalCount", 10},
                                   {"CenterCount", 3},
                                   {"Wght", bj::object{{"Nums", bj::array{order}}}},
                                   {"CurrentSignal", bj::object{{"Text", "up"}}}});
  }
  return bj::object{{"ContractVersion", 2},
                    {"StructureRevision", revision},
                    {"Full", full},
                    {"Levels", std::move(levels)}};
}

// Counts by position in the list, not by the "Order" member. The reference points into the batch
// and is lost once "Levels" is replaced.
bj::object &level(bj::object &batch, std::size_t i) {
  return batch["Levels"].as_array()[i].as_object();
}

// Starts with a full batch and extends it with a tail. The place of a tail follows from the total:
// 10 fractals minus 3 sent means that the tail begins at stored fractal 7.
TEST(StoreFuturesBatch, FullThenTailBatches) {
  ChanDataStore store;
  StoreProbe probe(store);
  store.upsertRawFuturesBar(kCode, "0", liveBar(0, 10));
  // The leading space checks that the code is trimmed before it is looked up.
  store.handleFuturesChanBatch(structureBatch(3, true), QStringLiteral(" ") + kCode);
  // One for the bar and one for the batch: all four levels together notify only once.
  EXPECT_EQ(probe.notified, 2);
  EXPECT_TRUE(probe.resyncs.empty());
  for (const char *lv : {"0", "1", "2", "3"}) {
    const ChanData d = store.getChanData(kCode, lv).value();
    EXPECT_EQ(d.fractals.size(), 10u);
    EXPECT_EQ(d.zhongshu.size(), 3u);
    ASSERT_TRUE(d.currentSignal.has_value());
    EXPECT_EQ(d.currentSignal->text, QStringLiteral("up"));
  }
  EXPECT_EQ(store.getChanData(kCode, "0")->bars.size(), 1u);  // bars untouched
  // A batch raises the general revision but not the bar revision, so a reader can tell that the
  // bars did not change.
  EXPECT_EQ(store.getBarRevision(kCode, "0"), 1);
  EXPECT_EQ(store.getRevision(kCode, "0"), 2);

  // A tail of three whose first matches stored fractal 7 keeps the count of 10.
  bj::object tail = structureBatch(4, false);
  for (int i = 0; i < 4; ++i) {
    level(tail, i)["Fractals"] = fractalRun(7, 9);
    // Changes the flag of fractal 9, the last in the tail, to show that stored fractals under the
    // tail are overwritten.
    level(tail, i)["Fractals"].as_array()[2].as_object()["S"] = "C2";
    // Two pivots with a total of 4 start at position 2. Pivot 2 matches the stored one and pivot 3
    // is new, so the list grows from 3 to 4.
    level(tail, i)["Centers"] = pivotRun(2, 3);
    level(tail, i)["CenterCount"] = 4;
    level(tail, i).erase("Wght");
    // Text in place of an object clears the signal stored by the full batch.
    level(tail, i)["CurrentSignal"] = "none";
  }
  store.handleFuturesChanBatch(tail, kCode);
  const ChanData d = store.getChanData(kCode, "2").value();
  EXPECT_TRUE(probe.resyncs.empty());
  EXPECT_EQ(d.fractals.size(), 10u);
  EXPECT_EQ(d.fractals.back().structureFlag, QStringLiteral("C2"));
  EXPECT_EQ(d.zhongshu.size(), 4u);
  EXPECT_FALSE(d.wght);  // an absent "Wght" is stored as none
  EXPECT_FALSE(d.currentSignal.has_value());
}

// Each row breaks one thing in a batch that would otherwise be accepted. For the tail from 6 to 8,
// a total of 10 minus 3 sent calls for a start at 7, so fractal 6 does not fit. Some faults ask
// for a resync with a reason; outdated batches and codes that are not futures are dropped without
// one.
TEST(StoreFuturesBatch, RejectedBatchesChangeNothing) {
  using Edit = std::function<void(bj::object &)>;
  struct Case {
    const char *name;
    Edit edit;
    const char *resync;  // nullptr: silently ignored
    // Only the rows about a foreign code set this; the others use the futures code.
    QString code = kCode;
  } cases[] = {
      {"tail overlapping one too early",
       [](bj::object &b) { level(b, 1)["Fractals"] = fractalRun(6, 8); },
       "futures structure batch has no valid overlap: order=1"},
      {"tail without a matching fractal",
       [](bj::object &b) { level(b, 2)["Fractals"] = fractalRun(20, 22); },
       "futures structure batch has no valid overlap: order=2"},
      {"tail longer than the count",
       [](bj::object &b) { level(b, 0)["Fractals"] = fractalRun(0, 10); },
       "futures structure batch has no valid overlap: order=0"},
      {"empty tail", [](bj::object &b) { level(b, 3)["Fractals"] = bj::array{}; },
       "futures structure batch has no valid overlap: order=3"},
      {"pivot tail without overlap", [](bj::object &b) { level(b, 3)["Centers"] = pivotRun(5, 6); },
       "futures structure batch has no valid overlap: order=3"},
      {"full with a count mismatch",
       [](bj::object &b) {
         // A full batch has to bring exactly as many fractals as it announces; here it announces 5
         // and brings 4.
         b["Full"] = true;
         level(b, 0)["FractalCount"] = 5;
         level(b, 0)["Fractals"] = fractalRun(0, 3);
       },
       "futures structure batch has no valid overlap: order=0"},
      {"an absurd fractal price",
       [](bj::object &b) {
         // The number is finite, so a check for infinity alone would let it through.
         level(b, 2)["Fractals"].as_array()[1].as_object()["EffectivePrice"] = 1e300;
       },
       "futures structure batch has absurd prices: order=2"},
      {"an absurd pivot bound",
       [](bj::object &b) {
         // The limit works in both directions: a huge negative bound is refused as well.
         level(b, 1)["Centers"].as_array()[0].as_object()["EffectiveUpper"] = -2e9;
       },
       "futures structure batch has absurd prices: order=1"},
      {"contract 3", [](bj::object &b) { b["ContractVersion"] = 3; },
       "unsupported futures structure contract"},
      {"contract as text", [](bj::object &b) { b["ContractVersion"] = "2"; },
       "unsupported futures structure contract"},
      {"no revision", [](bj::object &b) { b.erase("StructureRevision"); },
       "invalid futures structure batch"},
      {"negative revision", [](bj::object &b) { b["StructureRevision"] = -1; },
       "invalid futures structure batch"},
      {"levels not list", [](bj::object &b) { b["Levels"] = "x"; },
       "invalid futures structure batch"},
      {"level not object", [](bj::object &b) { b["Levels"].as_array()[3] = 1; },
       "invalid futures structure level"},
      {"order 4", [](bj::object &b) { level(b, 3)["Order"] = 4; },
       "invalid futures structure order"},
      {"order missing", [](bj::object &b) { level(b, 3).erase("Order"); },
       "invalid futures structure order"},
      {"order twice", [](bj::object &b) { level(b, 3)["Order"] = 0; },
       "duplicate futures structure order"},
      {"count missing", [](bj::object &b) { level(b, 2).erase("CenterCount"); },
       "invalid futures structure counts"},
      {"negative count", [](bj::object &b) { level(b, 2)["FractalCount"] = -1; },
       "invalid futures structure counts"},
      {"three levels", [](bj::object &b) { b["Levels"].as_array().pop_back(); },
       "incomplete futures structure batch"},
      {"older revision", [](bj::object &b) { b["StructureRevision"] = 11; }, nullptr},
      {"same revision, not full", [](bj::object &b) { b["StructureRevision"] = 12; }, nullptr},
      {"stock code", [](bj::object &) {}, nullptr, QStringLiteral("600000")},
      {"not an object", [](bj::object &b) { b = bj::object(); }, nullptr, QStringLiteral("x")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ChanDataStore store;
    // Sets the baseline at revision 12, which makes 11 in the rows above an older revision and 12
    // the same one. The probe is attached afterwards and sees only the batch under test.
    store.handleFuturesChanBatch(structureBatch(12, true), kCode);
    StoreProbe probe(store);
    bj::object batch = structureBatch(13, false);
    // Cuts the batch down to tails that fit: fractals start at 10 - 3 = 7 and pivots at 3 - 1 = 2.
    // Any rejection is then due to the row's edit.
    for (int i = 0; i < 4; ++i) level(batch, i)["Fractals"] = fractalRun(7, 9);
    for (int i = 0; i < 4; ++i) level(batch, i)["Centers"] = pivotRun(2, 2);
    c.edit(batch);
    store.handleFuturesChanBatch(batch, c.code);

    EXPECT_EQ(probe.notified, 0);
    if (c.resync) {
      ASSERT_EQ(probe.resyncs.size(), 1u);
      // The callback receives the code as the caller spelled it, not the lower-case form the store
      // tracks.
      EXPECT_EQ(probe.resyncs[0].first, c.code);
      EXPECT_EQ(probe.resyncs[0].second, QString::fromUtf8(c.resync));
    } else {
      EXPECT_TRUE(probe.resyncs.empty());
    }
    for (const char *lv : {"0", "1", "2", "3"}) {
      // All levels must still be at the baseline, even when the fault sits in the last one. The
      // store may not apply the good levels of a bad batch.
      EXPECT_EQ(store.getRevision(kCode, lv), 1);
      EXPECT_EQ(store.getChanData(kCode, lv)->fractals.size(), 10u);
    }
  }
}

// Counterpart to the ignored row with the same revision: a full batch may repeat revision 12 and
// still replace the data. Level 0 shrinks from 10 fractals to 5, with the count adjusted to match.
TEST(StoreFuturesBatch, SameRevisionFullBatchIsApplied) {
  ChanDataStore store;
  store.handleFuturesChanBatch(structureBatch(12, true), kCode);
  bj::object again = structureBatch(12, true);
  level(again, 0)["Fractals"] = fractalRun(0, 4);
  level(again, 0)["FractalCount"] = 5;
  store.handleFuturesChanBatch(again, kCode);
  EXPECT_EQ(store.getChanData(kCode, "0")->fractals.size(), 5u);
}

// Follows the ownership of the structures: they come from snapshots at first, from the batch once
// one has been applied, and from snapshots again after clearChanData. The bars come from the
// latest snapshot throughout.
TEST(StoreFuturesSnapshot, QuerySnapshotKeepsBatchStructures) {
  ChanData snapshot;
  snapshot.bars = futuresBarsToDisplayBars({liveBar(0, 10), liveBar(1, 11), liveBar(2, 12)});
  snapshot.fractals = std::vector<ChanFractal>(2);
  snapshot.zhongshu = std::vector<ChanZhongShu>(1);
  // This is a JSON string, unlike the object in a batch, so the later check shows clearly which of
  // the two was kept.
  snapshot.wght = std::make_shared<const bj::value>("[1]");

  // Without a structure batch the snapshot brings its own structures.
  ChanDataStore store;
  StoreProbe probe(store);
  store.replaceFuturesQuerySnapshot(kCode, "1", snapshot);
  ChanData d = store.getChanData(kCode, "1").value();
  EXPECT_EQ(d.bars.size(), 3u);
  EXPECT_NE(d.bars.shared(), snapshot.bars.shared());  // copied, not shared
  EXPECT_EQ(d.fractals.size(), 2u);
  EXPECT_EQ(store.getBarRevision(kCode, "1"), 1);

  // After a batch, later snapshots replace the bars but keep the batch's structures.
  store.handleFuturesChanBatch(structureBatch(1, true), kCode);
  store.replaceFuturesQuerySnapshot(kCode, "1", snapshot);
  d = store.getChanData(kCode, "1").value();
  EXPECT_EQ(d.bars.size(), 3u);
  EXPECT_EQ(d.fractals.size(), 10u);
  EXPECT_EQ(d.zhongshu.size(), 3u);
  // Level "1" of the batch carries Nums [1], so this also shows that the structures come from the
  // right level.
  EXPECT_EQ(*d.wght, bj::parse(R"({"Nums":[1]})"));
  EXPECT_EQ(store.getBarRevision(kCode, "1"), 2);
  // Snapshot, batch and snapshot make 3; the bar revision above is 2 because the batch does not
  // count there.
  EXPECT_EQ(store.getRevision(kCode, "1"), 3);
  EXPECT_EQ(probe.notified, 3);

  // Clearing the code forgets the batch: snapshots bring structures again.
  store.clearChanData(kCode);
  store.replaceFuturesQuerySnapshot(kCode, "1", snapshot);
  EXPECT_EQ(store.getChanData(kCode, "1")->fractals.size(), 2u);
}

// trendState is taken from the snapshot that creates the entry. Later snapshots leave the stored
// value alone, even when they bring a different one.
TEST(StoreFuturesSnapshot, StrategyFieldsStayWithTheEntry) {
  ChanDataStore store;
  ChanData first;
  first.trendState = "FromSnapshot";
  store.replaceFuturesQuerySnapshot(kCode, "0", first);
  EXPECT_EQ(store.getChanData(kCode, "0")->trendState, QStringLiteral("FromSnapshot"));
  ChanData second;
  second.trendState = "Ignored";
  store.replaceFuturesQuerySnapshot(kCode, "0", second);
  EXPECT_EQ(store.getChanData(kCode, "0")->trendState, QStringLiteral("FromSnapshot"));
}

}  // namespace
}  // namespace pq
