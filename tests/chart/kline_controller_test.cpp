/*
 * Drives the chart controller without a widget or a painted picture and checks the state it
 * reports. A typical test gives the controller a snapshot of bars with a revision, attaches the
 * counting listeners, performs operations and then compares indices, derived lists and the number
 * of notices. Listeners are attached after the setup, so the expected counts cover only the
 * operations under test. Revision and key stand for the content: derived lists are kept while both
 * stay the same, so a test that swaps the bars has to move the revision to see new values. Long
 * gap lists are computed on the global thread pool and arrive through the event loop, which those
 * tests have to run themselves.
 */
#include "chart/kline_controller.h"
#include "chart_fixtures.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace charttest;

// Counts the two kinds of change notification.
struct Counts {
  // The lambdas hold this, so a Counts must stay where it was built. The counters are declared
  // before the removers: they are zeroed before a listener can run, and on destruction the
  // listeners go first. Declare it after its controller so that it is also destroyed before it.
  explicit Counts(pq::KLineController &c)
      : chart(c.addListener([this] { ++repaints; })),
        cross(c.addCrosshairListener([this] { ++crosshairs; })) {}
  int repaints = 0;
  int crosshairs = 0;
  pq::ListenerRemover chart;
  pq::ListenerRemover cross;
};

// The window is half-open and counted back from the newest bar: end is bars minus offset, start is
// end minus visible, not below 0. With 100 bars, 20 visible and offset 50 that gives 30..50; with
// offset 95 the end is 5 and the start stops at 0.
TEST(KLineControllerWindow, BoundsAtBothEndsOfTheData) {
  struct Case {
    int bars;
    int visible;
    int offset;
    int start;
    int end;
  };
  const Case cases[] = {
      {3, 80, 0, 0, 3},           // fewer bars than slots
      {100, 80, 0, 20, 100},      // newest at the right edge
      {100, 80, 95, 0, 5},        // the oldest end keeps five bars
      {100, 20, 50, 30, 50},      // smallest window
      {1000, 300, 0, 700, 1000},  // largest window
      {1, 20, 0, 0, 1},
  };
  for (const Case &c : cases) {
    pq::KLineController k;
    k.setChanData(snapshot(rampBars(c.bars)), 1);
    k.setVisibleCount(c.visible);
    k.setScrollOffset(c.offset);
    EXPECT_EQ(k.startIndex(), c.start) << c.bars << "/" << c.visible << "/" << c.offset;
    EXPECT_EQ(k.endIndex(), c.end) << c.bars << "/" << c.visible << "/" << c.offset;
    EXPECT_EQ(k.actualVisibleCount(), c.end - c.start);
  }
  // Without a snapshot both ends are 0, so a loop from start to end runs zero times.
  pq::KLineController empty;
  EXPECT_EQ(empty.startIndex(), 0);
  EXPECT_EQ(empty.endIndex(), 0);
}

TEST(KLineControllerWindow, ScrollMovesWholeBarsWithinTheLimits) {
  struct Case {
    int bars;
    int offset;
    double dx;
    double slot;
    int expected;
    // A notice follows when the drag rounds to at least one bar, even if clamping then leaves the
    // offset as it was: three bars dragged by 100 px ask for ten bars, end at 0 again and still
    // repaint.
    bool told;
  };
  const Case cases[] = {
      {100, 0, 4, 10, 0, false},     // rounds to no bar: nothing happens
      {100, 0, 15, 10, 2, true},     // 1.5 rounds away from zero: two bars older
      {100, 3, -50, 10, 0, true},    // stops at the newest bar
      {100, 90, 200, 10, 95, true},  // stops with five bars in view
      {3, 0, 100, 10, 0, true},      // too few bars to scroll at all
      {100, 10, 30, 0, 10, false},   // no slot width: ignored, not divided by
  };
  for (const Case &c : cases) {
    pq::KLineController k;
    k.setChanData(snapshot(rampBars(c.bars)), 1);
    k.setScrollOffset(c.offset);
    // Attached after the snapshot and the starting offset, so the one expected notice can only
    // come from scroll().
    Counts n(k);
    k.scroll(c.dx, c.slot);
    EXPECT_EQ(k.scrollOffset(), c.expected) << c.dx << "/" << c.slot;
    EXPECT_EQ(n.repaints, c.told ? 1 : 0) << c.dx << "/" << c.slot;
  }
}

