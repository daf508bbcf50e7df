// Display texts of quote values.
#include "data/util/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(QuoteFormat, ChangesPercentsNumbersAndVolumes) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Rows sit on the edges. 1257.425 and -1.005 have no exact double and lie slightly nearer zero,
  // hence 1257.42 and -1.00%. Negative zero must lose its sign. The unit is chosen before
  // rounding: 99999999 is below one 亿, so it stays in 万 and rounds up to 10000.00万. An integer
  // 9999 gets no decimal, a double does.
  const struct {
    QString got;
    const char *want;
  } cases[] = {
      {pq::formatChange(0), "+0.00"},
      {pq::formatChange(-0.0), "+0.00"},
      {pq::formatChange(1.234), "+1.23"},
      {pq::formatChange(-2), "-2.00"},
      {pq::formatChange(nan), "--"},
      {pq::formatPercent(0), "+0.00%"},
      {pq::formatPercent(-1.005), "-1.00%"},
      {pq::formatPercent(-inf), "--"},
      {pq::formatNumber(1257.425), "1257.42"},
      {pq::formatNumber(inf), "--"},
      {pq::formatVolume(0.0), "--"},
      {pq::formatVolume(std::int64_t(0)), "--"},
      {pq::formatVolume(9999.0), "9999.0"},
      {pq::formatVolume(std::int64_t(9999)), "9999"},
      {pq::formatVolume(12.5), "12.5"},
      {pq::formatVolume(10000.0), "1.00万"},
      {pq::formatVolume(std::int64_t(123456789)), "1.23亿"},
      {pq::formatVolume(99999999.0), "10000.00万"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.want));
}

}  // namespace
