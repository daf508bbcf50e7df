// The K-line screen's rules that need no server: the stored view settings
// and the route.
#include "ui/app/route_location.h"
#include "ui/kline/kline_page.h"
#include "ui/kline/kline_view_settings.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace pq {
namespace {

boost::json::object parse(const char *text) {
  return boost::json::parse(text).as_object();
}

TEST(KLineViewSettings, SavingOneMarketKeepsTheOthersPeriods) {
  const auto stored = parse(
      R"({"futuresPeriod":"5m","futuresPeriod2":"30m","period":"1m","showBi":false,"extra":1})");
  KLineViewSettings stock = KLineViewSettings::fromJson(stored, MarketKind::stock);
  EXPECT_EQ(stock.period, "1m");
  EXPECT_EQ(stock.period2, "5m");  // absent: the stock default
  EXPECT_FALSE(stock.showBi);
  stock.period = QStringLiteral("30m");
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
      {R"({"splitRatio":0.05})", 0.2},  {R"({"splitRatio":1.7})", 0.8},
      {R"({"splitRatio":-3})", 0.2},    {R"({"splitRatio":"wide"})", 0.5},
      {R"({"splitRatio":0.35})", 0.35}, {R"({})", 0.5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_DOUBLE_EQ(KLineViewSettings::fromJson(parse(c.json), MarketKind::stock).splitRatio,
                     c.ratio);
  }
}

TEST(KLineViewSettings, TheAreaUnderTheChartsUnfoldsOnlyWhenStoredSoAndIsWrittenAfterTheTable) {
  const struct {
    const char *json;
    bool expanded;
  } cases[] = {
      {R"({"period":"1d","signalStrategyId":"a"})", false},  // stored before the key existed
      {R"({"detailExpanded":true})", true},
      {R"({"detailExpanded":false})", false},
      {R"({"detailExpanded":"yes"})", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.json);
    const KLineViewSettings s = KLineViewSettings::fromJson(parse(c.json), MarketKind::stock);
    EXPECT_EQ(s.detailExpanded, c.expanded);
    const auto written = s.mergeInto({}, MarketKind::stock);
    EXPECT_EQ(KLineViewSettings::fromJson(written, MarketKind::stock).detailExpanded, c.expanded);
    // After the table's keys, so the table's order stays as it was.
    auto last = written.end();
    --last;
    EXPECT_EQ(last->key(), "detailExpanded");
  }
}

TEST(KLineViewSettings, EachMarketKeepsWhetherItsMainChartShowsIntraday) {
  const struct {
    const char *json;
    bool stock, futures;
  } cases[] = {
      {R"({})", false, false},
      {R"({"intraday":true})", true, false},
      {R"({"futuresIntraday":true,"intraday":false})", false, true},
      {R"({"intraday":"yes"})", false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.json);
    const auto stored = parse(c.json);
    EXPECT_EQ(KLineViewSettings::fromJson(stored, MarketKind::stock).intraday, c.stock);
    EXPECT_EQ(KLineViewSettings::fromJson(stored, MarketKind::futures).intraday, c.futures);
  }
  // Saving a stock's view keeps the contract's.
  KLineViewSettings stock;
  stock.intraday = true;
  const auto merged = stock.mergeInto(parse(R"({"futuresIntraday":true})"), MarketKind::stock);
  EXPECT_TRUE(KLineViewSettings::fromJson(merged, MarketKind::stock).intraday);
  EXPECT_TRUE(KLineViewSettings::fromJson(merged, MarketKind::futures).intraday);
}

TEST(KLineRoute, OutsideCodesGoInEncodedAndOnlyKnownFormsAreTaken) {
  // A name or code carrying '&' or '=' must not add or change query values.
  const QString location =
      klineLocation(QStringLiteral("sh600519&name=x"), QStringLiteral("贵州 茅台&code=sz000001"));
  const KLineRouteArgs args = klineRouteArgs(parseRouteLocation(location));
  EXPECT_EQ(args.code, "sh600519&name=x");
  EXPECT_EQ(args.name, "贵州 茅台&code=sz000001");
  EXPECT_FALSE(KLinePage::isKnownCode(args.code));

  const struct {
    const char *code;
    bool known;
  } cases[] = {
      {"sh600519", true},
      {"SZ000001", true},
      {"600519", true},
      {"bj830799", true},
      {"qh:SHFE:rb2705", true},
      {"QH:dce:i2705", true},
      {"qh:SHFE", false},
      {"qh:SHFE:rb2705:x", false},
      {"sh60051", false},
      {"600519'; --", false},
      {"", false},
      {"qh:SH FE:rb", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(KLinePage::isKnownCode(QString::fromUtf8(c.code)), c.known);
  }
}

}  // namespace
}  // namespace pq