// Zooming divides the visible count by the factor and rounds, and leaves the scroll offset alone.
// The end stays at 1000 - 100 = 900, and the start moves to 900 - 70 = 830.
TEST(KLineControllerWindow, ZoomKeepsTheRightEdgeAndStopsAtTheLimits) {
  pq::KLineController k;
  k.setChanData(snapshot(rampBars(1000)), 1);
  k.setScrollOffset(100);
  Counts n(k);
  k.zoom(1.15);
  EXPECT_EQ(k.visibleCount(), 70);  // 80 / 1.15 = 69.57
  EXPECT_EQ(k.endIndex(), 900);     // the bar at the right edge stays
  EXPECT_EQ(k.startIndex(), 830);
  // Ten steps already bring 80 down to about 20; the rest push against the lower limit.
  for (int i = 0; i < 20; ++i) k.zoom(1.15);
  EXPECT_EQ(k.visibleCount(), 20);
  k.zoom(1.15);
  EXPECT_EQ(k.visibleCount(), 20);
  // One zoom, twenty in the loop and one more at the limit make 22.
  EXPECT_EQ(n.repaints, 22);  // told even when the count stayed
  // The factor is 1 / 1.15, the inverse step. About twenty steps lead from 20 to 300, the others
  // push against the upper limit.
  for (int i = 0; i < 40; ++i) k.zoom(0.8695652173913044);
  EXPECT_EQ(k.visibleCount(), 300);
  // Refused rather than clamped: 300 / infinity is 0 and 300 / -2 is negative, and clamping either
  // would leave 20 bars instead of the 300 expected below.
  for (double bad : {0.0, -2.0, double(NAN), double(INFINITY)}) k.zoom(bad);
  EXPECT_EQ(k.visibleCount(), 300);
  k.setVisibleCount(7);
  EXPECT_EQ(k.visibleCount(), 20);
  k.setVisibleCount(1000);
  EXPECT_EQ(k.visibleCount(), 300);
}

TEST(KLineControllerWindow, IndexFromXCentresTheBars) {
  pq::KLineController k;
  k.setChanData(snapshot(rampBars(3)), 1);
  // 3 bars of 10 px in 100 px: a 35 px margin on the left.
  struct Case {
    double x;
    std::optional<int> expected;
  };
  // The two sides differ. Left of the bars the result is held at bar 0, while right of them there
  // is none: (65 - 35) / 10 = 3 is past the last index 2.
  const Case cases[] = {{0, 0}, {34.9, 0}, {35, 0}, {45, 1}, {64.9, 2}, {65, std::nullopt}};
  for (const Case &c : cases) EXPECT_EQ(k.indexFromX(c.x, 100, 10), c.expected) << c.x;
  // A zero slot width has to be caught before the division by it; a controller without bars has no
  // index to give either.
  EXPECT_EQ(k.indexFromX(50, 100, 0), std::nullopt);
  EXPECT_EQ(pq::KLineController().indexFromX(5, 100, 10), std::nullopt);
}

// The index is the window's start plus the whole slots left of x, with 800 / 80 = 10 px per slot.
// So 799 gives 20 + 79 = 99, and -30 gives 20 - 3 = 17, a bar outside the window. The upper side
// is held at the last bar, as 5000 shows.
TEST(KLineControllerCrosshair, IndexAtTheEdgesAndOnlyTheCrosshairIsTold) {
  pq::KLineController k;
  k.setChanData(snapshot(rampBars(100)), 1);  // window 20..100, 80 slots
  Counts n(k);
  struct Case {
    double x;
    int index;
  };
  // No centring margin here, and an x left of the plot still counts slots.
  const Case cases[] = {{-30, 17}, {799, 99}, {5000, 99}, {9.99, 20}, {10, 21}, {0, 20}};
  for (const Case &c : cases) {
    k.showCrosshairAt(c.x, 40, 800);
    EXPECT_EQ(k.crosshairIndex(), c.index) << c.x;
  }
  EXPECT_TRUE(k.crosshairVisible());
  EXPECT_EQ(k.chartWidth(), 800);
  // Depends on the order of the cases: the last one puts the crosshair at x 0, which is bar 20.
  EXPECT_EQ(k.selectedBarTimestamp(), minuteTime(20));
  k.showCrosshairAt(NAN, 0, 0);  // no width: slot width 1, and no NaN index
  ASSERT_TRUE(k.crosshairIndex().has_value());
  EXPECT_TRUE(*k.crosshairIndex() >= 0 && *k.crosshairIndex() < 100);
  k.hideCrosshair();
  k.hideCrosshair();  // already hidden: nothing
  EXPECT_EQ(k.crosshairIndex(), std::nullopt);
  EXPECT_EQ(k.selectedBarTimestamp(), std::nullopt);
  // Six cases, the NaN call and the first hide make eight. A crosshair move is told even if the
  // index stays the same, and the revision counts along with the notices.
  EXPECT_EQ(n.crosshairs, 8);
  EXPECT_EQ(k.crosshairRevision(), 8);
  EXPECT_EQ(n.repaints, 0);
}

