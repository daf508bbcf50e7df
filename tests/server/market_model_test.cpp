// The synthetic market against the exchanges it imitates: trading days,
// sessions, daily price limits and limit days, heavy tails, volatility that
// clusters, and volume that follows price.
#include "server/market/market_model.h"
#include "server/market/exchange_calendar.h"
#include "server/market/market_universe.h"
#include "server/market/price_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

using pqs::Instrument;
using pqs::MarketBar;
using Series = std::vector<MarketBar>;

const QDateTime kAfterTheClose(QDate(2026, 12, 11), QTime(15, 30), Qt::UTC);

const Instrument &instrument(const char *code) {
  return *pqs::MarketUniverse::instance().find(QString::fromLatin1(code));
}

// The stocks of the universe (its indexes have no price band).
std::vector<const Instrument *> stocks() {
  std::vector<const Instrument *> out;
  for (const Instrument &i : pqs::MarketUniverse::instance().instruments())
    if (!i.isFutures() && !i.isIndex()) out.push_back(&i);
  return out;
}

double correlation(const std::vector<double> &a, const std::vector<double> &b) {
  const double ma = std::accumulate(a.begin(), a.end(), 0.0) / double(a.size());
  const double mb = std::accumulate(b.begin(), b.end(), 0.0) / double(b.size());
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    ab += (a[k] - ma) * (b[k] - mb);
    aa += (a[k] - ma) * (a[k] - ma);
    bb += (b[k] - mb) * (b[k] - mb);
  }
  return ab / std::sqrt(aa * bb);
}

bool onTick(double price, double tick) {
  return std::abs(price / tick - std::round(price / tick)) < 1e-6;
}

// One model for the suite: the daily series of every instrument take a
// while to build and every case only reads them.
class MarketModel : public ::testing::Test {
 protected:
  static pqs::MarketModel &model() {
    static pqs::MarketModel m(7);
    return m;
  }
  static const Series &daily(const Instrument &i) {
    static std::map<QString, Series> cache;
    auto it = cache.find(i.code);
    if (it == cache.end())
      it = cache.emplace(i.code, model().series(i, 86400, kAfterTheClose, 2200)).first;
    return it->second;
  }
  // The previous close of each trading day of the daily series.
  static std::map<QDate, double> previousCloses(const Instrument &i) {
    std::map<QDate, double> out;
    const Series &d = daily(i);
    for (std::size_t k = 1; k < d.size(); ++k) out[d[k].end.date()] = d[k - 1].close;
    return out;
  }
};

// The Chan feed asks for its four levels at once, each day's path made once
// for all of them; the bars must be those each period gives on its own, also
// with the last day still forming and a model that has nothing cached.
TEST(MarketModelSeries, SeveralPeriodsAtOnceAreTheBarsOfEachPeriodOnItsOwn) {
  const struct {
    const char *code;
    std::vector<int> periods;
    QDateTime at;
  } cases[] = {
      {"sh600519", {60, 300, 1800, 86400}, QDateTime(QDate(2026, 12, 11), QTime(14, 0), Qt::UTC)},
      {"sz300750", {86400, 60}, kAfterTheClose},
      {"qh:shfe:rb2705",
       {15, 60, 300, 1800},
       QDateTime(QDate(2026, 12, 14), QTime(21, 7), Qt::UTC)},
  };
  for (const auto &c : cases) {
    const pqs::MarketModel together(7);
    const auto all = together.series(instrument(c.code), c.periods, c.at, 2200);
    ASSERT_EQ(all.size(), c.periods.size()) << c.code;
    for (std::size_t p = 0; p < c.periods.size(); ++p) {
      const pqs::MarketModel alone(7);
      const Series one = alone.series(instrument(c.code), c.periods[p], c.at, 2200);
      ASSERT_EQ(all[p].size(), one.size()) << c.code << " " << c.periods[p];
      EXPECT_GT(one.size(), 100u) << c.code << " " << c.periods[p];
      for (std::size_t k = 0; k < one.size(); ++k) {
        const MarketBar &a = all[p][k], &b = one[k];
        ASSERT_TRUE(a.index == b.index && a.end == b.end && a.open == b.open && a.high == b.high &&
                    a.low == b.low && a.close == b.close && a.volume == b.volume &&
                    a.isFinal == b.isFinal)
            << c.code << " " << c.periods[p] << " bar " << k;
      }
    }
  }
}

