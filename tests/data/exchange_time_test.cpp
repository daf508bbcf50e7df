// Trading hours and quote times follow the exchange's clock (UTC+8) whatever
// zone the computer is set to.
#include "data/quotes/exchange_time.h"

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