// A bar already in the window leaves the scroll offset alone. Otherwise the window's end is put
// half a window past the bar: for bar 10 that is 10 + 1 + 40 = 51, hence offset 200 - 51 = 149,
// and for bar 0 it is 41, hence 159.
TEST(KLineControllerCrosshair, AtATimeThePicksNearestBarAndCentresIt) {
  struct Case {
    const char *name;
    // In seconds, with bars a minute apart, so 30 past a bar is exactly halfway to the next.
    std::int64_t t;
    int index;
    int offset;
  };
  // 200 bars, window 120..200 at offset 0.
  const Case cases[] = {
      {"nearer of two", minuteTime(150) + 20, 150, 0},
      {"tie goes to the earlier", minuteTime(150) + 30, 150, 0},
      {"outside the window is centred", minuteTime(10), 10, 149},
      {"before everything", minuteTime(-50), 0, 159},
      {"near the end cannot scroll past zero", minuteTime(199) + 1000, 199, 0},
  };
  for (const Case &c : cases) {
    pq::KLineController k;
    k.setChanData(snapshot(rampBars(200)), 1);
    Counts n(k);
    k.showCrosshairAtTimestamp(c.t);
    EXPECT_EQ(k.crosshairIndex(), c.index) << c.name;
    EXPECT_EQ(k.scrollOffset(), c.offset) << c.name;
    // The chart listeners are told only if the window had to move; the crosshair listeners are
    // told once either way.
    EXPECT_EQ(n.repaints, c.offset != 0 ? 1 : 0) << c.name;
    EXPECT_EQ(n.crosshairs, 1) << c.name;
    // Placed in the middle of its slot, 300 px wide before any layout.
    const double slot = 300.0 / k.actualVisibleCount();
    // The slot width follows the bars really in view, not the 80 asked for. For bar 10 the window
    // is 0..51, so a slot is 300 / 51 = 5.88 px and the crosshair lies at 10 * 5.88 + 2.94 = 61.8.
    EXPECT_DOUBLE_EQ(k.crosshairX(), (c.index - k.startIndex()) * slot + slot / 2) << c.name;
  }
}

TEST(KLineControllerLivePrice, ReplacesOnlyTheLastBarAndWidensIt) {
  pq::KLineController k;
  const auto bars = rampBars(30);
  k.setChanData(snapshot(bars), 1);
  // Taken from the local bars, because getBar() returns the widened bar once a live price is
  // shown.
  const double lastLow = bars.back().ohlcv.low;
  const double lastHigh = bars.back().ohlcv.high;
  Counts n(k);
  // The first price goes below the bar and the second above it, so both ends must be widened and
  // the second call must keep what the first did to the low.
  k.showLivePriceOnLastBar(lastLow - 1);
  k.showLivePriceOnLastBar(lastHigh + 1);
  // A price that is zero, negative or not finite is ignored and tells nobody; only the two calls
  // above count.
  for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)}) k.showLivePriceOnLastBar(bad);
  EXPECT_EQ(n.repaints, 2);
  const pq::ChanBar *shown = k.getBar(29);
  EXPECT_DOUBLE_EQ(shown->ohlcv.close, lastHigh + 1);
  EXPECT_DOUBLE_EQ(shown->ohlcv.low, lastLow - 1);  // not raised back
  EXPECT_DOUBLE_EQ(shown->ohlcv.high, lastHigh + 1);
  EXPECT_DOUBLE_EQ(shown->ohlcv.open, bars.back().ohlcv.open);
  EXPECT_EQ(shown->ohlcv.time, bars.back().ohlcv.time);
  EXPECT_EQ(*k.getBar(28), bars[28]);
  // getBar() lays the live price over the last bar, while bars() hands out the snapshot as it was
  // given.
  EXPECT_EQ(k.bars().back(), bars.back());  // the snapshot itself is untouched
  // Moving averages read the bars, not the live price.
  EXPECT_DOUBLE_EQ(*k.getMA(1)[29], bars.back().ohlcv.close);
  k.clearLivePrice();
  k.clearLivePrice();
  // Two prices shown and one cleared; clearing again changes nothing and is not told.
  EXPECT_EQ(n.repaints, 3);
  EXPECT_EQ(*k.getBar(29), bars.back());
  k.showLivePriceOnLastBar(99);
  k.setChanData(snapshot(bars), 1);  // a snapshot drops the live price
  EXPECT_EQ(*k.getBar(29), bars.back());
  EXPECT_EQ(k.getBar(30), nullptr);
  EXPECT_EQ(k.getBar(-1), nullptr);
}

