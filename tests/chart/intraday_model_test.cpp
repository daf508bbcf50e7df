// The 分时 day built from 1-minute bars: sessions and the slot of a minute,
// the trading day a bar belongs to (a night before its day), the average
// price and the choice of the previous close.
#include "chart/intraday_model.h"

#include "intraday_fixtures.h"
#include "support/zone_override.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace intradaytest;
using pq::IntradayInput;
using pq::IntradaySessions;
using pq::MarketKind;
using pq::PreviousCloseSource;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int tm(int h, int m) {
  return pq::tradingMinute(h * 60 + m);
}

// A contract's bar, written with the exchange's offset so the test reads
// the same in every zone.
pq::ChanBar futuresBar(QDate day, QTime end, double close, double volume = 10) {
  pq::ChanBar b = minuteBar(day, end, close, volume);
  b.ohlcv.time = b.ohlcv.time.toQString() + QStringLiteral("+08:00");
  return b;
}

void appendFutures(std::vector<pq::ChanBar> &out, QDate day, QTime first, QTime last,
                   double close) {
  for (int k = 0, n = first.secsTo(last) / 60 + 1; k < n; ++k)
    out.push_back(futuresBar(day, first.addSecs(60 * k), close));
}

// A commodity contract's trading day: the night of `night` (none when
// invalid), then the day sessions of `day`, all at `close`.
void appendCommodityDay(std::vector<pq::ChanBar> &out, QDate night, QDate day, double close) {
  if (night.isValid()) appendFutures(out, night, QTime(21, 1), QTime(23, 0), close);
  appendFutures(out, day, QTime(9, 1), QTime(10, 15), close);
  appendFutures(out, day, QTime(10, 31), QTime(11, 30), close);
  appendFutures(out, day, QTime(13, 31), QTime(15, 0), close);
}

TEST(IntradaySessions, AMinuteBarFallsInTheSlotOfTheMinuteItEnds) {
  const IntradaySessions commodity = pq::futuresFallbackSessions(QStringLiteral("SHFE"), true);
  struct Case {
    const char *what;
    const IntradaySessions *sessions;
    int minute;
    std::optional<int> slot;
  } cases[] = {
      {"a stock's first minute", &pq::stockSessions(), tm(9, 31), 0},
      {"the opening auction joins the first minute", &pq::stockSessions(), tm(9, 30), 0},
      {"before the open", &pq::stockSessions(), tm(9, 29), std::nullopt},
      {"the morning's last minute", &pq::stockSessions(), tm(11, 30), 119},
      {"lunch", &pq::stockSessions(), tm(12, 0), std::nullopt},
      {"the afternoon's first minute follows the morning's last", &pq::stockSessions(), tm(13, 1),
       120},
      {"the close", &pq::stockSessions(), tm(15, 0), 239},
      {"after the close", &pq::stockSessions(), tm(15, 1), std::nullopt},
      {"a contract's night comes first", &commodity, tm(21, 1), 0},
      {"the night's last minute", &commodity, tm(23, 0), 119},
      {"the morning after the night", &commodity, tm(9, 1), 120},
      {"the break at 10:15", &commodity, tm(10, 20), std::nullopt},
      {"after the break", &commodity, tm(10, 31), 195},
      {"the contract's close", &commodity, tm(15, 0), 344},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pq::slotOfMinute(*c.sessions, c.minute), c.slot);
    if (c.slot && c.minute != tm(9, 30)) {
      EXPECT_EQ(pq::endMinuteOfSlot(*c.sessions, *c.slot), c.minute);
    }
  }
  EXPECT_EQ(pq::sessionMinutes(pq::stockSessions()), 240);
  EXPECT_EQ(pq::sessionMinutes(commodity), 345);
  EXPECT_EQ(pq::futuresFallbackSessions(QStringLiteral("CFFEX"), true), pq::stockSessions());
}

