// The exchanges' trading days: the published holiday closures, the count of
// trading days the market numbers its bars by, and the night sessions that
// do not open before a holiday.
#include "server/market/exchange_calendar.h"
#include "server/market/trading_sessions.h"

#include <gtest/gtest.h>

namespace {

const pqs::ExchangeCalendar &calendar() {
  return pqs::ExchangeCalendar::instance();
}

TEST(ExchangeCalendar, HolidayClosuresAreNoTradingDays) {
  const struct {
    QDate day;
    bool trading;
  } cases[] = {
      {QDate(2024, 10, 1), false},  // National Day
      {QDate(2025, 1, 29), false},  // Spring Festival
      {QDate(2026, 2, 17), false},
      {QDate(2026, 2, 23), false},  // the Monday that ends the 2026
                                    // Spring Festival
      {QDate(2026, 2, 24), true},
      {QDate(2015, 9, 3), false},   // the 2015 Victory Day
                                    // commemoration
      {QDate(2020, 1, 31), false},  // the 2020 Spring Festival, extended
      {QDate(2020, 2, 3), true},
      {QDate(2024, 2, 9), false},  // the eve of the 2024 Spring
                                   // Festival
      {QDate(2018, 12, 31), false},
      {QDate(2024, 9, 30), true},
      {QDate(2024, 10, 8), true},
      {QDate(2026, 12, 11), true},
      {QDate(2026, 12, 12), false},  // a Saturday
      {QDate(2014, 12, 31), true},   // before the table: a weekday
      {QDate(2031, 10, 1), true},    // after it: every weekday trades
  };
  for (const auto &c : cases)
    EXPECT_EQ(calendar().isTradingDay(c.day), c.trading) << qPrintable(c.day.toString(Qt::ISODate));
}

TEST(ExchangeCalendar, EveryYearOfTheTableClosesForItsHolidays) {
  for (int year = pqs::ExchangeCalendar::firstYear(); year <= pqs::ExchangeCalendar::lastYear();
       ++year) {
    int closed = 0;
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
      if (d.dayOfWeek() <= 5 && !calendar().isTradingDay(d)) ++closed;
    // Seven holidays a year: from 13 to 20 closed weekdays.
    EXPECT_GE(closed, 13) << year;
    EXPECT_LE(closed, 20) << year;
    // New Year, Labour Day and National Day close whatever weekday they fall on.
    for (const QDate &holiday : {QDate(year, 1, 1), QDate(year, 5, 1), QDate(year, 10, 1)})
      EXPECT_FALSE(calendar().isTradingDay(holiday)) << qPrintable(holiday.toString(Qt::ISODate));
  }
  EXPECT_GE(pqs::ExchangeCalendar::lastYear(), 2027);
}

TEST(ExchangeCalendar, OrdinalsCountTradingDaysWithoutGaps) {
  EXPECT_EQ(calendar().tradingDay(0), pqs::ExchangeCalendar::origin());
  EXPECT_EQ(calendar().ordinalOnOrBefore(pqs::ExchangeCalendar::origin()), 0);
  // Before the origin: the last trading day of 2014, and the weekend before it.
  EXPECT_EQ(calendar().tradingDay(-1), QDate(2014, 12, 31));
  EXPECT_EQ(calendar().ordinalOnOrBefore(QDate(2015, 1, 1)), -1);
  EXPECT_EQ(calendar().ordinalOnOrBefore(QDate(2014, 12, 28)), -4);
  QDate previous = calendar().tradingDay(0);
  for (qint64 o = 1; o < 3300; ++o) {
    const QDate day = calendar().tradingDay(o);
    ASSERT_TRUE(calendar().isTradingDay(day));
    for (QDate d = previous.addDays(1); d < day; d = d.addDays(1))
      ASSERT_FALSE(calendar().isTradingDay(d)) << qPrintable(d.toString(Qt::ISODate));
    ASSERT_EQ(calendar().ordinalOnOrBefore(day), o);
    previous = day;
  }
  // A holiday counts as the trading day before it.
  EXPECT_EQ(calendar().tradingDay(calendar().ordinalOnOrBefore(QDate(2025, 1, 29))),
            QDate(2025, 1, 27));
}

TEST(ExchangeCalendar, NoNightSessionOpensOnTheEveningBeforeAHoliday) {
  const QList<pqs::TradingSession> table = pqs::sessions::commodityFutures(true);
  const struct {
    QDate day;      // the trading day
    QDate evening;  // where its night session trades; invalid for none
  } cases[] = {
      {QDate(2026, 6, 18), QDate(2026, 6, 17)},  // an ordinary Thursday
      {QDate(2026, 6, 22), QDate()},             // after the Dragon Boat Festival (Friday, 19 June)
      {QDate(2026, 6, 15), QDate(2026, 6, 12)},  // a Monday's is on the Friday before
      {QDate(2026, 10, 8), QDate()},             // after National Day
      {QDate(2026, 10, 9), QDate(2026, 10, 8)},
      {QDate(2026, 2, 24), QDate()},  // after the Spring Festival
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(qPrintable(c.day.toString(Qt::ISODate)));
    const qint64 o = calendar().ordinalOnOrBefore(c.day);
    ASSERT_EQ(calendar().tradingDay(o), c.day);
    EXPECT_EQ(calendar().hasNightSession(o), c.evening.isValid());
    const auto times = pqs::sessionTimes(table, o);
    ASSERT_EQ(times.size(), c.evening.isValid() ? 4u : 3u);
    if (c.evening.isValid()) {
      EXPECT_EQ(times.front().first, QDateTime(c.evening, QTime(21, 0), Qt::UTC));
      EXPECT_EQ(times.front().second, QDateTime(c.evening, QTime(23, 0), Qt::UTC));
    }
    EXPECT_EQ(times.back().second, QDateTime(c.day, QTime(15, 0), Qt::UTC));
  }
}

TEST(ExchangeCalendar, NightlessDaysAreCountedBeforeEachDay) {
  qint64 nightless = 0;
  for (qint64 o = 0; o < 3300; ++o) {
    ASSERT_EQ(calendar().nightlessDaysBefore(o), nightless) << o;
    if (!calendar().hasNightSession(o)) ++nightless;
  }
  // The first day of the table follows New Year: its evening before is a holiday.
  EXPECT_FALSE(calendar().hasNightSession(0));
}

}  // namespace
