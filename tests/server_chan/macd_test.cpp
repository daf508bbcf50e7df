/*
 * Compares computed MACD values with figures worked out by hand, one position of a short series at
 * a time, and checks that no closes give no values.
 */
#include "server/chan/macd.h"

#include <gtest/gtest.h>

namespace {

struct MacdCase {
  const char *name;
  std::vector<double> closes;
  std::size_t at;
  double dif, dea, macd;
};

// For 10, 11 the second DIF is 2/13 - 2/27 = 0.07977. DEA moves a fifth of the way from 0, to
// 0.01595, and macd is twice the gap between them, 0.12764.
TEST(Macd, MatchesHandComputedValues) {
  // EMA(n) starts at the first close: e += 2 / (n + 1) * (x - e); DEA starts at
  // the first DIF. For 10, 11: fast 10 + 2/13, slow 10 + 2/27.
  const MacdCase cases[] = {
      {"first bar is all zero", {10, 11, 12}, 0, 0, 0, 0},
      {"second bar", {10, 11, 12}, 1, 0.0797720798, 0.0159544160, 0.1276353276},
      {"third bar", {10, 11, 12}, 2, 0.2211345687, 0.0569904465, 0.3282882444},
      {"flat prices stay at zero", {7, 7, 7, 7, 7}, 4, 0, 0, 0},
      {"a fall mirrors a rise", {10, 9}, 1, -0.0797720798, -0.0159544160, -0.1276353276},
  };
  for (const MacdCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<pqs::MacdValue> v = pqs::computeMacd(c.closes);
    ASSERT_EQ(v.size(), c.closes.size());
    EXPECT_NEAR(v[c.at].dif, c.dif, 1e-9);
    EXPECT_NEAR(v[c.at].dea, c.dea, 1e-9);
    EXPECT_NEAR(v[c.at].macd, c.macd, 1e-9);
  }
}

TEST(Macd, EmptySeriesGivesNothing) {
  EXPECT_TRUE(pqs::computeMacd(std::vector<double>{}).empty());
}

}  // namespace