// Trading minutes of bars ending `first`, `first` + step, ... up to `last`.
std::vector<int> minutesEvery(QTime first, QTime last, int step) {
  std::vector<int> out;
  for (int k = 0; k <= first.secsTo(last) / 60; k += step)
    out.push_back(pq::tradingMinute((first.hour() * 60 + first.minute() + k) % (24 * 60)));
  return out;
}

std::vector<int> join(std::vector<int> a, const std::vector<int> &b, const std::vector<int> &c) {
  a.insert(a.end(), b.begin(), b.end());
  a.insert(a.end(), c.begin(), c.end());
  return a;
}

TEST(IntradaySessions, ADaysBarsGiveItsSessionsInWholeQuarterHoursNightFirst) {
  struct Case {
    const char *what;
    std::vector<int> minutes;
    IntradaySessions sessions;
  } cases[] = {
      {"minutes more than ten apart begin sessions of their own",
       tradingMinutes({QTime(9, 31), QTime(9, 32), QTime(11, 30), QTime(13, 1), QTime(15, 0)}),
       {session(QTime(9, 30), QTime(9, 45)), session(QTime(11, 15), QTime(11, 30)),
        session(QTime(13, 0), QTime(13, 15)), session(QTime(14, 45), QTime(15, 0))}},
      {"a quiet contract's late first and early last minutes, trading every 8",
       minutesEvery(QTime(21, 4), QTime(22, 52), 8),
       {session(QTime(21, 0), QTime(23, 0))}},
      {"a night past midnight, then the morning",
       join(minutesEvery(QTime(21, 1), QTime(23, 59), 1),
            minutesEvery(QTime(0, 0), QTime(2, 30), 1),
            minutesEvery(QTime(9, 1), QTime(10, 15), 1)),
       {session(QTime(21, 0), QTime(2, 30)), session(QTime(9, 0), QTime(10, 15))}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pq::deriveSessions(c.minutes), c.sessions);
  }
  EXPECT_EQ(
      pq::mergeSessions(
          {session(QTime(9, 0), QTime(10, 15))},
          {session(QTime(10, 0), QTime(10, 30)), session(QTime(21, 0), QTime(23, 0))}),
      (IntradaySessions{session(QTime(21, 0), QTime(23, 0)), session(QTime(9, 0), QTime(10, 30))}));
}

TEST(IntradayTime, ABarsTimeReadsOnTheExchangesClock) {
  struct Case {
    const char *text;
    std::optional<pq::ExchangeMinute> at;
  } cases[] = {
      {"2026-12-15T09:31:00", pq::ExchangeMinute{20261215, 9 * 60 + 31}},
      {"2026-12-15 09:31:00", pq::ExchangeMinute{20261215, 9 * 60 + 31}},
      {"2026-12-15T09:31", pq::ExchangeMinute{20261215, 9 * 60 + 31}},
      {"2026-12-15T21:01:00.000", pq::ExchangeMinute{20261215, 21 * 60 + 1}},
      {"2026-12-15T09:31:00+08:00", pq::ExchangeMinute{20261215, 9 * 60 + 31}},
      {"2026-12-14T17:31:00Z", pq::ExchangeMinute{20261215, 1 * 60 + 31}},
      {"2026-12-15T03:01:00.000+02:00", pq::ExchangeMinute{20261215, 9 * 60 + 1}},
      {"2026-12-15", std::nullopt},
      {"2026-12-15T25:00:00", std::nullopt},
      {"yesterday at ten", std::nullopt},
  };
  // Whatever zone the computer is in: a text without a zone is the exchange's.
  pqtest::ZoneOverride newYork("America/New_York");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pq::exchangeMinuteOf(c.text), c.at);
  }
}

