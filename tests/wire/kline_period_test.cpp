/*
 * Pins down the tables that tie stock and futures codes to four chart periods and their levels. A
 * code's prefix decides the market, the market picks a row of four periods, and a period's
 * position in that row is its level. The tests follow this chain in both directions, with the
 * fallback for an unknown period and the empty result for an unknown level.
 */
#include "wire/models/kline_period.h"

#include <gtest/gtest.h>

namespace pq {
namespace {

// The colon is part of the prefix and the match starts at the first character, so "qh" alone and "
// qh:x" are not futures.
TEST(KLinePeriod, MarketKindFollowsTheFuturesPrefixInAnyCase) {
  struct Case {
    const char *code;
    bool futures;
  } cases[] = {
      {"qh:SHFE:rb2510", true}, {"QH:dce:m2509", true}, {"Qh:x", true},   {"600000", false},
      {"sh600000", false},      {"qh", false},          {" qh:x", false}, {"", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isFuturesCode(QString::fromUtf8(c.code)), c.futures) << c.code;
  }
}

TEST(KLinePeriod, RowsListCodeLabelAndSecondsPerLevel) {
  const auto &stock = klinePeriods(MarketKind::stock);
  const auto &futures = klinePeriods(MarketKind::futures);
  const char *stockRow[4][2] = {{"1m", "1分"}, {"5m", "5分"}, {"30m", "30分"}, {"1d", "日线"}};
  const char *futuresRow[4][2] = {{"15s", "15秒"}, {"1m", "1分"}, {"5m", "5分"}, {"30m", "30分"}};
  const int stockSeconds[4] = {60, 300, 1800, 86400};
  const int futuresSeconds[4] = {15, 60, 300, 1800};
  // The index is also the level, so row order matters: "1m" sits at 0 for stocks but at 1 for
  // futures.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(stock[i].code, QString::fromUtf8(stockRow[i][0]));
    EXPECT_EQ(stock[i].label, QString::fromUtf8(stockRow[i][1]));
    EXPECT_EQ(stock[i].seconds, stockSeconds[i]);
    EXPECT_EQ(futures[i].code, QString::fromUtf8(futuresRow[i][0]));
    EXPECT_EQ(futures[i].label, QString::fromUtf8(futuresRow[i][1]));
    EXPECT_EQ(futures[i].seconds, futuresSeconds[i]);
  }
  EXPECT_EQ(klinePeriodsForCode(QStringLiteral("qh:a:b"))[0].code, QStringLiteral("15s"));
}

// A period missing from the market's row falls back to "1d" (level 3) for stocks and "1m" (level
// 1) for futures. Periods match by case, so "1M" takes the fallback too.
TEST(KLinePeriod, LevelOfPeriodDependsOnMarketWithFallbacks) {
  struct Case {
    const char *code;
    const char *period;
    const char *level;
  } cases[] = {
      {"600000", "1m", "0"},     {"600000", "5m", "1"},  {"600000", "30m", "2"},
      {"600000", "1d", "3"},     {"600000", "15s", "3"}, {"600000", "", "3"},
      {"600000", "1M", "3"},     {"qh:a:b", "15s", "0"}, {"qh:a:b", "1m", "1"},
      {"qh:a:b", "5m", "2"},     {"qh:a:b", "30m", "3"}, {"qh:a:b", "1d", "1"},
      {"QH:a:b", "weekly", "1"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(chanLevelForPeriod(QString::fromUtf8(c.code), QString::fromUtf8(c.period)),
              QString::fromUtf8(c.level))
        << c.code << " " << c.period;
  }
}

TEST(KLinePeriod, PeriodOfLevelOnlyForTheFourLevels) {
  struct Case {
    MarketKind market;
    const char *level;
    const char *period;  // nullptr: no period
  } cases[] = {
      {MarketKind::stock, "0", "1m"},     {MarketKind::stock, "3", "1d"},
      {MarketKind::futures, "0", "15s"},  {MarketKind::futures, "3", "30m"},
      {MarketKind::stock, "4", nullptr},  {MarketKind::stock, "-1", nullptr},
      {MarketKind::stock, "01", nullptr}, {MarketKind::futures, "", nullptr},
  };
  // Levels match as exact text: "01" gives no period, although as a number it would be 1.
  for (const Case &c : cases) {
    const auto p = periodForChanLevel(c.market, QString::fromUtf8(c.level));
    if (c.period == nullptr) {
      EXPECT_FALSE(p.has_value()) << c.level;
    } else {
      ASSERT_TRUE(p.has_value()) << c.level;
      EXPECT_EQ(p->code, QString::fromUtf8(c.period));
    }
  }
  // The integer overload has the same bounds; 4 is one past the last level.
  EXPECT_FALSE(periodForChanLevel(MarketKind::stock, 4).has_value());
  EXPECT_EQ(periodForChanLevel(MarketKind::futures, 1)->code, QStringLiteral("1m"));
}

}  // namespace
}  // namespace pq
