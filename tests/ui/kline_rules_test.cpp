// The K-line screen's rules that need no server: bar buckets of a quote
// time, the exchange's "today", the stored view settings and the route.
#include "data/quotes/exchange_time.h"
#include "ui/app/route_location.h"
#include "ui/kline/kline_live_price.h"
#include "ui/kline/kline_page.h"
#include "ui/kline/kline_view_settings.h"
#include "support/zone_override.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>


namespace pq {
namespace {

// Runs the K-line screen's plain functions over small tables of inputs and expected results, with
// no widget created. Times come from one helper that fixes the date and the exchange's zone, so a
// row gives only hours, minutes and seconds; settings go in as JSON literals turned into objects.
// The settings and route tests are round trips: a value is written or encoded, read back, and
// compared. Rows are independent of each other, and a trace names the row that failed.
QDateTime at(int h, int m, int s = 0) {
  return QDateTime(QDate(2026, 12, 14), QTime(h, m, s), exchangeTimeZone());
}

TEST(StockBarBucketEnd, MapsAQuoteTimeToTheEndOfItsBar) {
  struct Case {
    QDateTime time;
    const char *period;
    std::optional<QTime> end;  // none: no bar
  };
  // A bar holds its start but not its end: 09:34:59 falls in the 5m bar ending 09:35, while 09:35
  // exactly opens the one ending 09:40. The close of a session is the exception: 11:30 stays in
  // the bar ending 11:30. Lunch, the time before 09:30 and anything past 15:00 give no bar, nor
  // does a period such as "15s". A daily bar ends at 00:00 of the same date.
  const Case cases[] = {
      {at(9, 30), "1m", QTime(9, 31)},       {at(9, 34, 59), "5m", QTime(9, 35)},
      {at(9, 35), "5m", QTime(9, 40)},       {at(11, 30), "5m", QTime(11, 30)},
      {at(12, 0), "1m", std::nullopt},       {at(15, 0, 1), "30m", std::nullopt},
      {at(14, 59), "30m", QTime(15, 0)},     {at(13, 0), "30m", QTime(13, 30)},
      {at(9, 29, 59), "1m", std::nullopt},   {at(10, 17), "1d", QTime(0, 0)},
      {at(10, 17), "15s", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time.toString(Qt::ISODate).toStdString() + " " + c.period);
    const auto end = stockBarBucketEnd(c.time, QString::fromLatin1(c.period));
    // Must stop the test on a mismatch: the lines below dereference both optionals after checking
    // only one of them.
    ASSERT_EQ(end.has_value(), c.end.has_value());
    if (!end) continue;
    EXPECT_EQ(end->time(), *c.end);
    EXPECT_EQ(end->date(), c.time.date());
  }
}

TEST(ExchangeToday, IsTheExchangesDateNotTheComputers) {
  // 09:40 on the 15th in Shanghai is still the evening of the 14th in New York.
  pqtest::ZoneOverride newYork("America/New_York");
  const QDateTime quote(QDate(2026, 12, 15), QTime(9, 40), exchangeTimeZone());
  // Five seconds after the quote, so both instants share the exchange's date while the local date
  // is a day behind.
  const QDateTime now = quote.addSecs(5);
  ASSERT_NE(now.toLocalTime().date(), quote.date()) << "the zone override took no effect";
  EXPECT_TRUE(isExchangeToday(quote, now));
  EXPECT_FALSE(isExchangeToday(quote.addDays(-1), now));
  // A bar time without a zone is read on the exchange's clock too.
  const auto bar = exchangeBarTime(QStringLiteral("2026-12-15T09:41:00"));
  ASSERT_TRUE(bar);
  // 09:40 opens a new 1m bar, so its end is 09:41, the same minute as the zoneless bar time above.
  EXPECT_TRUE(sameMinute(*bar, *stockBarBucketEnd(toExchangeTime(quote), QStringLiteral("1m"))));
}

// Throws on malformed text or when the top level is not an object, which fails the test that
// passed it. The object is returned by value because the parsed value is a temporary.
boost::json::object parse(const char *text) {
  return boost::json::parse(text).as_object();
}

TEST(KLineViewSettings, SavingOneMarketKeepsTheOthersPeriods) {
  const auto stored = parse(
      R"({"futuresPeriod":"5m","futuresPeriod2":"30m","period":"1m","showBi":false,"extra":1})");
  // The stock market reads the plain "period" keys, the futures market the ones starting with
  // "futures". Here "period2" is missing, so the futures value "30m" must not leak into the stock
  // settings.
  KLineViewSettings stock = KLineViewSettings::fromJson(stored, MarketKind::stock);
  EXPECT_EQ(stock.period, "1m");
  EXPECT_EQ(stock.period2, "5m");  // absent: the stock default
  EXPECT_FALSE(stock.showBi);
  stock.period = QStringLiteral("30m");
  // Merges over the stored object instead of writing a fresh one, which is what keeps the futures
  // keys and the unknown "extra" alive.
  const auto merged = stock.mergeInto(stored, MarketKind::stock);
  const KLineViewSettings futures = KLineViewSettings::fromJson(merged, MarketKind::futures);
  EXPECT_EQ(futures.period, "5m");
  EXPECT_EQ(futures.period2, "30m");
  EXPECT_EQ(KLineViewSettings::fromJson(merged, MarketKind::stock).period, "30m");
  EXPECT_TRUE(merged.contains("extra"));
  // The table's keys come first, in the table's order.
  EXPECT_EQ(merged.begin()->key(), "period");
}

TEST(KLineViewSettings, ADamagedSplitRatioCannotHideAChart) {
  const struct {
    const char *json;
    double ratio;
  } cases[] = {
      {R"({"splitRatio":0.05})", 0.2}, {R"({"splitRatio":1.7})", 0.8},
      {R"({"splitRatio":-3})", 0.2},   {R"({"splitRatio":"wide"})", 0.5},
      {R"({"splitRatio":0.35})", 0.35}, {R"({})", 0.5},
  };
  // Numbers are clamped to 0.2 to 0.8, so 0.05 becomes 0.2 and 1.7 becomes 0.8. A wrong type or a
  // missing key gives 0.5 instead.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_DOUBLE_EQ(KLineViewSettings::fromJson(parse(c.json), MarketKind::stock).splitRatio,
                     c.ratio);
  }
}

