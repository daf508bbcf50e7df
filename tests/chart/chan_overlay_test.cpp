/*
 * Checks the steps that turn server chart data into things that can be drawn: time parsing,
 * conversion of fractals, pivots and price texts, alignment of points to bar indexes, and gap
 * detection. Most tests build small inputs with the chart fixtures and compare exact results,
 * often from a table of named cases. Times are made in the machine's local zone on both sides of a
 * comparison, so the expectations don't depend on where the tests run. The aligner tests also
 * compare a patched aligner with a freshly built one.
 */
#include "chart/chan_overlay.h"
#include "chart/bi_point_bar_aligner.h"
#include "chart/chart_time.h"
#include "chart/gap_detector.h"
#include "chart_fixtures.h"
#include "support/test_support.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using namespace charttest;
namespace bj = boost::json;

// Expected values go through QDateTime in the local zone, because text without an offset is read
// as local time.
std::int64_t local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
}

TEST(ChartTime, ParsesTheServersForms) {
  struct Case {
    const char *text;
    std::int64_t expected;
  };
  // The three forms with an offset name one instant: 10:30 UTC is 18:30 at +08:00 and 05:30 at
  // -05:00. Fractions of a second are cut, not rounded (59.999 gives 59), and text that can't be
  // read, including impossible dates such as 29 February 2023, gives 0.
  const Case cases[] = {
      {"2024-03-15", local(2024, 3, 15)},
      {"2024-03-15 10:30:00", local(2024, 3, 15, 10, 30)},
      {"2024-03-15T10:30", local(2024, 3, 15, 10, 30)},
      {"  2024-03-15T10:30:59.999  ", local(2024, 3, 15, 10, 30, 59)},
      {"2024-03-15T10:30:00Z", 1710498600},
      {"2024-03-15T18:30:00+08:00", 1710498600},
      {"2024-03-15T05:30:00-0500", 1710498600},
      {"2024-02-29", local(2024, 2, 29)},
      {"", 0},
      {"2023-02-29", 0},
      {"2024-13-01", 0},
      {"2024-03-15 25:00:00", 0},
      {"2024-03-15 10:30:00 extra", 0},
      {"15/03/2024", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(pq::parseChartTime(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(ChartTime, DayKeyAndMinuteTextInLocalTime) {
  // The key is the local date written as yyyymmdd; these two times are one minute apart but fall
  // on different days.
  EXPECT_EQ(pq::localDayKey(local(2024, 3, 15, 23, 59)), 20240315);
  EXPECT_EQ(pq::localDayKey(local(2024, 3, 16)), 20240316);
  EXPECT_EQ(pq::formatLocalMinute(local(2024, 3, 5, 9, 7)), QStringLiteral("2024-03-05 09:07"));
  EXPECT_EQ(pq::formatLocalMinute(0), QStringLiteral("-"));
}

// The price comes from effectivePrice if set, then from the middle bar's own high or low, then
// from the raw bar. The fixture fills only the raw values, so each case adds the level it is
// about.
TEST(FractalsToBiPoints, PriceFallsBackFromStructureToRawExtremes) {
  pq::ChanFractal topRaw = fractal(minuteText(0), true, 12);
  topRaw.middleBar.high = 0;  // no structure high: the raw high is used
  pq::ChanFractal topStructure = fractal(minuteText(1), true, 12);
  // Differs from the raw high of 12, so the result shows which of the two was taken.
  topStructure.middleBar.high = 11.5;
  pq::ChanFractal bottomStructure = fractal(minuteText(2), false, 9);
  bottomStructure.middleBar.low = 9.2;
  pq::ChanFractal effective = fractal(minuteText(3), false, 9);
  effective.middleBar.low = 9.2;
  effective.effectivePrice = 9.4;
  effective.macdDivergence = true;
  effective.gapFormed = true;
  effective.gapBarId = minuteText(2);
  // Its time can't be parsed, so the point is dropped rather than placed at 0.
  pq::ChanFractal untimed = fractal(QStringLiteral("bad"), true, 12);

  const auto points =
      pq::fractalsToBiPoints({topRaw, topStructure, bottomStructure, untimed, effective});
  // Five fractals give four points: the untimed one is gone, and the effective one moves up to
  // index 3.
  ASSERT_EQ(points.size(), 4u);
  EXPECT_DOUBLE_EQ(points[0].price, 12);
  EXPECT_TRUE(points[0].isTop);
  EXPECT_FALSE(points[0].macdDivergence);  // null reads as none
  EXPECT_DOUBLE_EQ(points[1].price, 11.5);
  EXPECT_DOUBLE_EQ(points[2].price, 9.2);
  EXPECT_FALSE(points[2].isTop);
  EXPECT_DOUBLE_EQ(points[3].price, 9.4);
  EXPECT_TRUE(points[3].macdDivergence);
  EXPECT_EQ(points[3].timestamp, minuteTime(3));
  EXPECT_EQ(points[3].gapBarTimestamp, minuteTime(2));
  EXPECT_EQ(points[0].gapBarTimestamp, 0);
}

// Three of the six pivots give a rectangle. The results keep the input order, so rects[1] comes
// from halfEffective and rects[2] from effective.
TEST(ZhongShuToRects, SkipsWhatCannotBeDrawnAndTakesServerEdgesOnlyInPairs) {
  const pq::ChanZhongShu top = pivot(minuteText(0), minuteText(5), 12, 10, true);
  pq::ChanZhongShu oneMember = top;
  // bd and ce are still set here, so the member count alone rules it out.
  oneMember.members.resize(1);
  pq::ChanZhongShu noCe = top;
  noCe.ce.reset();
  pq::ChanZhongShu halfEffective = pivot(minuteText(1), minuteText(6), 12, 10, false);
  // With no lower partner the 15 is ignored, and the edges stay at the 12 and 10 of the boundary
  // points.
  halfEffective.effectiveUpper = 15;
  pq::ChanZhongShu effective = top;
  effective.effectiveUpper = 11.5;
  effective.effectiveLower = 10.5;
  // Both edges are 10, which leaves no height to draw.
  pq::ChanZhongShu inverted = top;
  inverted.effectiveUpper = 10;
  inverted.effectiveLower = 10;

  const auto rects =
      pq::zhongShuToRects({top, oneMember, noCe, halfEffective, effective, inverted});
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0], (pq::ZsRect{minuteTime(0), minuteTime(5), 12, 10, true}));
  EXPECT_EQ(rects[1], (pq::ZsRect{minuteTime(1), minuteTime(6), 12, 10, false}));
  EXPECT_DOUBLE_EQ(rects[2].upper, 11.5);
  EXPECT_DOUBLE_EQ(rects[2].lower, 10.5);
}

// Prices are taken from 【】 groups in text or from the Nums list of an object, which may itself
// arrive as serialized text. Order is kept, repeats are dropped, and only positive prices count.
TEST(ParseWght, TextAndObjectForms) {
  struct Case {
    bj::value wght;
    std::vector<double> prices;
  };
  // Only the first entry has a usable price: the second is negative and the third has none.
  bj::object nums{{"Nums", bj::array{bj::object{{"Price", 10.2}, {"Label", "x"}},
                                     bj::object{{"Price", -1}}, bj::object{{"Label", "y"}}}}};
  // The first text mixes a full-width and an ASCII comma and repeats 12.5, yet gives 12.5, 13 and
  // 15. Square brackets don't form a group, so "[1,2]" gives nothing.
  const Case cases[] = {
      {bj::string("支撑【12.5，13.0, 12.5】压力【15】"), {12.5, 13.0, 15}},
      {nums, {10.2}},
      {bj::string(bj::serialize(nums)), {10.2}},
      {bj::string("【】"), {}},
      {bj::string("【 , 】"), {}},
      {bj::string("[1,2]"), {}},
      {bj::string("【0, -3, 7】"), {7}},
      {bj::string("{not json【8】"), {8}},  // fails to decode: read as text
      {bj::array{1, 2}, {}},
      {bj::value(3.5), {}},
      {bj::value(nullptr), {}},
  };
  for (const Case &c : cases) {
    std::vector<double> got;
    for (const pq::GridLine &g : pq::parseWghtToGridLines(&c.wght)) got.push_back(g.price);
    EXPECT_EQ(got, c.prices) << bj::serialize(c.wght);
  }
  EXPECT_TRUE(pq::parseWghtToGridLines(nullptr).empty());
}

// A gapBar of 0 means no gap; a positive one sets both the flag and the time. The price is a
// filler, as alignment goes by time.
pq::BiPoint pointAt(std::int64_t t, std::int64_t gapBar = 0) {
  pq::BiPoint p;
  p.timestamp = t;
  p.price = 1;
  p.gapFormed = gapBar > 0;
  p.gapBarTimestamp = gapBar;
  return p;
}

TEST(BiPointBarAligner, ExactThenDateThenNearest) {
  // Daily bars stamped at midnight; a 15:00 point of the same day.
  std::vector<pq::ChanBar> daily;
  for (int d = 11; d <= 15; ++d)
    daily.push_back(bar(QStringLiteral("2024-03-%1").arg(d), 1, 2, 0.5, 1.5));
  // On the 13th at 15:00 the bar of that day is 15 hours back and the next one 9 hours ahead.
  // Nearest therefore picks index 3, while matching by date picks index 2. At noon both are 12
  // hours away and the earlier bar wins.
  const std::int64_t afternoon = local(2024, 3, 13, 15);
  struct Case {
    const char *name;
    std::int64_t t;
    bool byDate;
    int expected;
  };
  const Case cases[] = {
      {"exact", local(2024, 3, 12), false, 1},
      {"same day by date", afternoon, true, 2},
      {"same day without date: nearest", afternoon, false, 3},
      {"exactly between two bars: the earlier", local(2024, 3, 13, 12), false, 2},
      {"before the first bar", local(2024, 3, 1), false, 0},
      {"after the last bar", local(2024, 4, 1), false, 4},
      {"another day by date: nearest", local(2024, 3, 20, 9), true, 4},
  };
  for (const Case &c : cases) {
    const pq::BiPointBarAligner aligner(daily, c.byDate);
    const auto aligned = aligner.align({pointAt(c.t)});
    ASSERT_EQ(aligned.size(), 1u) << c.name;
    EXPECT_EQ(aligned[0].barIndex, c.expected) << c.name;
  }
}

TEST(BiPointBarAligner, GapBarsAndPivotsAreAlignedToo) {
  const auto bars = rampBars(10);
  const pq::BiPointBarAligner aligner(bars, false);
  const auto points =
      aligner.align({pointAt(minuteTime(4), minuteTime(2)), pointAt(minuteTime(5))});
  EXPECT_EQ(points[0].gapBarIndex, std::optional<int>(2));
  EXPECT_TRUE(points[0].gapFormed);
  // A point without a gap gets no index at all, rather than index 0, which would name a real bar.
  EXPECT_EQ(points[1].gapBarIndex, std::nullopt);
  // A rectangle given end before start still spans low to high index.
  const auto rects = aligner.alignZsRects({{minuteTime(7), minuteTime(3), 12, 10, false}});
  EXPECT_EQ(rects[0], (pq::AlignedZsRect{3, 7, 12, 10}));
  // With no bars there is no index to give, so the points are dropped.
  EXPECT_TRUE(pq::BiPointBarAligner({}, false).align({pointAt(minuteTime(1))}).empty());
  EXPECT_TRUE(aligner.align({}).empty());
}

TEST(BiPointBarAligner, BarsOutOfOrderAreMatchedWithoutBisection) {
  // A damaged push: minute 5 arrives between 1 and 2. Bisection would miss
  // the exact bars of minutes 2 and 5.
  std::vector<pq::ChanBar> bars = rampBars(4);
  // The bars now hold minutes 0, 1, 5, 2, 3 at indexes 0 to 4.
  bars.insert(bars.begin() + 2, rampBars(1, 5)[0]);
  const pq::BiPointBarAligner aligner(bars, false);
  EXPECT_FALSE(aligner.ascending());
  const auto aligned = aligner.align({pointAt(minuteTime(5)), pointAt(minuteTime(2)),
                                      pointAt(minuteTime(3) + 20), pointAt(minuteTime(9))});
  std::vector<int> got;
  for (const auto &a : aligned) got.push_back(a.barIndex);
  // Minutes 5 and 2 match exactly at indexes 2 and 3. Twenty seconds past minute 3 is nearest to
  // index 4, and minute 9 is nearest to minute 5, at index 2.
  EXPECT_EQ(got, (std::vector<int>{2, 3, 4, 2}));
}

TEST(BiPointBarAligner, PatchedTailMatchesAFreshBuild) {
  for (const bool byDate : {false, true}) {
    std::vector<pq::ChanBar> bars = rampBars(50);
    pq::BiPointBarAligner patched(bars, byDate);
    bars.resize(45);
    for (const pq::ChanBar &b : rampBars(10, 47)) bars.push_back(b);  // minutes 45, 46 missing
    // The first 45 bars are the same as at construction; 45 is the index from which the aligner
    // has to read again.
    patched.updateFrom(bars, 45);
    const pq::BiPointBarAligner fresh(bars, byDate);
    int unchanged = 0;
    // The probes cover times before the first bar, inside the hole at minutes 45 and 46, and after
    // the last bar at minute 56.
    for (int m = -3; m < 60; ++m) {
      const std::int64_t t = minuteTime(m) + 10;
      EXPECT_EQ(patched._indexForTimestamp(t), fresh._indexForTimestamp(t)) << m;
      // The claim is checked for being tight as well as true. From minute 44 on, the following bar
      // has changed and may now be the nearest, so just the 47 probes from -3 to 43 count as
      // unchanged.
      if (!patched.lookupUnchangedByLastUpdate(t)) continue;
      ++unchanged;
      EXPECT_LT(m, 44);
    }
    // All bars share one day: on a daily chart any of them may now match by date.
    EXPECT_EQ(unchanged, byDate ? 0 : 47);
  }
}

// An expected gap lists the bar that opened it, up or down, filled or not, then its upper and
// lower edge. In the first case the gap opens between 10 and 11, a low of 10.5 narrows it from
// above, and a low of 9.5 fills it, leaving both edges at 10.
TEST(DetectGaps, OpensNarrowsAndFills) {
  struct Case {
    const char *name;
    std::vector<std::pair<double, double>> highLow;
    std::vector<pq::ClientGap> expected;
  };
  const Case cases[] = {
      {"up, narrowed then filled",
       {{10, 9}, {12, 11}, {11.5, 10.5}, {13, 9.5}},
       {{1, true, true, 10, 10}}},
      {"up, never entered", {{10, 9}, {12, 11}, {13, 11.5}}, {{1, true, false, 11, 10}}},
      {"down, narrowed", {{10, 9}, {8, 7}, {8.5, 7.5}}, {{1, false, false, 9, 8.5}}},
      {"down, filled", {{10, 9}, {8, 7}, {9.5, 8}}, {{1, false, true, 9, 9}}},
      {"two in a row",
       {{10, 9}, {12, 11}, {14, 13}},
       {{1, true, false, 11, 10}, {2, true, false, 13, 12}}},
      {"one bar", {{10, 9}}, {}},
  };
  for (const Case &c : cases) {
    std::vector<pq::ChanBar> bars;
    // The table gives high before low, while bar() takes open, high, low, close.
    for (auto [h, l] : c.highLow) bars.push_back(bar(QString(), l, h, l, h));
    EXPECT_EQ(pq::detectGaps(bars), c.expected) << c.name;
  }
}

TEST(ConfirmedGapMarkers, OwnPointsByExactTimeNeighboursByAlignedIndex) {
  const auto bars = rampBars(10);
  pq::BiPoint exact = pointAt(minuteTime(5), minuteTime(3));
  // Own points need a bar at exactly the gap time; half a minute off gives no marker instead of
  // the nearest bar's.
  pq::BiPoint offGrid = pointAt(minuteTime(6), minuteTime(4) + 30);  // no bar at that time
  pq::BiPoint notFormed = pointAt(minuteTime(7), minuteTime(2));
  notFormed.gapFormed = false;
  const std::vector<pq::AlignedBiPoint> higher{{8, 1, true, 8}, {9, 1, true, 40}};
  const std::vector<pq::AlignedBiPoint> lower{{1, 1, true, 1}, {2, 1, false, 2}};
  // Index 3 comes from the exact point, 8 from the higher level and 1 from the lower. Index 40
  // lies beyond the ten bars, and the lower entry at 2 is flagged false.
  EXPECT_EQ(pq::confirmedGapMarkerIndexes(bars, {exact, offGrid, notFormed}, &higher, &lower),
            (std::set<int>{1, 3, 8}));
  // Either neighbour list may be null.
  EXPECT_EQ(pq::confirmedGapMarkerIndexes(bars, {exact}, nullptr, nullptr), (std::set<int>{3}));
}

}  // namespace