TEST(IntradayPreviousClose, TheDayBeforesLastCloseWinsForAStockTheSettlementForAContract) {
  const auto stock = [](std::optional<double> quote, int quoteDay) {
    IntradayInput in;
    in.quotePreviousClose = quote;
    in.quoteDayKey = quoteDay;
    return in;
  };
  const auto contract = [](std::optional<double> settlement) {
    IntradayInput in;
    in.market = MarketKind::futures;
    in.settlement = settlement;
    return in;
  };
  constexpr int kDay = 20261215;
  struct Case {
    const char *what;
    IntradayInput input;
    std::optional<double> previousDay;
    int shownDay;
    pq::PreviousClose expected;
  } cases[] = {
      {"stock: the bars before the quote",
       stock(11, kDay),
       10,
       kDay,
       {10, PreviousCloseSource::previousDayBars}},
      {"stock: the quote of the day shown",
       stock(11, kDay),
       std::nullopt,
       kDay,
       {11, PreviousCloseSource::quote}},
      {"stock: a quote of another day says nothing of this one",
       stock(11, kDay + 1),
       std::nullopt,
       kDay,
       {}},
      {"stock: a quote that is no price", stock(kNaN, kDay), std::nullopt, kDay, {}},
      {"stock: bars that are no price leave the quote",
       stock(11, kDay),
       0,
       kDay,
       {11, PreviousCloseSource::quote}},
      {"contract: the settlement before the bars",
       contract(3500),
       3400,
       kDay,
       {3500, PreviousCloseSource::settlement}},
      {"contract: the bars without a settlement",
       contract(std::nullopt),
       3400,
       0,
       {3400, PreviousCloseSource::previousDayBars}},
      {"contract: a settlement of 0 is none",
       contract(0),
       3400,
       kDay,
       {3400, PreviousCloseSource::previousDayBars}},
      {"a stock has no settlement",
       [] {
         IntradayInput in;
         in.settlement = 99;
         return in;
       }(),
       std::nullopt,
       kDay,
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pq::choosePreviousClose(c.input, c.previousDay, c.shownDay), c.expected);
  }
}

TEST(IntradayDay, AStocksLastDayFillsItsMinutesAndAveragesVolumeTimesClose) {
  std::vector<pq::ChanBar> bars;
  const QDate before(2026, 12, 14), day(2026, 12, 15);
  appendStockDay(bars, before, 90, 0.25);            // its last close: 90 + 239 x 0.25
  bars.push_back(minuteBar(day, QTime(9, 25), 50));  // the call auction: outside the day
  bars.push_back(minuteBar(day, QTime(9, 31), 10, 100));
  bars.push_back(minuteBar(day, QTime(9, 32), 12, 300));
  // 9:33 traded nothing; 9:34 traded.
  bars.push_back(minuteBar(day, QTime(9, 34), 11, 100));
  bars.push_back(minuteBar(day, QTime(13, 1), 13, 0));
  pq::ChanBar hostile = minuteBar(day, QTime(13, 2), kNaN, 100);
  bars.push_back(hostile);

  IntradayInput input;
  input.quotePreviousClose = 77;
  input.quoteDayKey = 20261215;
  const pq::IntradayDay d = pq::buildIntradayDay(bars, input);
  EXPECT_EQ(d.slotCount(), 240);
  EXPECT_EQ(d.dayKey, 20261215);
  EXPECT_EQ(d.firstSlot, 0);
  EXPECT_EQ(d.lastSlot, 120) << "the first afternoon minute comes right after 11:30";
  EXPECT_DOUBLE_EQ(d.open, 10);
  EXPECT_DOUBLE_EQ(d.high, 13.05);
  EXPECT_DOUBLE_EQ(d.low, 9.95);
  const struct {
    int slot;
    double price, average, volume;
  } minutes[] = {
      {0, 10, 10, 100},
      {1, 12, (10 * 100 + 12 * 300) / 400.0, 300},
      {2, 12, (10 * 100 + 12 * 300) / 400.0, 0},  // the minute without a trade keeps both
      {3, 11, (10 * 100 + 12 * 300 + 11 * 100) / 500.0, 100},
      {119, 11, (10 * 100 + 12 * 300 + 11 * 100) / 500.0, 0},
      {120, 13, (10 * 100 + 12 * 300 + 11 * 100) / 500.0, 0},
  };
  for (const auto &m : minutes) {
    SCOPED_TRACE(m.slot);
    EXPECT_DOUBLE_EQ(d.price[std::size_t(m.slot)], m.price);
    EXPECT_DOUBLE_EQ(d.average[std::size_t(m.slot)], m.average);
    EXPECT_DOUBLE_EQ(d.volume[std::size_t(m.slot)], m.volume);
  }
  EXPECT_TRUE(std::isnan(d.price[121])) << "the minutes to come are empty";
  EXPECT_EQ(d.previousClose, (pq::PreviousClose{149.75, PreviousCloseSource::previousDayBars}));
  EXPECT_EQ(d.slotTime(120), QStringLiteral("13:01"));

  // A live price moves the last minute, the day's range and the average.
  const pq::IntradayDay live = d.withLastPrice(14);
  EXPECT_DOUBLE_EQ(live.price[120], 14);
  EXPECT_DOUBLE_EQ(live.high, 14);
  EXPECT_DOUBLE_EQ(live.average[120], d.average[120]) << "a minute without volume";
  const pq::IntradayDay busy = d.withLastPrice(10).withLastPrice(11);
  EXPECT_DOUBLE_EQ(busy.price[120], 11);
}

