// Start points shared by a level and the next higher one carry "A2".
#include "server/market/chan_feed.h"
#include "server/market/market_universe.h"
#include "server/market/synthetic_market.h"
#include "server_chan/chan_invariants.h"
#include "support/stand_in_harness.h"

#include <gtest/gtest.h>

namespace {

pq::ChanFractal point(const char *time, double price, bool top, const char *flag = "A") {
  pq::ChanFractal f;
  f.fractalType = top ? 4 : 5;
  f.middleBar.ohlcv.time = pq::BarTime(std::string_view(time));
  f.middleBar.index = qint64(std::hash<std::string_view>{}(time) % 100000);
  f.effectivePrice = price;
  f.structureFlag = QString::fromLatin1(flag);
  f.reasonCode = QStringLiteral("A4");
  return f;
}

TEST(ChanFeed, SharedStartPointsAreMarkedA2) {
  const pqs::Instrument &stock = *pqs::MarketUniverse::instance().find("sh600519");
  // The higher (5-minute) level starts its round at the bar ending 10:35.
  const pq::ChanFractal higher = point("2026-12-11T10:35:00", 1680.00, false);
  const struct {
    const char *name;
    pq::ChanFractal lower;
    bool shared;
  } cases[] = {
      {"inside the higher bar, same extreme", point("2026-12-11T10:33:00", 1680.00, false), true},
      {"at the higher bar's end", point("2026-12-11T10:35:00", 1680.00, false), true},
      {"before the higher bar", point("2026-12-11T10:30:00", 1680.00, false), false},
      {"another price", point("2026-12-11T10:33:00", 1679.50, false), false},
      {"a top, not a bottom", point("2026-12-11T10:33:00", 1680.00, true), false},
      {"not a start point", point("2026-12-11T10:33:00", 1680.00, false, "C"), false},
  };
  for (const auto &c : cases) {
    std::array<pqs::ChanLevelResult, 4> levels;
    levels[0].fractals = {c.lower};
    pq::ChanZhongShu pivot;
    pivot.members = {c.lower};
    pivot.bd = c.lower;
    levels[0].zhongshu = {pivot};
    levels[1].fractals = {higher};
    pqs::ChanFeed::markSharedStarts(stock, levels);
    const QString expected = c.shared ? QStringLiteral("A2") : QStringLiteral("A4");
    EXPECT_EQ(levels[0].fractals[0].reasonCode, expected) << c.name;
    EXPECT_EQ(levels[0].zhongshu[0].members[0].reasonCode, expected) << c.name;
    EXPECT_EQ(levels[0].zhongshu[0].bd->reasonCode, expected) << c.name;
    EXPECT_EQ(levels[1].fractals[0].reasonCode, "A4") << c.name;  // the higher level is unchanged
  }
}

TEST(ChanFeed, TheStandInsDataHasSharedStartPoints) {
  pqs::SyntheticMarket market(20240601);
  pqs::MarketClock clock(0.000001, QDateTime(QDate(2026, 12, 11), QTime(14, 0), Qt::UTC));
  pqs::ChanFeed feed(market, clock, 0);
  int shared = 0;
  for (const char *code : {"sh600519", "sz000001", "sz300750", "sh601318"}) {
    const auto chan = feed.computeAt(*pqs::MarketUniverse::instance().find(code), clock.now());
    for (const auto &level : chan.levels)
      for (const auto &f : level.fractals) shared += f.reasonCode == QLatin1String("A2");
  }
  EXPECT_GT(shared, 0);
}

TEST(ChanFeed, BarTimesAreWrittenInTheServersForm) {
  const struct {
    QDateTime end;
    int period;
    const char *text;
  } cases[] = {
      {QDateTime(QDate(2024, 3, 15), QTime(0, 0), Qt::UTC), 86400, "2024-03-15"},
      {QDateTime(QDate(2024, 3, 15), QTime(10, 30), Qt::UTC), 1800, "2024-03-15 10:30:00"},
      {QDateTime(QDate(2026, 1, 5), QTime(9, 31), Qt::UTC), 60, "2026-01-05 09:31:00"},
      {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 45), Qt::UTC), 15, "2026-12-31 23:59:45"},
      {QDateTime(QDate(987, 6, 7), QTime(1, 2, 3), Qt::UTC), 300, "0987-06-07 01:02:03"},
  };
  for (const auto &c : cases) {
    pqs::MarketBar bar;
    bar.end = c.end;
    EXPECT_EQ(pqs::ChanFeed::barTimeText(bar, c.period), c.text) << c.text;
  }
}