TEST(KLineControllerMovingAverages, OnePassValuesCachedPerRevision) {
  std::vector<pq::ChanBar> bars;
  for (double c : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
    bars.push_back(bar(minuteText(int(c)), c, c, c, c));
  pq::KLineController k;
  k.setChanData(snapshot(bars), 1, QStringLiteral("x_0"));
  // The list has one entry per bar, and the first period - 1 entries are empty. Entry 2 is (1 + 2
  // + 3) / 3 = 2 and entry 5 is (4 + 5 + 6) / 3 = 5.
  const auto ma3 = k.getMA(3);
  ASSERT_EQ(ma3.size(), 6u);
  EXPECT_FALSE(ma3[1].has_value());
  EXPECT_DOUBLE_EQ(*ma3[2], 2);
  EXPECT_DOUBLE_EQ(*ma3[5], 5);
  const auto ma10 = k.getMA(10);  // longer than the data: all empty
  EXPECT_EQ(ma10.size(), 6u);
  EXPECT_FALSE(ma10[5].has_value());
  // A period of 0 gives empty entries at full length, so a caller may index by bar without
  // checking the period first.
  EXPECT_TRUE(k.getMA(0).size() == 6 && !k.getMA(0)[0].has_value());
  // Same revision and key: the cached list is kept even for other bars.
  std::vector<pq::ChanBar> other = bars;
  other.back().ohlcv.close = 60;
  k.setChanData(snapshot(other), 1, QStringLiteral("x_0"));
  // A fresh computation would give (4 + 5 + 60) / 3 = 23. Whoever changes bars must therefore move
  // the revision or the key as well, or pass no revision.
  EXPECT_DOUBLE_EQ(*k.getMA(3)[5], 5);
  // A new revision recomputes; an absent one always counts as changed.
  k.setChanData(snapshot(other), 2, QStringLiteral("x_0"));
  EXPECT_DOUBLE_EQ(*k.getMA(3)[5], 23);
  k.setChanData(snapshot(bars), std::nullopt, QStringLiteral("x_0"));
  EXPECT_DOUBLE_EQ(*k.getMA(3)[5], 5);
}

// A controller fed tail changes one after another holds what a fresh one
// given only the final bars holds.
TEST(KLineControllerTail, IncrementalDerivedDataMatchesAFreshController) {
  std::vector<pq::ChanBar> bars = rampBars(400);
  std::vector<pq::ChanFractal> fractals;
  for (int i = 5; i < 400; i += 7)
    fractals.push_back(fractal(minuteText(i), i % 2 == 0, 10 + i / 10.0, QStringLiteral("B1")));
  std::vector<pq::ChanBar> higherBars;
  std::vector<pq::ChanFractal> higher;
  // Both neighbouring levels run to minute 419, past the 400 bars, so bars appended later meet
  // points that had no bar of their own before.
  for (int i = 0; i < 420; i += 5)
    higher.push_back(fractal(minuteText(i), i % 2 == 0, 11, QString()));
  std::vector<pq::ChanFractal> lower;
  for (int i = 0; i < 420; i += 3) {
    // The seconds are replaced by 30, which puts each lower-level point midway between two minute
    // bars, where choosing the wrong neighbour would show.
    pq::ChanFractal f = fractal(minuteText(i).left(16) + QStringLiteral(":30"), i % 2 == 1, 10);
    f.gapFormed = true;
    f.gapBarId = minuteText(i + 1);
    lower.push_back(f);
  }
  // The pivot ends at minute 398, inside the tail that is cut and refilled below, so its placement
  // has to be worked out again.
  const std::vector<pq::ChanZhongShu> pivots{pivot(minuteText(390), minuteText(398), 50, 49)};

  pq::KLineController k;
  k.updateConfig(k.config().copyWith({.showHigherLevelBi = true, .showLowerLevelBi = true}));
  k.setCrossLevelStructureSources(snapshot({}, higher), QStringLiteral("h"),
                                  snapshot({}, lower, pivots), QStringLiteral("l"), false);
  pq::ChanData data = snapshot(bars, fractals, pivots);
  k.setChanData(data, 1, QStringLiteral("c_0"));
  // Called so that lists exist at revision 1. Asked for only at the end, the averages would be
  // computed from the final bars alone and the comparison would say nothing about the updates.
  k.getMA(5);
  k.confirmedGapMarkers();
  // Tail merges: the last bar changes, bars are appended, the tail is cut
  // and replaced with later minutes.
  auto step = [&](std::int64_t revision) {
    // Captures by reference, so each step sends the bars as they are at that moment. The key stays
    // the same and only the revision rises, which presents the change as an update of the same
    // series.
    k.setChanData(snapshot(bars, fractals, pivots), revision, QStringLiteral("c_0"));
  };
  bars.back().ohlcv.close += 1;
  step(2);
  for (const pq::ChanBar &b : rampBars(3, 400)) bars.push_back(b);
  step(3);
  bars.resize(396);  // a cut tail, then later minutes than before
  step(4);
  // The bars now jump from minute 395 to minute 398, so from index 396 on, a bar's index and its
  // minute no longer agree.
  for (const pq::ChanBar &b : rampBars(5, 398)) bars.push_back(b);
  step(5);

  // Gets the same config, sources and keys but only the final bars, so a difference below can only
  // come from the steps in between.
  pq::KLineController fresh;
  fresh.updateConfig(k.config());
  fresh.setCrossLevelStructureSources(snapshot({}, higher), QStringLiteral("h"),
                                      snapshot({}, lower, pivots), QStringLiteral("l"), false);
  fresh.setChanData(snapshot(bars, fractals, pivots), 5, QStringLiteral("c_0"));
  EXPECT_EQ(k.getMA(5), fresh.getMA(5));
  EXPECT_EQ(k.alignedHigherLevelBi(), fresh.alignedHigherLevelBi());
  EXPECT_EQ(k.alignedLowerLevelBi(), fresh.alignedLowerLevelBi());
  EXPECT_EQ(k.alignedLowerLevelZs(), fresh.alignedLowerLevelZs());
  EXPECT_EQ(k.ownLevelPlacement().pointBar, fresh.ownLevelPlacement().pointBar);
  EXPECT_EQ(k.ownLevelPlacement().zsStart, fresh.ownLevelPlacement().zsStart);
  EXPECT_EQ(k.ownLevelPlacement().centerIds, fresh.ownLevelPlacement().centerIds);
  EXPECT_EQ(k.confirmedGapMarkers(), fresh.confirmedGapMarkers());
  EXPECT_EQ(k.barIndexAtTime(minuteTime(399)), fresh.barIndexAtTime(minuteTime(399)));
  // Minute 397 had a bar until the cut and none afterwards. A time lookup that kept entries of
  // removed bars would still find it.
  EXPECT_EQ(k.barIndexAtTime(minuteTime(397)), std::nullopt);
}

TEST(KLineControllerCrossLevel, HigherLevelFractalOnLowerLevelBars) {
  // Daily bars at midnight; the level above reports a point at 15:00.
  std::vector<pq::ChanBar> daily;
  // Starts at the 11th because the day is inserted without a leading zero.
  for (int d = 11; d <= 15; ++d)
    daily.push_back(bar(QStringLiteral("2024-03-%1").arg(d), 1, 2, 0.5, 1.5));
  const auto higher = snapshot({}, {fractal(QStringLiteral("2024-03-13 15:00:00"), true, 2),
                                    fractal(QStringLiteral("2024-03-14"), false, 1)});
  struct Case {
    const char *name;
    bool byDate;
    std::vector<int> expected;
  };
  // 15:00 on the 13th is 15 hours after that day's bar and 9 hours before the next. By date it
  // belongs to bar 2, by distance to bar 3. The point on the 14th matches bar 3 exactly in both
  // cases.
  const Case cases[] = {{"date fallback on a daily chart", true, {2, 3}},
                        {"nearest bar otherwise", false, {3, 3}}};
  for (const Case &c : cases) {
    pq::KLineController k;
    k.setChanData(snapshot(daily), 1);
    k.setCrossLevelStructureSources(higher, QStringLiteral("c:4:1"), std::nullopt,
                                    QStringLiteral("none"), c.byDate);
    EXPECT_TRUE(k.alignedHigherLevelBi().empty()) << "switched off";
    Counts n(k);
    // The source was handed over while the switch was off; turning it on aligns that source
    // without it being set again.
    k.toggleHigherLevelBi();
    std::vector<int> got;
    for (const auto &p : k.alignedHigherLevelBi()) got.push_back(p.barIndex);
    EXPECT_EQ(got, c.expected) << c.name;
    // Same keys and flag: nothing is realigned or told.
    k.setCrossLevelStructureSources(higher, QStringLiteral("c:4:1"), std::nullopt,
                                    QStringLiteral("none"), c.byDate);
    EXPECT_EQ(n.repaints, 1) << c.name;
    // The source's key moves: realigned with the new data.
    k.setCrossLevelStructureSources(std::nullopt, QStringLiteral("none"), std::nullopt,
                                    QStringLiteral("none"), c.byDate);
    EXPECT_TRUE(k.alignedHigherLevelBi().empty());
    EXPECT_EQ(n.repaints, 2) << c.name;
  }
}

TEST(KLineControllerGaps, ShortListsAtOnceKeptForTheSameRevision) {
  std::vector<pq::ChanBar> bars = rampBars(10);
  // The bar spans 20 to 21 while its neighbours lie near 10, so one odd bar makes two gaps, each
  // recorded at the later bar of its pair.
  bars[5] = bar(minuteText(5), 20, 21, 20, 21);  // up gap at 5, down gap at 6
  pq::KLineController k;
  k.setChanData(snapshot(bars), 1);
  EXPECT_TRUE(k.gaps().empty());  // gaps are off by default
  k.toggleGap();
  ASSERT_EQ(k.gaps().size(), 2u);
  EXPECT_TRUE(k.gaps()[0].isUp);
  EXPECT_FALSE(k.gaps()[1].isUp);
  // These bars have no gaps, yet the old two remain because the revision did not move; revision 2
  // below clears them.
  k.setChanData(snapshot(rampBars(10)), 1);  // same revision: kept
  EXPECT_EQ(k.gaps().size(), 2u);
  k.setChanData(snapshot(rampBars(10)), 2);
  EXPECT_TRUE(k.gaps().empty());
  // Switched off again, so even a new revision of bars that do have gaps must leave the list
  // empty.
  k.toggleGap();
  k.setChanData(snapshot(bars), 3);
  EXPECT_TRUE(k.gaps().empty());
}

// Waits for background gap results without sleeping: the pool's work is
// done, then its queued results are delivered.
void deliverBackgroundResults() {
  QThreadPool::globalInstance()->waitForDone();
  // Has to come after the wait. The other way round the queue would be emptied before the workers
  // had posted to it, and the results would still be pending when the test checks.
  QCoreApplication::processEvents();
}

// Ten bars have their gaps at once, 201 get them later from the pool. Each snapshot raises the
// generation, and a result computed for an older one must not be applied.
TEST(KLineControllerGaps, LongListsInTheBackgroundAndALateResultIsDropped) {
  std::vector<pq::ChanBar> first = rampBars(201);
  first[100] = bar(minuteText(100), 50, 51, 50, 51);
  std::vector<pq::ChanBar> second = rampBars(201);
  second[150] = bar(minuteText(150), 1, 1.5, 1, 1.5);

  pq::KLineController k;
  // Switched on before the listener is added, so this change is not among the recorded notices.
  k.toggleGap();
  std::vector<std::vector<pq::ClientGap>> seen;
  // Records the gaps at every notice, so an outdated result shown only briefly is caught too, not
  // just one left at the end.
  auto listener = k.addListener([&] { seen.push_back(k.gaps()); });
  k.setChanData(snapshot(first), 1);
  EXPECT_TRUE(k.gaps().empty());  // painted without gaps first
  const std::int64_t firstGeneration = k.gapGeneration();
  k.setChanData(snapshot(second), 2);  // before the first result arrives
  EXPECT_GT(k.gapGeneration(), firstGeneration);
  deliverBackgroundResults();
  ASSERT_EQ(k.gaps().size(), 2u);
  EXPECT_EQ(k.gaps()[0].barIndex, 150);
  EXPECT_FALSE(k.gaps()[0].isUp);
  for (const auto &gaps : seen)
    for (const auto &g : gaps)
      EXPECT_NE(g.barIndex, 100) << "the first snapshot's result was applied";
  // A fourth notice would mean that the first snapshot's result had been applied or told as well.
  EXPECT_EQ(seen.size(), 3u);  // two snapshots, one result

  // A controller gone before its result arrives is simply not called.
  {
    pq::KLineController gone;
    gone.toggleGap();
    gone.setChanData(snapshot(first), 1);
  }
  // No expectation follows: it is enough that the result computed for the destroyed controller can
  // be delivered without touching it.
  deliverBackgroundResults();
}

TEST(KLineControllerFaults, FlatSingleAndEmptySeriesGiveNoNaN) {
  pq::KLineController k;
  EXPECT_EQ(k.yToPrice(10), std::nullopt);  // no layout yet
  // Arguments are the plot's top, its height, the lowest and the highest price. With equal prices
  // the conversion would divide by zero, so both directions and the snapping give none.
  k.updatePaintLayout(20, 100, 10, 10);     // flat series: no range
  EXPECT_EQ(k.yToPrice(10), std::nullopt);
  EXPECT_EQ(k.priceToY(10), std::nullopt);
  EXPECT_EQ(k.trySnapToZhongShu(10), std::nullopt);
  k.updatePaintLayout(20, 0, 9, 11);  // no height
  EXPECT_EQ(k.yToPrice(10), std::nullopt);
  k.updatePaintLayout(20, 100, 9, 11);
  // The top 20 stands for price 11 and 100 px cover two units, so price 10 lies at 20 + 50 = 70.
  EXPECT_DOUBLE_EQ(*k.yToPrice(70), 10);
  EXPECT_DOUBLE_EQ(*k.priceToY(10), 70);

  // Operations on no bars do nothing and queries return none.
  Counts n(k);
  k.scroll(100, 10);
  k.showLivePriceOnLastBar(10);
  k.showCrosshairAtTimestamp(minuteTime(1));
  EXPECT_EQ(n.repaints, 0);
  EXPECT_EQ(k.getBar(0), nullptr);
  k.showCrosshairAt(10, 10, 0);
  EXPECT_EQ(k.crosshairIndex(), std::nullopt);
  EXPECT_TRUE(k.getMA(5).empty());

  k.setChanData(snapshot(rampBars(1)), 1);
  // With no width a slot counts as 1 px, so the raw slot number is 1e12, too large for a 32-bit
  // int. It has to be limited before it becomes an index.
  k.showCrosshairAt(1e12, 10, 0);
  EXPECT_EQ(k.crosshairIndex(), 0);
  EXPECT_EQ(k.indexFromX(0, 0, 10), 0);
}

// With bars 1 and 4 swapped a binary search by time can miss bars that are there. The placement
// must still find them: minute 4 at index 1 and minute 1 at index 4.
TEST(KLineControllerFaults, BarsOutOfOrderAlignLinearlyAndLogOnce) {
  std::vector<pq::ChanBar> bars = rampBars(6);
  std::swap(bars[1], bars[4]);  // a damaged push
  const auto higher =
      snapshot({}, {fractal(minuteText(4), true, 11), fractal(minuteText(1), false, 9)});
  // Created before the controller receives bars, since the message is expected while they are
  // being placed.
  pqtest::LogCapture log;
  pq::KLineController k;
  k.updateConfig(k.config().copyWith({.showHigherLevelBi = true}));
  k.setChanData(snapshot(bars, {fractal(minuteText(4), true, 11)}), 1, QStringLiteral("c_0"));
  k.setCrossLevelStructureSources(higher, QStringLiteral("h1"), std::nullopt,
                                  QStringLiteral("none"), false);
  ASSERT_EQ(k.alignedHigherLevelBi().size(), 2u);
  EXPECT_EQ(k.alignedHigherLevelBi()[0].barIndex, 1);
  EXPECT_EQ(k.alignedHigherLevelBi()[1].barIndex, 4);
  EXPECT_EQ(k.ownLevelPlacement().pointBar, std::vector<int>{1});
  bars[5].ohlcv.close = 99;
  // The bars are still out of order, so this second push under the same key would log again if the
  // message were not held back.
  k.setChanData(snapshot(bars), 2, QStringLiteral("c_0"));
  int lines = 0;
  for (const QString &line : log.lines())
    lines += line.startsWith(QStringLiteral("[kline] bars not in ascending"));
  EXPECT_EQ(lines, 1);
}

TEST(KLineControllerAlerts, PreviewReplacesOnlyThatTypesPrice) {
  pq::KLineController k;
  pq::PriceAlert up;
  up.type = QStringLiteral("up");
  up.price = 12;
  pq::PriceAlert down = up;
  down.type = QStringLiteral("down");
  down.price = 8;
  k.setAlerts({up, down});
  Counts n(k);
  k.previewAlertPrice(QStringLiteral("down"), 8.5);
  k.previewAlertPrice(QStringLiteral("down"), 8.5);  // same price: nothing
  k.previewAlertPrice(QStringLiteral("down"), 0);
  k.previewAlertPrice(QStringLiteral("other"), 9);
  // Only the first call counts: the second repeats the price, the third has no valid price and the
  // fourth names a type without an alert.
  EXPECT_EQ(n.repaints, 1);
  EXPECT_DOUBLE_EQ(k.alerts()[1].price, 8.5);
  EXPECT_DOUBLE_EQ(k.alerts()[0].price, 12);
}

TEST(KLineControllerAlerts, SnapToThePivotLevelWithinFivePixels) {
  pq::KLineController k;
  k.setChanData(snapshot(rampBars(10), {}, {pivot(minuteText(1), minuteText(4), 12, 10)}), 1);
  k.updatePaintLayout(0, 1000, 0, 20);  // 50 px per price unit; middle 11 at y 450
  struct Case {
    double y;
    std::optional<double> price;
  };
  // The pivot's top, middle and bottom lie at y 400, 450 and 500. The distance must be below 5 px:
  // 454.9 is 4.9 away and snaps to 11, 455 is exactly 5 away and does not.
  const Case cases[] = {{454.9, 11}, {445.1, 11}, {455, std::nullopt},
                        {400, 12},   {502, 10},   {300, std::nullopt}};
  for (const Case &c : cases) EXPECT_EQ(k.trySnapToZhongShu(c.y), c.price) << c.y;
}

TEST(KLineControllerHitTargets, PriorityThenSmallerAreaAndClearedByChanges) {
  auto target = [](pq::ChartHitTargetKind kind, QRectF r, const char *id) {
    pq::ChartHitTarget t;
    t.kind = kind;
    t.priority = pq::chartHitTargetPriority(kind);
    t.rect = r;
    t.id = QString::fromLatin1(id);
    return t;
  };
  const std::vector<pq::ChartHitTarget> targets{
      target(pq::ChartHitTargetKind::center, {0, 0, 200, 100}, "center"),
      target(pq::ChartHitTargetKind::fractal, {10, 10, 40, 20}, "wide"),
      target(pq::ChartHitTargetKind::fractal, {10, 10, 20, 20}, "narrow"),
      target(pq::ChartHitTargetKind::fractal, {10, 10, 20, 20}, "narrow twin"),
      target(pq::ChartHitTargetKind::structureSignal, {100, 50, 20, 10}, "signal"),
  };
  struct Case {
    QPointF at;
    const char *id;
  };
  // At (15, 15) the fractals beat the center by priority, the narrow one beats the wide one by
  // area, and of the equal twins the first in the list wins. Right edges do not belong to a
  // target, unlike in QRectF::contains: x 120 misses the signal and x 200 misses the center.
  const Case cases[] = {{{15, 15}, "narrow"},  {{45, 15}, "wide"},    {{110, 55}, "signal"},
                        {{120, 55}, "center"}, {{150, 90}, "center"}, {{200, 50}, nullptr}};
  pq::KLineController k;
  k.setChanData(snapshot(rampBars(10)), 1);
  k.replaceRenderHitTargets(targets);
  for (const Case &c : cases) {
    const auto hit = k.hitTestRenderTarget(c.at);
    EXPECT_EQ(hit ? hit->id : QString(), c.id ? QString::fromLatin1(c.id) : QString()) << c.at.x();
  }
  // The last two change nothing in content, the same bars and revision and the same config, and
  // still drop the targets.
  const std::function<void()> changes[] = {[&] { k.zoom(1.15); }, [&] { k.scroll(30, 10); },
                                           [&] { k.setChanData(snapshot(rampBars(10)), 1); },
                                           [&] { k.updateConfig(k.config()); }};
  for (const auto &change : changes) {
    // Filled again before each change, so that every one of them has to do the clearing itself.
    k.replaceRenderHitTargets(targets);
    change();
    EXPECT_EQ(k.hitTestRenderTarget({15, 15}), std::nullopt);
  }
}

TEST(KLineControllerSwitches, ToggleEffects) {
  pq::KLineController k;
  k.setChanData(snapshot(rampBars(30)), 1);
  Counts n(k);
  k.toggleMA(20);
  k.toggleMA(5);
  k.toggleMA(10);
  // Toggled in the order 20, 5, 10 but kept in ascending order.
  EXPECT_EQ(k.config().maPeriods, (std::vector<int>{5, 10, 20}));
  const double before = *k.getMA(5)[29];
  k.toggleMA(5);
  EXPECT_EQ(k.config().maPeriods, (std::vector<int>{10, 20}));
  // The config only says which averages are switched on; getMA() still answers for a period that
  // is not listed.
  EXPECT_DOUBLE_EQ(*k.getMA(5)[29], before);
  k.toggleSubIndicator();
  EXPECT_EQ(k.config().subIndicator, pq::SubIndicator::vol);
  k.toggleSubIndicator();
  EXPECT_EQ(k.config().subIndicator, pq::SubIndicator::macd);
  k.toggleBi();
  k.toggleZhongShu();
  k.toggleGridPrice();
  EXPECT_FALSE(k.config().showBi);
  EXPECT_FALSE(k.config().showZhongShu);
  EXPECT_TRUE(k.config().showGridPrice);
  // Four average toggles, two of the lower panel and three switches.
  EXPECT_EQ(n.repaints, 9);
  // setVisibleCount and the paint layout are silent.
  k.setVisibleCount(50);
  k.updatePaintLayout(1, 2, 3, 4);
  EXPECT_EQ(n.repaints, 9);
}

TEST(KLineControllerSwitches, ReferencePriceTellsTheCrosshairOnlyWhenShown) {
  pq::KLineController k;
  k.setChanData(snapshot(rampBars(30)), 1);
  Counts n(k);
  k.setReferenceOpenPrice(10);
  EXPECT_EQ(n.crosshairs, 0);
  k.showCrosshairAt(5, 5, 300);
  k.setReferenceOpenPrice(10);  // unchanged
  k.setReferenceOpenPrice(11);
  k.setReferenceOpenPrice(NAN);
  EXPECT_EQ(k.referenceOpenPrice(), 0);
  k.setReferenceOpenPrice(INFINITY);
  // Showing the crosshair, the change to 11 and the NaN that becomes 0 make three. Infinity
  // becomes 0 as well, which is no change any more, and the first call came before the crosshair
  // was shown.
  EXPECT_EQ(n.crosshairs, 3);
  EXPECT_EQ(n.repaints, 0);
}

TEST(KLineControllerListeners, DisposeAndRemoversStopNotification) {
  pq::KLineController k;
  int told = 0;
  {
    // The registration lasts as long as the remover. It ends with this block, so the next
    // toggleBi() is not counted.
    auto remover = k.addListener([&] { ++told; });
    k.toggleBi();
  }
  k.toggleBi();
  // Held in variables only to keep the listeners registered until the end of the test; letting go
  // of the return value would remove them at once.
  auto kept = k.addListener([&] { ++told; });
  auto cross = k.addCrosshairListener([&] { ++told; });
  auto failing = k.addListener([] { throw std::runtime_error("boom"); });
  pqtest::LogCapture log;
  k.toggleBi();  // the failing listener is logged, the others still run
  // One from the first block and one from the listener kept here; the crosshair listener is not
  // told of a chart change.
  EXPECT_EQ(told, 2);
  EXPECT_TRUE(log.contains(QStringLiteral("boom")));
  // The removers are still alive here and run only after dispose(), at the end of the test, so
  // they must cope with a disposed controller.
  k.dispose();
  k.toggleBi();
  k.showCrosshairAt(1, 1, 1);
  EXPECT_EQ(told, 2);
}

}  // namespace