// A stock of the universe, else one of a trader's own files: a code with
// the tick of every A share.
Instrument stock(const char *code) {
  if (const Instrument *known = pqs::MarketUniverse::instance().find(QString::fromLatin1(code)))
    return *known;
  Instrument i;
  i.code = QString::fromLatin1(code);
  return i;
}

TEST(PriceLimits, FollowTheBoardAndRoundHalfUpToTheTick) {
  const struct {
    const char *code;
    double previousClose, up, down;
  } cases[] = {
      {"sh600519", 1680.00, 1848.00, 1512.00},
      {"sh600000", 10.05, 11.06, 9.05},  // 11.055 and 9.045 round up
      {"sz000001", 11.37, 12.51, 10.23},
      {"sz300750", 198.53, 238.24, 158.82},  // ChiNext: 20 %
      {"sz301269", 33.33, 40.00, 26.66},     // ChiNext: 20 %
      {"sh688981", 52.35, 62.82, 41.88},     // STAR: 20 %
      {"sh689009", 41.27, 49.52, 33.02},     // STAR: 20 %
      {"bj830799", 10.05, 13.07, 7.04},      // Beijing: 30 %, 13.065 and 7.035 round up
      {"bj430047", 8.88, 11.54, 6.22},       // Beijing: 30 %
      {"sz000725", 4.15, 4.57, 3.74},        // 4.565 and 3.735 round up
  };
  for (const auto &c : cases) {
    const auto limits = pqs::dailyPriceLimits(stock(c.code), c.previousClose);
    ASSERT_TRUE(limits) << c.code;
    EXPECT_DOUBLE_EQ(limits->up, c.up) << c.code;
    EXPECT_DOUBLE_EQ(limits->down, c.down) << c.code;
  }
  EXPECT_FALSE(pqs::dailyPriceLimits(instrument("qh:shfe:rb2705"), 3520));
  // Indexes have no band: 上证指数, 创业板指 (whose digits are no ChiNext
  // stock's) and 北证50.
  for (const char *index : {"sh000001", "sz399006", "bj899050"}) {
    EXPECT_TRUE(stock(index).isIndex()) << index;
    EXPECT_FALSE(pqs::dailyPriceLimits(stock(index), 1000)) << index;
  }
  EXPECT_FALSE(stock("bj830799").isIndex());
}

TEST_F(MarketModel, DailyBarsComeOnEveryTradingDayAndNoOther) {
  const pqs::ExchangeCalendar &calendar = pqs::ExchangeCalendar::instance();
  for (const char *code : {"sh600519", "sz300750", "qh:shfe:rb2705", "qh:cffex:if2703"}) {
    SCOPED_TRACE(code);
    const Series &bars = daily(instrument(code));
    ASSERT_EQ(bars.size(), 2200u);
    for (std::size_t k = 0; k < bars.size(); ++k) {
      const QDate day = bars[k].end.date();
      ASSERT_TRUE(calendar.isTradingDay(day)) << qPrintable(day.toString(Qt::ISODate));
      if (k == 0) continue;
      EXPECT_EQ(bars[k].index, bars[k - 1].index + 1);
      for (QDate d = bars[k - 1].end.date().addDays(1); d < day; d = d.addDays(1))
        ASSERT_FALSE(calendar.isTradingDay(d)) << "missing " << qPrintable(d.toString(Qt::ISODate));
    }
    EXPECT_EQ(bars.back().end.date(), kAfterTheClose.date());
  }
}

TEST_F(MarketModel, EveryStockBarKeepsToItsTickAndTheDaysLimits) {
  for (const Instrument *i : stocks()) {
    SCOPED_TRACE(qPrintable(i->code));
    const std::map<QDate, double> previous = previousCloses(*i);
    for (const int period : {60, 300, 1800, 86400}) {
      const Series bars =
          period == 86400 ? daily(*i) : model().series(*i, period, kAfterTheClose, 2200);
      for (std::size_t k = 1; k < bars.size(); ++k) {
        const MarketBar &b = bars[k];
        const auto prev = previous.find(b.end.date());
        ASSERT_NE(prev, previous.end());
        const auto limits = pqs::dailyPriceLimits(*i, prev->second);
        ASSERT_TRUE(b.high <= limits->up + 1e-9 && b.low >= limits->down - 1e-9)
            << period << " " << qPrintable(b.end.toString(Qt::ISODate)) << " " << b.low << ".."
            << b.high << " outside " << limits->down << ".." << limits->up;
        for (const double p : {b.open, b.high, b.low, b.close})
          ASSERT_TRUE(onTick(p, i->priceTick)) << p;
        ASSERT_TRUE(b.low <= std::min(b.open, b.close) && b.high >= std::max(b.open, b.close));
      }
    }
  }
}

