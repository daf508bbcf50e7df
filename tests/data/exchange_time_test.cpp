// Trading hours, quote times, bar buckets and "today" follow the exchange's
// clock (UTC+8) whatever zone the computer is set to.
#include "data/quotes/exchange_time.h"
#include "support/zone_override.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

// Sets the process's zone as a machine set to `zone` has it, for the life
// of the object.
class MachineZone {
 public:
  explicit MachineZone(const char *zone) {
    if (const char *old = std::getenv("TZ")) _previous = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~MachineZone() {
    if (_previous)
      ::setenv("TZ", _previous->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> _previous;
};

QDateTime exchange(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(8 * 3600));
}

const char *const kMachineZones[] = {"Asia/Shanghai", "UTC", "America/New_York"};

TEST(ExchangeTime, TradingHoursAreReadOnTheExchangeClockInEveryMachineZone) {
  const struct {
    QDateTime at;  // exchange time
    bool trading;
  } cases[] = {
      {exchange(2026, 12, 14, 9, 14, 59), false},  // Monday
      {exchange(2026, 12, 14, 9, 15, 0), true},
      {exchange(2026, 12, 14, 11, 35, 0), true},
      {exchange(2026, 12, 14, 11, 35, 1), false},
      {exchange(2026, 12, 14, 12, 54, 59), false},
      {exchange(2026, 12, 14, 12, 55, 0), true},
      {exchange(2026, 12, 14, 15, 5, 0), true},
      {exchange(2026, 12, 14, 15, 5, 1), false},
      // Monday morning in China is still Sunday in New York.
      {exchange(2026, 12, 14, 9, 30, 0), true},
      // Saturday morning in China is still Friday in UTC and New York.
      {exchange(2026, 12, 19, 7, 0, 0), false},
      {exchange(2026, 12, 19, 10, 0, 0), false},  // Saturday
      {exchange(2026, 12, 20, 14, 0, 0), false},  // Sunday
  };
  for (const char *zone : kMachineZones) {
    const MachineZone machine(zone);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(zone) + " " + c.at.toString(Qt::ISODate).toStdString());
      // What the computer's clock reads at that instant, in its own zone.
      const QDateTime systemNow = QDateTime::fromMSecsSinceEpoch(c.at.toMSecsSinceEpoch());
      if (std::string_view(zone) != "Asia/Shanghai") {
        ASSERT_NE(systemNow.time(), c.at.time()) << "the machine zone did not take effect";
      }
      EXPECT_EQ(pq::inTradingHours(systemNow), c.trading);
      EXPECT_EQ(pq::inTradingHours(systemNow.toTimeZone(QTimeZone(zone))), c.trading);
    }
  }
}

TEST(ExchangeTime, AStartedClockRunsOnFromItsChinaTimeInEveryMachineZone) {
  for (const char *zone : kMachineZones) {
    MachineZone machine(zone);
    // A Monday morning session, whatever the real time is.
    pq::startExchangeClockAt(
        QDateTime::fromString(QStringLiteral("2026-12-14T10:30:00"), Qt::ISODate));
    const QDateTime now = pq::exchangeNow();
    const qint64 drift = exchange(2026, 12, 14, 10, 30, 0).msecsTo(now);
    EXPECT_GE(drift, 0) << zone;
    EXPECT_LT(drift, 5000) << zone;
    EXPECT_TRUE(pq::inTradingHours()) << zone;
    pq::startExchangeClockAt(QDateTime());
    EXPECT_LT(qAbs(QDateTime::currentDateTimeUtc().msecsTo(pq::exchangeNow())), 1000) << zone;
  }
}

