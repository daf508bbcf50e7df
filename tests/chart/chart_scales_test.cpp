// The one mapping between bars and x and between prices and y that the
// painters, the crosshair, hit testing and the chart widget all use.
#include "chart/chart_scales.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pq::PriceScale;
using pq::TimeScale;

TEST(TimeScale, SlotsCentresAndIndexesAtBothEndsAndWithAMargin) {
  struct Case {
    const char *name;
    TimeScale scale;
    int index;
    double centre;    // x of the index's centre
    double leftEdge;  // x of its slot's left edge: indexAt gives the index back
  };
  const Case cases[] = {
      {"first of ten in 300 px", TimeScale::fit(100, 10, 300), 100, 15, 0},
      {"last of ten in 300 px", TimeScale::fit(100, 10, 300), 109, 285, 270},
      {"more bars than pixels keep one-pixel slots", TimeScale::fit(0, 500, 300), 499, 499.5, 499},
      {"no bars: one slot the whole width", TimeScale::fit(0, 0, 80), 0, 40, 0},
      {"a margin shifts every slot", TimeScale{5, 10, 25}, 5, 30, 25},
      {"a margin, last of four", TimeScale{5, 10, 25}, 8, 60, 55},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.scale.x(c.index), c.centre);
    EXPECT_EQ(c.scale.indexAt(c.leftEdge), c.index);
    EXPECT_EQ(c.scale.indexAt(c.centre), c.index);
    // Just left of the slot is the bar before.
    EXPECT_EQ(c.scale.indexAt(c.leftEdge - 0.01), c.index - 1);
  }
  EXPECT_DOUBLE_EQ(TimeScale::slotWidth(300, 500), 1.0);
  EXPECT_DOUBLE_EQ(TimeScale::slotWidth(300, 0), 300.0);
}

TEST(PriceScale, MapsBothWaysAndPutsAFlatRangeInTheMiddle) {
  const PriceScale scale{20, 200, 100, 150};
  struct Case {
    double price, y;
  };
  const Case cases[] = {{150, 20}, {100, 220}, {125, 120}, {160, -20}, {90, 260}};
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(scale.y(c.price), c.y) << c.price;
    EXPECT_DOUBLE_EQ(scale.price(c.y), c.price) << c.y;
  }
  EXPECT_TRUE(scale.spans());

  const PriceScale flat{20, 200, 42, 42};
  EXPECT_FALSE(flat.spans());
  EXPECT_DOUBLE_EQ(flat.y(42), 120);
  EXPECT_DOUBLE_EQ(flat.y(1000), 120);
  EXPECT_FALSE((PriceScale{20, 0, 1, 2}).spans());
}

TEST(PriceScale, ARangeNearTheLargestDoubleStaysFinite) {
  const double big = 1.7e308;
  const PriceScale scale{0, 100, -big, big};
  EXPECT_DOUBLE_EQ(scale.y(0), 50);
  EXPECT_DOUBLE_EQ(scale.y(big), 0);
  EXPECT_DOUBLE_EQ(scale.price(100), -big);
  EXPECT_DOUBLE_EQ(scale.at(0.25), big / 2);
  for (double t : {0.0, 0.1, 0.5, 0.9, 1.0}) EXPECT_TRUE(std::isfinite(scale.at(t))) << t;
}

}  // namespace