TEST_F(MarketModel, LimitDaysComeAtARealisticRateAndSometimesInRuns) {
  int days = 0, up = 0, down = 0, onePrice = 0, longestRun = 0;
  for (const Instrument *i : stocks()) {
    const Series &bars = daily(*i);
    int run = 0;
    for (std::size_t k = 1; k < bars.size(); ++k) {
      const auto limits = pqs::dailyPriceLimits(*i, bars[k - 1].close);
      const MarketBar &b = bars[k];
      ++days;
      const bool atUp = b.close == limits->up, atDown = b.close == limits->down;
      up += atUp;
      down += atDown;
      onePrice += (atUp || atDown) && b.high == b.low;
      run = atUp ? run + 1 : 0;
      longestRun = std::max(longestRun, run);
    }
  }
  // A-shares close at the limit on the order of one day in a hundred, up
  // more often than down; some limit days never trade off the limit.
  EXPECT_GT(up, days * 0.003);
  EXPECT_LT(up, days * 0.02);
  EXPECT_GT(down, days * 0.001);
  EXPECT_LT(down, up);
  EXPECT_GT(onePrice, 0);
  EXPECT_LT(onePrice, up + down);
  EXPECT_GE(longestRun, 3);
}

TEST_F(MarketModel, LimitDaysShowInTheIntradayBars) {
  // The latest one-price limit day and the latest limit-up day that traded
  // before it sealed, of any stock.
  struct Found {
    const Instrument *instrument = nullptr;
    QDate day;
    double limit = 0;
  } onePrice, sealed;
  for (const Instrument *i : stocks()) {
    const Series &bars = daily(*i);
    for (std::size_t k = 1; k < bars.size(); ++k) {
      const auto limits = pqs::dailyPriceLimits(*i, bars[k - 1].close);
      const MarketBar &b = bars[k];
      const QDate day = b.end.date();
      if (b.close != limits->up) continue;
      Found &slot = b.high == b.low ? onePrice : sealed;
      if (!slot.instrument || day > slot.day) slot = {i, day, limits->up};
    }
  }
  ASSERT_TRUE(onePrice.instrument && sealed.instrument);
  {
    SCOPED_TRACE(qPrintable(onePrice.instrument->code + onePrice.day.toString(Qt::ISODate)));
    const Series minutes = model().series(*onePrice.instrument, 60,
                                          QDateTime(onePrice.day, QTime(15, 30), Qt::UTC), 240);
    ASSERT_EQ(minutes.size(), 240u);
    for (const MarketBar &m : minutes) {
      EXPECT_EQ(m.end.date(), onePrice.day);
      EXPECT_TRUE(m.open == onePrice.limit && m.high == onePrice.limit && m.low == onePrice.limit &&
                  m.close == onePrice.limit);
    }
  }
  {
    SCOPED_TRACE(qPrintable(sealed.instrument->code + sealed.day.toString(Qt::ISODate)));
    const Series minutes =
        model().series(*sealed.instrument, 60, QDateTime(sealed.day, QTime(15, 30), Qt::UTC), 240);
    ASSERT_EQ(minutes.size(), 240u);
    EXPECT_EQ(minutes.back().close, sealed.limit);
    double highest = 0;
    for (const MarketBar &m : minutes) highest = std::max(highest, m.high);
    EXPECT_EQ(highest, sealed.limit);
    double lowest = sealed.limit;
    for (const MarketBar &m : minutes) lowest = std::min(lowest, m.low);
    EXPECT_LT(lowest, sealed.limit);
  }
}

