#include "server/chan/containment.h"
#include "bar_series.h"
#include "server/chan/stroke_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using HL = std::pair<double, double>;

// `first` to `last` are the raw bars merged into one; `highBar` and `lowBar` are those that
// supplied each extreme. Merging {11, 10} and {10.8, 10.2} upwards takes the larger values, 11
// from bar 1 and 10.2 from bar 2; downwards the smaller ones, 10.8 from bar 2 and 10 from bar 1.
struct Expected {
  double high, low;
  int first, last, highBar, lowBar;
};

struct ContainmentCase {
  const char *name;
  std::vector<HL> bars;
  std::vector<Expected> out;
};

void expectProcessed(const std::vector<pqs::ProcessedBar> &out, const std::vector<Expected> &want) {
  ASSERT_EQ(out.size(), want.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(out[i].high, want[i].high);
    EXPECT_DOUBLE_EQ(out[i].low, want[i].low);
    EXPECT_EQ(out[i].first, want[i].first);
    EXPECT_EQ(out[i].last, want[i].last);
    EXPECT_EQ(out[i].highBar, want[i].highBar);
    EXPECT_EQ(out[i].lowBar, want[i].lowBar);
  }
}

TEST(Containment, MergesInTheDirectionOfTheLastTwoBars) {
  const ContainmentCase cases[] = {
      {"rising: higher high and higher low",
       {{10, 9}, {11, 10}, {10.8, 10.2}, {12, 11}},
       {{10, 9, 0, 0, 0, 0}, {11, 10.2, 1, 2, 1, 2}, {12, 11, 3, 3, 3, 3}}},
      {"falling: lower high and lower low",
       {{12, 11}, {11, 10}, {10.8, 10.2}, {9, 8}},
       {{12, 11, 0, 0, 0, 0}, {10.8, 10, 1, 2, 2, 1}, {9, 8, 3, 3, 3, 3}}},
      {"a wider later bar swallows the earlier one",
       {{10, 9}, {11, 10}, {11.5, 9.5}},
       {{10, 9, 0, 0, 0, 0}, {11.5, 10, 1, 2, 2, 1}}},
      {"three in a row merge into one",
       {{10, 9}, {11, 10}, {10.9, 10.1}, {10.8, 10.3}},
       {{10, 9, 0, 0, 0, 0}, {11, 10.3, 1, 3, 1, 3}}},
      {"before any direction the merge goes up", {{10, 9}, {9.8, 9.2}}, {{10, 9.2, 0, 1, 0, 1}}},
  };
  for (const ContainmentCase &c : cases) {
    SCOPED_TRACE(c.name);
    expectProcessed(pqs::processContainment(pqtest::barsFromRanges(c.bars)), c.out);
  }
}

TEST(Containment, OnePriceBarsAndEqualExtremesKeepTheClassicRange) {
  const ContainmentCase cases[] = {
      // Taken as given, the one-price bars would shrink each group to one
      // price and the next bar a tick higher would contain it: one group
      // creeping from 5.43 to 5.47.
      {"a one-price bar at a rising group's high leaves its range",
       {{5.43, 5.41}, {5.45, 5.43}, {5.45, 5.45}, {5.46, 5.45}, {5.46, 5.46}, {5.47, 5.46}},
       {{5.43, 5.41, 0, 0, 0, 0},
        {5.45, 5.43, 1, 2, 2, 1},
        {5.46, 5.45, 3, 4, 4, 3},
        {5.47, 5.46, 5, 5, 5, 5}}},
      {"a one-price bar at a falling group's low leaves its range",
       {{5.47, 5.45}, {5.45, 5.43}, {5.43, 5.43}, {5.43, 5.42}, {5.42, 5.42}, {5.41, 5.40}},
       {{5.47, 5.45, 0, 0, 0, 0},
        {5.45, 5.43, 1, 2, 1, 2},
        {5.43, 5.42, 3, 4, 3, 4},
        {5.41, 5.40, 5, 5, 5, 5}}},
      {"one-price bars at one price are one group, the last holding it",
       {{10.5, 10.2}, {11, 11}, {11, 11}, {11, 11}},
       {{10.5, 10.2, 0, 0, 0, 0}, {11, 11, 1, 3, 3, 3}}},
      {"of equal highs in a rising group the later holds the high",
       {{10, 9}, {11, 10}, {11, 10.5}, {10.8, 10.6}},
       {{10, 9, 0, 0, 0, 0}, {11, 10.6, 1, 3, 2, 3}}},
      {"of equal lows in a falling group the later holds the low",
       {{12, 11}, {11, 10}, {10.5, 10}, {10.4, 10.2}},
       {{12, 11, 0, 0, 0, 0}, {10.4, 10, 1, 3, 3, 2}}},
  };
  for (const ContainmentCase &c : cases) {
    SCOPED_TRACE(c.name);
    expectProcessed(pqs::processContainment(pqtest::barsFromRanges(c.bars)), c.out);
  }
}

struct Point {
  bool top;
  int rawBar;
  double price;
};

// With legs 4, 4, 2, 2, 4 the turns fall on raw bars 0, 4, 8, 10, 12 and 16. The opening turn at
// bar 0 is in none of the expected lists, having no bar before it.
struct StrokeCase {
  const char *name;
  std::vector<double> turns;
  std::vector<int> legs;
  std::vector<Point> points;
};