TEST(ExchangeTime, QuoteTimesAreExchangeTimeInEveryMachineZone) {
  for (const char *zone : kMachineZones) {
    SCOPED_TRACE(zone);
    const MachineZone machine(zone);
    const auto t = pq::parseTencentQuoteTime(QStringLiteral("20261211150003"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->toMSecsSinceEpoch(), exchange(2026, 12, 11, 15, 0, 3).toMSecsSinceEpoch());
    EXPECT_EQ(t->toString(Qt::ISODate), "2026-12-11T15:00:03+08:00");
  }
}

TEST(ExchangeTime, QuoteTimesOfAnyOtherShapeAreNone) {
  for (const char *text : {"2026121115000", "202612111500031", "2026-12-11T15:00", "2026121115000x",
                           "20261311150003", "20261211250003", "", " 20261211150003"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(pq::parseTencentQuoteTime(QString::fromLatin1(text)));
  }
}

}  // namespace

namespace pq {
namespace {

QDateTime at(int h, int m, int s = 0) {
  return QDateTime(QDate(2026, 12, 14), QTime(h, m, s), exchangeTimeZone());
}

TEST(StockBarBucketEnd, MapsAQuoteTimeToTheEndOfItsBar) {
  struct Case {
    QDateTime time;
    const char *period;
    std::optional<QTime> end;  // none: no bar
  };
  const Case cases[] = {
      {at(9, 30), "1m", QTime(9, 31)},     {at(9, 34, 59), "5m", QTime(9, 35)},
      {at(9, 35), "5m", QTime(9, 40)},     {at(11, 30), "5m", QTime(11, 30)},
      {at(12, 0), "1m", std::nullopt},     {at(15, 0, 1), "30m", std::nullopt},
      {at(14, 59), "30m", QTime(15, 0)},   {at(13, 0), "30m", QTime(13, 30)},
      {at(9, 29, 59), "1m", std::nullopt}, {at(10, 17), "1d", QTime(0, 0)},
      {at(10, 17), "15s", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time.toString(Qt::ISODate).toStdString() + " " + c.period);
    const auto end = stockBarBucketEnd(c.time, QString::fromLatin1(c.period));
    ASSERT_EQ(end.has_value(), c.end.has_value());
    if (!end) continue;
    EXPECT_EQ(end->time(), *c.end);
    EXPECT_EQ(end->date(), c.time.date());
  }
}

TEST(QuoteIsOfBar, OnlyTheBarAQuoteFallsInTakesIt) {
  const struct {
    const char *bar, *period;
    QDateTime quote;
    bool taken;
  } cases[] = {
      {"2026-12-14T09:41:00", "1m", at(9, 40, 30), true},
      {"2026-12-14T09:40:00", "1m", at(9, 40, 30), false},  // the minute before
      {"2026-12-14T09:40:00", "5m", at(9, 37), true},
      {"2026-12-14T09:40:00", "5m", at(9, 40), false},      // opens the next bucket
      {"2026-12-14T01:41:00Z", "1m", at(9, 40, 30), true},  // the same instant in UTC
      {"2026-12-14", "1d", at(14, 30), true},
      {"2026-12-13", "1d", at(14, 30), false},
      {"2026-12-14T11:30:00", "1m", at(12, 10), false},  // the lunch break has no bar
      {"not a time", "1m", at(9, 40, 30), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.bar) + " " + c.period);
    EXPECT_EQ(quoteIsOfBar(QString::fromLatin1(c.bar), c.quote, QString::fromLatin1(c.period)),
              c.taken);
  }
}

TEST(ExchangeToday, IsTheExchangesDateNotTheComputers) {
  // 09:40 on the 15th in Shanghai is still the evening of the 14th in New York.
  pqtest::ZoneOverride newYork("America/New_York");
  const QDateTime quote(QDate(2026, 12, 15), QTime(9, 40), exchangeTimeZone());
  const QDateTime now = quote.addSecs(5);
  ASSERT_NE(now.toLocalTime().date(), quote.date()) << "the zone override took no effect";
  EXPECT_TRUE(isExchangeToday(quote, now));
  EXPECT_FALSE(isExchangeToday(quote.addDays(-1), now));
  // A bar time without a zone is read on the exchange's clock too.
  const auto bar = exchangeBarTime(QStringLiteral("2026-12-15T09:41:00"));
  ASSERT_TRUE(bar);
  EXPECT_TRUE(sameMinute(*bar, *stockBarBucketEnd(toExchangeTime(quote), QStringLiteral("1m"))));
}

TEST(ExchangeTimeText, ShowsEveryTimeOnTheExchangesClock) {
  pqtest::ZoneOverride newYork("America/New_York");
  const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
  const struct {
    QDateTime time;
    const char *shown;
  } cases[] = {
      {QDateTime(QDate(2026, 12, 14), QTime(14, 59), Qt::UTC), "2026-12-14 22:59"},
      {QDateTime(QDate(2026, 12, 14), QTime(22, 59), exchangeTimeZone()), "2026-12-14 22:59"},
      {QDateTime(QDate(2026, 12, 14), QTime(9, 59), QTimeZone("America/New_York")),
       "2026-12-14 22:59"},
      // Read from text without a zone: the server's time as it wrote it.
      {*exchangeBarTime(QStringLiteral("2026-12-14T22:59:00")), "2026-12-14 22:59"},
      {QDateTime::fromString(QStringLiteral("2026-12-14T22:59:00"), Qt::ISODate),
       "2026-12-14 22:59"},
      {QDateTime(), ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(exchangeTimeText(c.time, format), QString::fromUtf8(c.shown))
        << qPrintable(c.time.toString(Qt::ISODate));
}

}  // namespace
}  // namespace pq