TEST_F(MarketModel, DailyReturnsHaveHeavyTailsAndVolatilityThatClusters) {
  double kurtosis = 0, clustering = 0, volumeFollows = 0;
  const auto &all = pqs::MarketUniverse::instance().instruments();
  for (const Instrument &i : all) {
    const Series &bars = daily(i);
    std::vector<double> r, size, volume;
    for (std::size_t k = 1; k < bars.size(); ++k) {
      r.push_back(std::log(bars[k].close / bars[k - 1].close));
      size.push_back(std::abs(r.back()));
      volume.push_back(std::log(1 + bars[k].volume));
    }
    const double mean = std::accumulate(r.begin(), r.end(), 0.0) / double(r.size());
    double m2 = 0, m4 = 0;
    for (const double x : r) {
      m2 += (x - mean) * (x - mean);
      m4 += std::pow(x - mean, 4);
    }
    m2 /= double(r.size());
    m4 /= double(r.size());
    kurtosis += m4 / (m2 * m2);
    clustering += correlation(std::vector<double>(size.begin(), size.end() - 1),
                              std::vector<double>(size.begin() + 1, size.end()));
    volumeFollows += correlation(size, volume);
  }
  const double n = double(all.size());
  EXPECT_GT(kurtosis / n, 4.5);    // a normal walk gives 3
  EXPECT_GT(clustering / n, 0.1);  // a big move is followed by big moves
  EXPECT_GT(volumeFollows / n, 0.3);
}

TEST_F(MarketModel, IntradayVolumeFollowsTheMovesAndTheUOfTheDay) {
  for (const char *code : {"sh600519", "sh601398", "qh:shfe:rb2705"}) {
    SCOPED_TRACE(code);
    const Instrument &i = instrument(code);
    const Series bars = model().series(i, 60, kAfterTheClose, 2200);
    std::vector<double> size, volume;
    double edges = 0, middle = 0;
    int edgeCount = 0, middleCount = 0;
    for (std::size_t k = 1; k < bars.size(); ++k) {
      size.push_back(std::abs(bars[k].close - bars[k - 1].close) / bars[k - 1].close);
      volume.push_back(bars[k].volume);
      if (i.isFutures()) continue;
      const QTime t = bars[k].end.time();
      if (t <= QTime(10, 0) || t > QTime(14, 30)) {
        edges += bars[k].volume;
        ++edgeCount;
      } else if (t > QTime(10, 30) && t <= QTime(14, 0)) {
        middle += bars[k].volume;
        ++middleCount;
      }
    }
    EXPECT_GT(correlation(size, volume), 0.2);
    if (!i.isFutures()) {
      EXPECT_GT(edges / edgeCount, 1.3 * middle / middleCount);
    }
  }
}

TEST_F(MarketModel, IndexFuturesTradeTheStockHoursWithoutANightSession) {
  const Series bars = model().series(instrument("qh:cffex:if2703"), 60, kAfterTheClose, 2200);
  std::map<QDate, int> perDay;
  for (const MarketBar &b : bars) {
    const QTime t = b.end.time();
    EXPECT_TRUE((t > QTime(9, 30) && t <= QTime(11, 30)) || (t > QTime(13, 0) && t <= QTime(15, 0)))
        << qPrintable(b.end.toString(Qt::ISODate));
    ++perDay[b.end.date()];
  }
  perDay.erase(perDay.begin());  // the first day is cut by the bar count
  for (const auto &[day, count] : perDay) EXPECT_EQ(count, 240) << qPrintable(day.toString());
}

TEST_F(MarketModel, NoNightBarsOnTheEveningBeforeAHoliday) {
  // Friday 19 June 2026 is the Dragon Boat Festival: no night session on
  // Thursday evening, the ordinary one on Wednesday evening.
  const Series bars = model().series(instrument("qh:shfe:rb2705"), 60,
                                     QDateTime(QDate(2026, 6, 23), QTime(15, 30), Qt::UTC), 2200);
  int wednesdayNight = 0, thursdayNight = 0;
  for (std::size_t k = 0; k < bars.size(); ++k) {
    const MarketBar &b = bars[k];
    if (b.end.time() > QTime(21, 0)) {
      wednesdayNight += b.end.date() == QDate(2026, 6, 17);
      thursdayNight += b.end.date() == QDate(2026, 6, 18);
    }
    EXPECT_NE(b.end.date(), QDate(2026, 6, 19));
    if (k > 0) {
      EXPECT_EQ(b.index, bars[k - 1].index + 1);
    }
  }
  EXPECT_EQ(wednesdayNight, 120);
  EXPECT_EQ(thursdayNight, 0);
}

}  // namespace