TEST(Strokes, EndPointsFollowTheSeparationAndReplacementRules) {
  const StrokeCase cases[] = {
      {"plain zigzag; the last bar is the provisional end",
       {12, 10, 15, 11, 16},
       {5, 5, 5, 5},
       {{false, 5, 10}, {true, 10, 15}, {false, 15, 11}, {true, 20, 16}}},
      // Middles 3 bars apart, one short of a stroke: the top at 12 never
      // counts and the lower bottom replaces the first.
      {"fractals too close make no stroke", {12, 10, 12, 9.5, 16}, {3, 3, 3, 3}, {{false, 9, 9.5}}},
      // The dip to 13.5 is too short to end a stroke; the higher top at 16
      // replaces the one at 15.
      {"a higher top replaces the last top",
       {12, 10, 15, 13.5, 16, 11},
       {4, 4, 2, 2, 4},
       {{false, 4, 10}, {true, 12, 16}, {false, 16, 11}}},
      // Two bars down to 9, below the bottom the stroke to 13 began at: that
      // stroke is undone and 9 becomes the bottom.
      {"a close fractal beyond the stroke's start undoes it",
       {12, 10, 13, 9, 14},
       {5, 5, 2, 5},
       {{false, 12, 9}, {true, 17, 14}}},
  };
  for (const StrokeCase &c : cases) {
    SCOPED_TRACE(c.name);
    // These zigzag bars do not contain their neighbours, so merging leaves them one to one and leg
    // lengths hold for merged bars too.
    const std::vector<pqs::StrokePoint> points =
        pqs::findStrokePoints(pqs::processContainment(pqtest::zigzagLegs(c.turns, c.legs)));
    ASSERT_EQ(points.size(), c.points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(points[i].top, c.points[i].top);
      EXPECT_EQ(points[i].rawBar, c.points[i].rawBar);
      EXPECT_DOUBLE_EQ(points[i].price, c.points[i].price);
      // Just the last point may still move. A single point, as in the second case, is therefore
      // provisional itself.
      EXPECT_EQ(points[i].provisional, i + 1 == points.size());
    }
  }
}

struct RangeStrokeCase {
  const char *name;
  std::vector<HL> bars;  // none contains its neighbour
  std::vector<Point> points;
};

// The mirror image below `axis`: tops become bottoms.
std::vector<HL> mirrored(const std::vector<HL> &bars, double axis) {
  std::vector<HL> out;
  for (const auto &[high, low] : bars) out.emplace_back(axis - low, axis - high);
  return out;
}

TEST(Strokes, EachStrokeRunsBetweenTheExtremesOfItsSpan) {
  const RangeStrokeCase cases[] = {
      // A 1-minute morning: up to 2000.81, a dip to 1993.70 two bars later
      // (too close to end a stroke), a higher low at 1994.98, then 2004.23.
      // The dip is below 1994.98, so no down stroke ends there: one up stroke.
      {"a stroke does not end above a closer, lower low",
       {{1996.0, 1994.0},
        {1994.5, 1992.5},
        {1993.5, 1991.61},
        {1995.0, 1993.0},
        {1997.0, 1995.0},
        {1999.0, 1997.0},
        {2000.81, 1998.5},
        {1999.0, 1996.0},
        {1996.5, 1993.70},
        {1998.0, 1995.5},
        {1997.0, 1995.2},
        {1996.5, 1994.98},
        {1999.0, 1996.5},
        {2001.0, 1998.0},
        {2003.0, 2000.0},
        {2004.23, 2002.0},
        {2002.0, 1999.0},
        {2000.0, 1997.0}},
       {{false, 2, 1991.61}, {true, 15, 2004.23}}},
      // A daily top whose bar reaches down to 1617.31 and a later bottom at
      // 1627.59 whose bar lies inside it: they make no stroke, and the rise
      // from 1500 runs on to 1778.33.
      {"a top and a bottom whose bars overlap make no stroke",
       {{1560, 1520},
        {1530, 1500},
        {1570, 1540},
        {1600, 1580},
        {1640, 1594.10},
        {1738.82, 1617.31},
        {1661.77, 1612.06},
        {1674.81, 1640.64},
        {1735.42, 1687.90},
        {1690.56, 1627.59},
        {1712.77, 1663.93},
        {1725.51, 1706.27},
        {1751.08, 1717.90},
        {1778.33, 1755.40},
        {1760, 1740},
        {1750, 1730}},
       {{false, 1, 1500}, {true, 13, 1778.33}}},
      // Two tops at 12.0 with a short dip between: the later one ends the
      // rise and starts the fall.
      {"of two equal tops the later is the point",
       {{10.5, 10.3},
        {10.2, 10.0},
        {10.6, 10.4},
        {11.0, 10.8},
        {11.4, 11.2},
        {12.0, 11.6},
        {11.6, 11.3},
        {11.4, 11.1},
        {11.8, 11.5},
        {12.0, 11.7},
        {11.5, 11.2},
        {11.0, 10.8},
        {10.7, 10.5},
        {10.4, 10.1},
        {10.8, 10.5}},
       {{false, 1, 10.0}, {true, 9, 12.0}, {false, 13, 10.1}}},
  };
  constexpr double kAxis = 4000;
  for (const RangeStrokeCase &c : cases) {
    for (const bool mirror : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (mirror ? ", mirrored" : ""));
      const std::vector<pqs::StrokePoint> points = pqs::findStrokePoints(pqs::processContainment(
          pqtest::barsFromRanges(mirror ? mirrored(c.bars, kAxis) : c.bars)));
      EXPECT_EQ(points.size(), c.points.size());
      for (std::size_t i = 0; i < std::min(points.size(), c.points.size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].top, c.points[i].top != mirror);
        EXPECT_EQ(points[i].rawBar, c.points[i].rawBar);
        EXPECT_DOUBLE_EQ(points[i].price, mirror ? kAxis - c.points[i].price : c.points[i].price);
      }
    }
  }
}

}  // namespace