TEST(KLineRoute, OutsideCodesGoInEncodedAndOnlyKnownFormsAreTaken) {
  // A name or code carrying '&' or '=' must not add or change query values.
  const QString location =
      klineLocation(QStringLiteral("sh600519&name=x"), QStringLiteral("贵州 茅台&code=sz000001"));
  const KLineRouteArgs args = klineRouteArgs(parseRouteLocation(location));
  EXPECT_EQ(args.code, "sh600519&name=x");
  EXPECT_EQ(args.name, "贵州 茅台&code=sz000001");
  // Decoding returns the odd code unchanged; turning it down is a separate step that a caller has
  // to make.
  EXPECT_FALSE(KLinePage::isKnownCode(args.code));

  const struct {
    const char *code;
    bool known;
  } cases[] = {
      {"sh600519", true},        {"SZ000001", true},         {"600519", true},
      {"bj830799", true},        {"qh:SHFE:rb2705", true},   {"QH:dce:i2705", true},
      {"qh:SHFE", false},        {"qh:SHFE:rb2705:x", false}, {"sh60051", false},
      {"600519'; --", false},    {"", false},                {"qh:SH FE:rb", false},
  };
  // Accepted are six digits, alone or after a two-letter market prefix, and "qh:" with exactly two
  // further parts. The prefix may be in either case.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(KLinePage::isKnownCode(QString::fromUtf8(c.code)), c.known);
  }
}

}  // namespace
}  // namespace pq