TEST(IntradayDay, AStockWithoutTheDayBeforeTakesTheQuotesPreviousClose) {
  std::vector<pq::ChanBar> bars;
  appendMinutes(bars, QDate(2026, 12, 15), QTime(9, 31), QTime(9, 40),
                [](int k) { return 10 + k * 0.1; });
  IntradayInput input;
  input.quotePreviousClose = 9.8;
  input.quoteDayKey = 20261215;
  const pq::IntradayDay d = pq::buildIntradayDay(bars, input);
  EXPECT_EQ(d.previousClose, (pq::PreviousClose{9.8, PreviousCloseSource::quote}));
  EXPECT_TRUE(d.hasPercent());
  input.quoteDayKey = 20261216;  // the quote is of the next day already
  const pq::IntradayDay other = pq::buildIntradayDay(bars, input);
  EXPECT_EQ(other.previousClose.source, PreviousCloseSource::none);
  EXPECT_DOUBLE_EQ(other.centre(), 10) << "the day's first price stands in";
  EXPECT_FALSE(other.hasPercent());
}

TEST(IntradayDay, AContractsNightComesBeforeItsDaySessionsAcrossAWeekend) {
  struct Case {
    const char *what;
    std::function<void(std::vector<pq::ChanBar> &)> shownDay;
    int dayKey;
    int lastSlot;
    const char *lastTime;
  } cases[] = {
      {"the night session running: its day has not begun",
       [](auto &bars) {
         appendFutures(bars, QDate(2026, 12, 18), QTime(21, 1), QTime(21, 30), 3600);
       },
       0, 29, "21:30"},
      {"Friday's night and Monday's morning are one trading day",
       [](auto &bars) {
         appendFutures(bars, QDate(2026, 12, 18), QTime(21, 1), QTime(23, 0), 3600);
         appendFutures(bars, QDate(2026, 12, 21), QTime(9, 1), QTime(9, 10), 3610);
       },
       20261221, 129, "09:10"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<pq::ChanBar> bars;
    // Wednesday and Thursday (with their nights), then Friday's day.
    appendCommodityDay(bars, QDate(2026, 12, 15), QDate(2026, 12, 16), 3000);
    appendCommodityDay(bars, QDate(2026, 12, 16), QDate(2026, 12, 17), 3100);
    appendCommodityDay(bars, QDate(2026, 12, 17), QDate(2026, 12, 18), 3200);
    c.shownDay(bars);
    IntradayInput input;
    input.market = MarketKind::futures;
    input.exchange = QStringLiteral("SHFE");
    const pq::IntradayDay d = pq::buildIntradayDay(bars, input);
    EXPECT_EQ(d.sessions, pq::futuresFallbackSessions(QStringLiteral("SHFE"), true));
    EXPECT_EQ(d.dayKey, c.dayKey);
    EXPECT_EQ(d.firstSlot, 0) << "21:01 is the first minute";
    EXPECT_EQ(d.lastSlot, c.lastSlot);
    EXPECT_EQ(d.slotTime(d.lastSlot), QString::fromLatin1(c.lastTime));
    EXPECT_EQ(d.previousClose, (pq::PreviousClose{3200, PreviousCloseSource::previousDayBars}));
    input.settlement = 3190;
    EXPECT_EQ(pq::buildIntradayDay(bars, input).previousClose,
              (pq::PreviousClose{3190, PreviousCloseSource::settlement}));
  }
}

TEST(IntradayDay, AContractsSessionsComeFromItsLastWholeDayElseTheTable) {
  struct Case {
    const char *what;
    std::function<void(std::vector<pq::ChanBar> &)> fill;
    IntradaySessions sessions;
  } cases[] = {
      {"a whole day trading to 02:30 at night",
       [](auto &bars) {
         appendCommodityDay(bars, {}, QDate(2026, 12, 15), 500);
         appendFutures(bars, QDate(2026, 12, 15), QTime(21, 1), QTime(23, 59), 510);
         appendFutures(bars, QDate(2026, 12, 16), QTime(0, 0), QTime(2, 30), 510);
         appendCommodityDay(bars, {}, QDate(2026, 12, 16), 510);
         appendFutures(bars, QDate(2026, 12, 17), QTime(9, 1), QTime(9, 5), 520);
       },
       {session(QTime(21, 0), QTime(2, 30)), session(QTime(9, 0), QTime(10, 15)),
        session(QTime(10, 30), QTime(11, 30)), session(QTime(13, 30), QTime(15, 0))}},
      {"no whole day: the table, without a night the day has not traded",
       [](auto &bars) { appendFutures(bars, QDate(2026, 12, 17), QTime(9, 1), QTime(9, 5), 520); },
       pq::futuresFallbackSessions(QStringLiteral("SHFE"), false)},
      {"the day before opened no night (a holiday's eve) but this day does",
       [](auto &bars) {
         appendCommodityDay(bars, QDate(2026, 12, 14), QDate(2026, 12, 15), 500);
         appendCommodityDay(bars, {}, QDate(2026, 12, 16), 500);
         appendFutures(bars, QDate(2026, 12, 16), QTime(21, 1), QTime(21, 3), 505);
       },
       pq::futuresFallbackSessions(QStringLiteral("SHFE"), true)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<pq::ChanBar> bars;
    c.fill(bars);
    IntradayInput input;
    input.market = MarketKind::futures;
    input.exchange = QStringLiteral("SHFE");
    EXPECT_EQ(pq::buildIntradayDay(bars, input).sessions, c.sessions);
  }
}

TEST(IntradayDay, NoBarsOrBarsWithoutATimeOfDayGiveAnEmptyDay) {
  std::vector<pq::ChanBar> daily(3);
  daily[0].ohlcv.time = QStringLiteral("2026-12-14");
  daily[0].ohlcv.close = 10;
  const std::vector<pq::ChanBar> none;
  for (const auto *bars : std::initializer_list<const std::vector<pq::ChanBar> *>{&daily, &none}) {
    const pq::IntradayDay d = pq::buildIntradayDay(*bars, {});
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.slotCount(), 240);
    EXPECT_FALSE(d.slotNearest(0));
  }
}

TEST(IntradayPercent, AChangeThatRoundsToNothingReadsWithoutASign) {
  const struct {
    double price, centre;
    const char *text;
  } cases[] = {
      {101.0, 100.0, "+1.00%"},  {99.0, 100.0, "-1.00%"},     {100.0, 100.0, "0.00%"},
      {100.004, 100.0, "0.00%"}, {99.996, 100.0, "0.00%"},    {100.006, 100.0, "+0.01%"},
      {99.99, 100.0, "-0.01%"},  {3344.51, 3344.52, "0.00%"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(pq::percentChangeText(c.price, c.centre), QString::fromUtf8(c.text))
        << c.price << " over " << c.centre;
}

}  // namespace