// The budget keeps the codes asked for most recently and those followed;
// a dropped code has nothing left and is computed again when asked for.
TEST(ChanFeed, BeyondItsBudgetTheLeastRecentlyAskedCodeNobodyFollowsIsDropped) {
  pqs::SyntheticMarket market(20240601);
  pqs::MarketClock clock(0.000001, QDateTime(QDate(2026, 12, 11), QTime(14, 0), Qt::UTC));
  pqs::ChanFeed feed(market, clock, 0);
  feed.setCodeBudget(2);
  QString followed;
  feed.addFollowers([&](const QString &code) { return code == followed; });
  QStringList dropped;
  QObject::connect(&feed, &pqs::ChanFeed::dropped, [&](const QString &code) { dropped << code; });
  const auto &universe = pqs::MarketUniverse::instance();
  const auto compute = [&](const char *code) {
    const pqs::Instrument &i = *universe.find(code);
    feed.ready(i);
    return pqtest::spinUntil([&] { return feed.isReady(i); }, 30000);
  };
  followed = "sh600036";
  ASSERT_TRUE(compute("sh600036"));
  ASSERT_TRUE(compute("sz000001"));
  ASSERT_TRUE(compute("sh600519"));  // the followed code is the oldest
  EXPECT_EQ(dropped, QStringList{"sz000001"});
  EXPECT_FALSE(feed.latest(*universe.find("sz000001")));
  EXPECT_FALSE(feed.isLoading(*universe.find("sz000001")));

  followed.clear();
  feed.touch(*universe.find("sh600036"));  // asked again: now the newest
  ASSERT_TRUE(compute("sz000001"));
  EXPECT_EQ(dropped, (QStringList{"sz000001", "sh600519"}));
  EXPECT_TRUE(feed.latest(*universe.find("sh600036")));
  EXPECT_TRUE(feed.latest(*universe.find("sz000001")));
}

// The classic rules over everything the stand-in serves: every level of
// every instrument, after the close of the day the rule faults were found
// on and in a morning session with the last bars still forming.
TEST(ChanFeed, EveryInstrumentKeepsTheClassicRulesAtEveryLevel) {
  const struct {
    quint64 seed;
    QDateTime at;
  } markets[] = {
      {7, QDateTime(QDate(2026, 3, 13), QTime(15, 30), Qt::UTC)},
      {20240601, QDateTime(QDate(2026, 12, 14), QTime(10, 41, 7), Qt::UTC)},
  };
  for (const auto &m : markets) {
    const pqs::SyntheticMarket market(m.seed);
    const pqs::MarketClock clock(0.000001, m.at);
    const pqs::ChanFeed feed(market, clock, 0);
    std::size_t strokes = 0;
    for (const pqs::Instrument &i : pqs::MarketUniverse::instance().instruments()) {
      const pqs::InstrumentChan chan = feed.computeAt(i, m.at);
      for (const pqs::ChanLevelResult &level : chan.levels) {
        EXPECT_GT(level.bars.size(), 1000u)
            << qPrintable(i.code) << " " << qPrintable(level.period);
        strokes += level.fractals.empty() ? 0 : level.fractals.size() - 1;
        for (const std::string &fault : pqtest::chanViolations(level))
          ADD_FAILURE() << qPrintable(i.code) << " " << qPrintable(level.period) << " seed "
                        << m.seed << ": " << fault;
      }
    }
    EXPECT_GT(strokes, 41u * 4 * 50);
  }
}

}  // namespace
