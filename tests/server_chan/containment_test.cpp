/*
 * Runs small price series through the first two stages of the analysis: merging bars where one
 * contains the other, then picking stroke end points from the merged bars. Both tests are tables
 * of input and expected output, and positions in the output refer to raw bars, so a merged bar or
 * a point can be traced back to the series it came from.
 */
#include "server/chan/containment.h"
#include "bar_series.h"
#include "server/chan/stroke_builder.h"

#include <gtest/gtest.h>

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
    const std::vector<pqs::ProcessedBar> out =
        pqs::processContainment(pqtest::barsFromRanges(c.bars));
    ASSERT_EQ(out.size(), c.out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(out[i].high, c.out[i].high);
      EXPECT_DOUBLE_EQ(out[i].low, c.out[i].low);
      EXPECT_EQ(out[i].first, c.out[i].first);
      EXPECT_EQ(out[i].last, c.out[i].last);
      EXPECT_EQ(out[i].highBar, c.out[i].highBar);
      EXPECT_EQ(out[i].lowBar, c.out[i].lowBar);
    }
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

}  // namespace
