// The K-line screen's panels: bar overlay, profile strip and dialog, strategy
// and opportunity section, opportunity sheet, price alert dialog and stock
// switcher.
#include "chart/kline_controller.h"
#include "core/util/completer.h"
#include "data/alerts/alert_service.h"
#include "data/quotes/quote_service.h"
#include "data/socket/user_facing_error.h"
#include "data/watchlist/watchlist_notifier.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"
#include "support/toast_log.h"
#include "ui/chart/kline_chart.h"
#include "ui/kline/kline_alert_panel.h"
#include "ui/kline/kline_bar_overlay.h"
#include "ui/kline/kline_detail_section.h"
#include "ui/kline/kline_stock_profile.h"
#include "ui/kline/kline_stock_switcher.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/pq_elided_text.h"

#include "ui/alerts/alert_fixtures.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

namespace bj = boost::json;
using pq::ChanSignalOpportunity;
using pq::ChanSignalStrategyDescriptor;
using pq::ChanSignalStrategyLevelData;

pq::ChanBar bar(const char *time, double open, double high, double low, double close,
                double volume) {
  pq::ChanBar b;
  b.ohlcv.time = pq::BarTime(QString::fromUtf8(time));
  b.ohlcv.open = open;
  b.ohlcv.high = high;
  b.ohlcv.low = low;
  b.ohlcv.close = close;
  b.ohlcv.volume = volume;
  return b;
}

ChanSignalOpportunity opportunity(const char *id, const char *status, const char *direction,
                                  std::optional<QDateTime> time = std::nullopt) {
  ChanSignalOpportunity o;
  o.id = QString::fromUtf8(id);
  o.type = QStringLiteral("SecondBuy");
  o.status = QString::fromUtf8(status);
  o.direction = QString::fromUtf8(direction);
  o.period = QStringLiteral("30m");
  o.title = QStringLiteral("回抽不破中枢上沿 ") + o.id;
  o.triggerTime = time;
  o.triggerPrice = 1688.5;
  o.invalidationPrice = 1650.123;
  return o;
}

QDateTime at(int minute) {
  return QDateTime(QDate(2024, 3, 15), QTime(10, minute), Qt::UTC);
}

ChanSignalStrategyDescriptor strategy(const char *id, const char *name, bool isDefault) {
  ChanSignalStrategyDescriptor d;
  d.id = QString::fromUtf8(id);
  d.displayName = QString::fromUtf8(name);
  d.description = QStringLiteral("按笔与中枢判定买卖点");
  d.ruleVersion = QStringLiteral("v2.1");
  d.isDefault = isDefault;
  return d;
}

// A snapshot with `n` strategies; the second one's result differs when asked.
pq::ChanData strategySnapshot(int n, bool differ) {
  pq::ChanData d;
  ChanSignalStrategyLevelData result;
  result.signals = {opportunity("a", "Confirmed", "Buy", at(1)),
                    opportunity("b", "Candidate", "Sell", at(2)),
                    opportunity("c", "Watching", "Buy", at(3))};
  result.currentSignals = {opportunity("c", "Watching", "Buy", at(3))};
  const char *ids[] = {"standard", "strict"};
  const char *names[] = {"标准结构", "严格结构"};
  for (int i = 0; i < n; ++i) {
    d.signalStrategies.append(strategy(ids[i], names[i], i == 0));
    ChanSignalStrategyLevelData r = result;
    if (i == 1 && differ) r.currentSignals.clear();
    d.signalStrategyResults.insert(QString::fromUtf8(ids[i]), r);
  }
  d.defaultSignalStrategyId = QStringLiteral("standard");
  return d.selectSignalStrategy(d.defaultSignalStrategyId);
}

QString labelText(const QWidget *root, const char *name) {
  if (const auto *l = root->findChild<QLabel *>(QLatin1String(name))) return l->text();
  if (const auto *e = root->findChild<pq::PqElidedText *>(QLatin1String(name))) return e->text();
  return {};
}

// ---------------------------------------------------------------- grid hint, latest

TEST(KLinePanelRules, GridHintDropsOnlyAShortLeadingNumbering) {
  struct Case {
    std::optional<bj::value> wght;
    std::optional<QString> hint;
  } cases[] = {
      {bj::value("1.关注1688附近网格"), QStringLiteral("关注1688附近网格")},
      {bj::value("12.abc.def"), QStringLiteral("abc.def")},
      {bj::value("abc.def"), QStringLiteral("abc.def")},
      {bj::value("无编号提示"), QStringLiteral("无编号提示")},
      {bj::value(bj::object{{"text", "1.x"}}), std::nullopt},
      {bj::value(""), std::nullopt},
      {bj::value("1."), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    const pq::ChanGridPayload payload =
        c.wght ? std::make_shared<const bj::value>(*c.wght) : nullptr;
    EXPECT_EQ(pq::gridHintText(payload), c.hint)
        << (c.wght ? bj::serialize(*c.wght) : std::string("none"));
  }
}

TEST(KLinePanelRules, LatestOpportunityIsTheLatestTriggerEarlierInListOnTies) {
  struct Case {
    QList<ChanSignalOpportunity> list;
    std::optional<QString> id;
  } cases[] = {
      {{}, std::nullopt},
      {{opportunity("a", "Confirmed", "Buy", at(1)), opportunity("b", "Confirmed", "Buy", at(5)),
        opportunity("c", "Confirmed", "Buy", at(3))},
       QStringLiteral("b")},
      {{opportunity("a", "Confirmed", "Buy", at(5)), opportunity("b", "Confirmed", "Buy", at(5))},
       QStringLiteral("a")},
      {{opportunity("a", "Confirmed", "Buy"), opportunity("b", "Confirmed", "Buy", at(0))},
       QStringLiteral("b")},
  };
  for (const Case &c : cases) {
    const auto latest = pq::latestOpportunity(c.list);
    EXPECT_EQ(latest ? std::optional<QString>(latest->id) : std::nullopt, c.id);
  }
}

// ---------------------------------------------------------------- bar overlay

TEST(KLinePanelRules, BarOverlayVolumesAndWeekdays) {
  const std::pair<double, const char *> volumes[] = {
      {123456789, "1.23亿"}, {56789, "5.7万"}, {10000, "1.0万"}, {9999, "9999"}, {0, "0"}};
  for (const auto &[v, text] : volumes)
    EXPECT_EQ(pq::formatBarOverlayVolume(v), QString::fromUtf8(text)) << v;
  const std::pair<const char *, const char *> days[] = {{"2024-01-02", "周二"},
                                                        {"2024-01-07 14:30:00", "周日"},
                                                        {"2024-01-08T09:30:00.000", "周一"},
                                                        {"not a time", ""}};
  for (const auto &[time, day] : days)
    EXPECT_EQ(pq::barWeekday(QString::fromUtf8(time)), QString::fromUtf8(day)) << time;
}

TEST(KLinePanelRules, BarOverlayMeasuresChangeOnlyAgainstAPreviousClose) {
  struct Case {
    pq::ChanBar bar;
    double previousClose;
    const char *text;
    pq::BarOverlayTone tone;
  } cases[] = {
      {bar("2024-01-02", 10, 11, 9.5, 10.5, 123456789), 0,
       "2024-01-02 (周二)  开 10.00  高 11.00  低 9.50  收 10.50  量 1.23亿",
       pq::BarOverlayTone::rise},
      {bar("2024-01-03", 10.5, 10.6, 9.6, 9.8, 56789), 10.5,
       "2024-01-03 (周三)  开 10.50  高 10.60  低 9.60  收 9.80  量 5.7万  涨跌 -0.70 (-6.67%)  "
       "振幅 +9.52%",
       pq::BarOverlayTone::fall},
      {bar("bad", 5, 5, 5, 5, 12), 5,
       "bad  开 5.00  高 5.00  低 5.00  收 5.00  量 12  "
       "涨跌 +0.00 (+0.00%)  振幅 +0.00%",
       pq::BarOverlayTone::rise},
  };
  for (const Case &c : cases) {
    const auto segments = pq::barOverlaySegments(c.bar, c.previousClose);
    EXPECT_EQ(pq::barOverlayText(segments), QString::fromUtf8(c.text));
    // 开 and 收 values carry the bar's colour.
    ASSERT_GE(segments.size(), 9u);
    EXPECT_EQ(segments[2].tone, c.tone);
    EXPECT_EQ(segments[8].tone, c.tone);
  }
}

class KLinePanelsTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    host.resize(1000, 700);
    host.show();
  }
  QWidget host;
};

TEST_F(KLinePanelsTest, BarOverlayFollowsTheCrosshair) {
  pq::KLineController controller;
  pq::ChanData data;
  data.bars = pq::SharedList<pq::ChanBar>(std::vector<pq::ChanBar>{
      bar("2024-01-02", 10, 11, 9.5, 10.5, 100), bar("2024-01-03", 10.5, 10.6, 9.6, 9.8, 200)});
  controller.setChanData(data, 1, QStringLiteral("k_3"));
  pq::KLineBarOverlay overlay(controller, &host);
  EXPECT_TRUE(overlay.isHidden());

  controller.showCrosshairAtTimestamp(QDateTime(QDate(2024, 1, 2), QTime(0, 0)).toSecsSinceEpoch());
  ASSERT_TRUE(controller.crosshairVisible());
  EXPECT_FALSE(overlay.isHidden());
  EXPECT_TRUE(overlay.text().startsWith(QStringLiteral("2024-01-02 (周二)")));
  EXPECT_FALSE(overlay.text().contains(QStringLiteral("涨跌")));

  controller.showCrosshairAtTimestamp(QDateTime(QDate(2024, 1, 3), QTime(0, 0)).toSecsSinceEpoch());
  EXPECT_TRUE(overlay.text().contains(QStringLiteral("涨跌 -0.70 (-6.67%)")));

  // A narrow chart wraps the overlay instead of cutting it.
  const QSize wide = overlay.size();
  host.resize(400, 700);
  EXPECT_LE(overlay.width(), 400 - pq::KLineBarOverlay::kParentMargin);
  EXPECT_GT(overlay.height(), wide.height());

  controller.hideCrosshair();
  EXPECT_TRUE(overlay.isHidden());
}

// The read-out of the crosshair's bar sits under the chart's value legend
// (both at the top left of the price pane), never over it.
TEST_F(KLinePanelsTest, BarOverlaySitsUnderTheValueLegend) {
  pq::KLineController controller;
  std::vector<pq::ChanBar> bars;
  for (int i = 0; i < 60; ++i) {
    const double c = 10 + (i % 7) * 0.3;
    bars.push_back(bar(QDate(2024, 1, 1).addDays(i).toString(Qt::ISODate).toUtf8().constData(),
                       c - 0.1, c + 0.4, c - 0.4, c, 100));
  }
  pq::ChanData data;
  data.bars = pq::SharedList<pq::ChanBar>(std::move(bars));
  controller.setChanData(data, 1, QStringLiteral("k_60"));
  controller.updateConfig(controller.config().copyWith({.maPeriods = std::vector<int>{5, 10}}));
  pq::KLineChart chart(controller, &host);
  chart.setGeometry(0, 0, 1000, 600);
  chart.show();
  pq::KLineBarOverlay overlay(controller, &host);
  overlay.move(8, 8);  // where the chart's panel puts it
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  chart.repaint();
  const auto legend = controller.legendPlaces().price;
  ASSERT_TRUE(legend);
  controller.showCrosshairAt(300, 200, 944);
  ASSERT_FALSE(overlay.isHidden());
  EXPECT_GE(overlay.y(), legend->bottom());
  EXPECT_FALSE(QRectF(overlay.geometry()).intersects(*legend));
}

// ---------------------------------------------------------------- strategy section

TEST_F(KLinePanelsTest, StrategySectionOffersTheDropDownOnlyForSeveralStrategies) {
  struct Case {
    int strategies;
    bool differ;
    const char *status;
  } cases[] = {
      {1, false, "状态：服务器当前只提供一个策略"},
      {2, false, "状态：本周期各策略结果相同，切换后图形可能暂时一致"},
      {2, true, "状态：本周期策略结果不同，图中标记已按当前策略切换"},
  };
  for (const Case &c : cases) {
    pq::KLineDetailSection section(&host);
    section.setSnapshot(strategySnapshot(c.strategies, c.differ), QStringLiteral("standard"));
    SCOPED_TRACE(c.status);
    EXPECT_EQ(labelText(&section, "detailStrategyStatus"), QString::fromUtf8(c.status));
    auto *combo = section.findChild<QComboBox *>(QStringLiteral("detailStrategyCombo"));
    EXPECT_EQ(combo != nullptr, c.strategies > 1);
    EXPECT_EQ(labelText(&section, "detailStrategyName"),
              QStringLiteral("当前策略：标准结构（默认）"));
    EXPECT_EQ(labelText(&section, "detailCountSignals"), QStringLiteral("图上 3"));
    EXPECT_EQ(labelText(&section, "detailCountCurrent"), QStringLiteral("当前 1"));
    EXPECT_EQ(labelText(&section, "detailCountCandidates"), QStringLiteral("候选 2"));
    EXPECT_EQ(labelText(&section, "detailCountConfirmed"), QStringLiteral("确认 1"));
  }
}

TEST_F(KLinePanelsTest, StrategySectionReportsTheChosenStrategyAndShowsTheLatestOpportunity) {
  pq::KLineDetailSection section(&host);
  section.setPeriodLabel(QStringLiteral("30分"));
  pq::ChanData data = strategySnapshot(2, true);
  data.wght = std::make_shared<const bj::value>(bj::object{{"lines", 3}});
  section.setSnapshot(data, QStringLiteral("gone"));  // an unknown id resolves to the default
  EXPECT_EQ(labelText(&section, "detailPeriodLabel"), QStringLiteral("30分"));
  EXPECT_EQ(labelText(&section, "detailGridHint"), QStringLiteral("暂无"));
  EXPECT_EQ(labelText(&section, "detailOpportunityTag"), QStringLiteral("候选 · 30m2买"));
  EXPECT_EQ(labelText(&section, "detailOpportunityTitle"), QStringLiteral("回抽不破中枢上沿 c"));

  auto *combo = section.findChild<QComboBox *>(QStringLiteral("detailStrategyCombo"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), QStringLiteral("标准结构"));
  EXPECT_EQ(combo->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("按笔与中枢判定买卖点"));
  QSignalSpy chosen(&section, &pq::KLineDetailSection::strategyChosen);
  combo->setCurrentIndex(1);
  Q_EMIT combo->activated(1);
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("strict"));

  // The screen switches: the strict strategy has no current opportunity.
  section.setSnapshot(pq::ChanData(data).selectSignalStrategy(QStringLiteral("strict")),
                      QStringLiteral("strict"));
  EXPECT_EQ(labelText(&section, "detailStrategyName"), QStringLiteral("当前策略：严格结构"));
  EXPECT_EQ(section.findChild<QWidget *>(QStringLiteral("detailOpportunity")), nullptr);
}

TEST_F(KLinePanelsTest, StrategySectionFollowsTheControllerAndKeepsStillWhenOnlyTheViewMoves) {
  pq::KLineController controller;
  pq::ChanData one = strategySnapshot(1, false);
  one.bars = pq::SharedList<pq::ChanBar>(
      std::vector<pq::ChanBar>(120, bar("2024-01-02", 10, 11, 9.5, 10.5, 100)));
  controller.setChanData(one, 1, QStringLiteral("k_1"));
  QString chosen = QStringLiteral("standard");
  pq::KLineDetailSection section(&host);
  section.follow(controller, [&chosen] { return chosen; });
  EXPECT_EQ(section.findChild<QComboBox *>(QStringLiteral("detailStrategyCombo")), nullptr);

  pq::ChanData two = strategySnapshot(2, true);
  two.bars = one.bars;
  controller.setChanData(two, 2, QStringLiteral("k_1"));
  auto *combo = section.findChild<QComboBox *>(QStringLiteral("detailStrategyCombo"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(labelText(&section, "detailStrategyStatus"),
            QStringLiteral("状态：本周期策略结果不同，图中标记已按当前策略切换"));

  controller.scroll(-80, 8);
  controller.showLivePriceOnLastBar(10.8);
  EXPECT_EQ(section.findChild<QComboBox *>(QStringLiteral("detailStrategyCombo")), combo);

  chosen = QStringLiteral("strict");
  controller.setChanData(two.selectSignalStrategy(chosen), 3, QStringLiteral("k_1"));
  EXPECT_EQ(labelText(&section, "detailStrategyName"), QStringLiteral("当前策略：严格结构"));
}

TEST_F(KLinePanelsTest, OpportunitySheetLines) {
  ChanSignalOpportunity o = opportunity("x", "Confirmed", "Sell", at(1));
  o.confirmationPeriod = QStringLiteral("5m");
  o.reasons = {QStringLiteral("离开中枢后回抽"), QStringLiteral("MACD背驰")};
  auto *sheet = pq::showOpportunityDetail(&host, o);
  EXPECT_EQ(sheet->lines(),
            (QStringList{QStringLiteral("30m2买 · 已确认"), QStringLiteral("回抽不破中枢上沿 x"),
                         QStringLiteral("触发价 1688.50  ·  失效参考 1650.12"),
                         QStringLiteral("确认参考级别：5m"), QStringLiteral("• 离开中枢后回抽"),
                         QStringLiteral("• MACD背驰"),
                         QStringLiteral("仅展示结构条件，不构成交易建议。")}));
  sheet->close();
  o.status = QStringLiteral("Candidate");
  o.confirmationPeriod = QStringLiteral("");
  o.reasons.clear();
  sheet = pq::showOpportunityDetail(&host, o);
  EXPECT_EQ(sheet->lines().size(), 4);
  EXPECT_EQ(sheet->lines().first(), QStringLiteral("30m2买 · 候选观察"));
  sheet->close();
}

// ---------------------------------------------------------------- profile

bj::object profileWith(int concepts) {
  bj::array list;
  for (int i = 1; i <= concepts; ++i)
    list.push_back(bj::value(("概念" + std::to_string(i)).c_str()));
  list.push_back(bj::value("  "));  // blank entries are dropped
  return bj::object{{"name", "贵州茅台"},         {"code", "600519"},
                    {"industry", " 白酒 "},       {"region", "贵州"},
                    {"totalShares", 1256197800},  {"floatShares", "n/a"},
                    {"totalMarketValue", 2.1e12}, {"floatMarketValue", nullptr},
                    {"concepts", list},           {"source", "交易所公告"}};
}

TEST_F(KLinePanelsTest, ProfileStripShowsSixTagsAndTheCountOfAll) {
  pq::KLineStockProfileStrip strip(&host);
  strip.setProfile(profileWith(7));
  EXPECT_FALSE(strip.isHidden());
  EXPECT_EQ(strip.shownTexts(),
            (QStringList{"行业：", "白酒", "地域：", "贵州", "概念：", "概念1", "概念2", "概念3",
                         "概念4", "概念5", "概念6", "更多(7)"}));
  strip.setProfile(profileWith(6));
  EXPECT_FALSE(strip.shownTexts().contains(QStringLiteral("更多(6)")));

  for (const bj::object &empty :
       {bj::object{}, bj::object{{"industry", " "}, {"region", ""}, {"concepts", bj::array{""}}},
        bj::object{{"industry", 3}, {"concepts", "白酒"}}}) {
    strip.setProfile(empty);
    EXPECT_TRUE(strip.isHidden()) << bj::serialize(empty);
  }
  strip.setProfile(profileWith(1));
  strip.setProfile(std::nullopt);
  EXPECT_TRUE(strip.isHidden());
}

TEST_F(KLinePanelsTest, ProfileDialogWaitsForTheProfileThenShowsItsRows) {
  bool waitingShown = false;
  QString askedFor;
  pq::StockProfileFetch fetch = [&](QString code) {
    askedFor = code;
    auto *w = host.findChild<QDialog *>(QStringLiteral("stockProfileWaiting"));
    waitingShown =
        w && w->isVisible() && !w->findChildren<QLabel *>().isEmpty() &&
        w->findChildren<QLabel *>().first()->text() == QStringLiteral("正在获取股票详情…");
    if (w) w->reject();  // Escape: not dismissible
    waitingShown = waitingShown && w->isVisible();
    return [](bj::object p) -> QCoro::Task<bj::object> { co_return p; }(profileWith(2));
  };
  const auto shown = QCoro::waitFor(pq::showStockProfile(
      &host, std::nullopt, fetch, QStringLiteral("sh600519"), QStringLiteral("茅台")));
  EXPECT_EQ(askedFor, QStringLiteral("sh600519"));
  EXPECT_TRUE(waitingShown);
  ASSERT_TRUE(shown.has_value());
  auto *dialog = host.findChild<pq::StockProfileDialog *>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(pqtest::spinUntil(
      [&] { return host.findChild<QDialog *>(QStringLiteral("stockProfileWaiting")) == nullptr; },
      2000));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("贵州茅台  600519"));
  const QList<QPair<QString, QString>> rows{
      {"行业", "白酒"},           {"地域", "贵州"},
      {"总股本", "12.56亿"},      {"流通股本", "--"},
      {"总市值", "21000.00亿元"}, {"流通市值", "--"},
      {"概念", "概念1 概念2"},    {"数据来源：", "交易所公告"}};
  EXPECT_EQ(dialog->rows(), rows);
  dialog->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A profile already held opens at once, falling back to the screen's name.
  dialog = nullptr;
  QCoro::waitFor(pq::showStockProfile(&host, bj::object{}, fetch, QStringLiteral("sz000001"),
                                      QStringLiteral("平安银行")));
  dialog = host.findChild<pq::StockProfileDialog *>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("平安银行  sz000001"));
  EXPECT_EQ(dialog->rows().at(6).second, QStringLiteral("暂无"));
  EXPECT_EQ(dialog->rows().at(7).second, QStringLiteral("--"));
}

TEST_F(KLinePanelsTest, ProfileFailuresAreShownWhenAskedAndOnlyLoggedInTheBackground) {
  pqtest::ToastLog toasts(&host);
  pq::StockProfileFetch failing = [](QString) -> QCoro::Task<bj::object> {
    throw pq::UserFacingError(QStringLiteral("Exception: 请求超时"));
    co_return bj::object{};
  };
  const auto shown = QCoro::waitFor(pq::showStockProfile(
      &host, std::nullopt, failing, QStringLiteral("sh600519"), QStringLiteral("茅台")));
  EXPECT_FALSE(shown.has_value());
  EXPECT_EQ(toasts.last(), QStringLiteral("股票详情获取失败：请求超时"));
  EXPECT_EQ(host.findChild<pq::StockProfileDialog *>(), nullptr);

  pqtest::LogCapture log;
  EXPECT_FALSE(QCoro::waitFor(pq::fetchStockProfileSummary(failing, QStringLiteral("sh600519"))));
  EXPECT_TRUE(log.contains(QStringLiteral("[kline] fetchStockProfile error: Exception: 请求超时")));
}

TEST_F(KLinePanelsTest, ProfileStripKeepsOnlyTheAnswerForTheCodeLoadedLast) {
  std::map<QString, pq::Completer<bj::object>> answers;
  pq::StockProfileFetch fetch = [&answers](QString code) -> QCoro::Task<bj::object> {
    co_return co_await answers[code];
  };
  pq::KLineStockProfileStrip strip(&host);
  QSignalSpy loaded(&strip, &pq::KLineStockProfileStrip::profileLoaded);
  auto first = strip.load(fetch, QStringLiteral("sh600519"));
  auto second = strip.load(fetch, QStringLiteral("sz000001"));
  answers[QStringLiteral("sz000001")].complete(bj::object{{"industry", "银行"}});
  QCoro::waitFor(second);
  answers[QStringLiteral("sh600519")].complete(profileWith(2));
  QCoro::waitFor(first);
  EXPECT_EQ(strip.shownTexts(), (QStringList{"行业：", "银行"}));
  EXPECT_EQ(loaded.size(), 1);

  // A failure leaves what is shown.
  auto third = strip.load(fetch, QStringLiteral("sz000002"));
  answers[QStringLiteral("sz000002")].fail(std::make_exception_ptr(pq::UserFacingError("断开")));
  QCoro::waitFor(third);
  EXPECT_EQ(strip.shownTexts(), (QStringList{"行业：", "银行"}));
  ASSERT_TRUE(strip.profile().has_value());
}

// ---------------------------------------------------------------- alert panel

TEST_F(KLinePanelsTest, AlertPanelIgnoresInputsThatAreNotAPriceAboveZero) {
  QCoro::waitFor(pq::AlertService::saveAlerts({pqtest::makeAlert("1", "sh600519", "down", 1600)}));
  int reloads = 0;
  auto *panel = pq::showAlertPanel(&host, QStringLiteral("sh600519"), QStringLiteral("贵州茅台"),
                                   1688.456, [&reloads] { ++reloads; });
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("价格预警 - 贵州茅台"));
  EXPECT_EQ(labelText(panel, "alertPanelPrice"), QStringLiteral("1688.46"));
  EXPECT_EQ(panel->input("down")->text(), QStringLiteral("1600.00"));
  EXPECT_EQ(panel->input("up")->placeholderText(), QStringLiteral("价格"));
  EXPECT_EQ(panel->findChild<QToolButton *>(QStringLiteral("alertDelete_up")), nullptr);

  const pq::AlertThreshold before = pq::AlertService::getThreshold(QStringLiteral("sh600519"));
  for (const char *text : {"0", "abc", "-5", "", "  ", "0.000"}) {
    panel->input("up")->setText(QString::fromUtf8(text));
    QCoro::waitFor(panel->applyInput(QStringLiteral("up")));
    EXPECT_EQ(pq::AlertService::getThreshold(QStringLiteral("sh600519")), before) << text;
  }
  EXPECT_EQ(reloads, 0);

  panel->input("up")->setText(QStringLiteral(" 1750.5 "));
  QCoro::waitFor(panel->applyInput(QStringLiteral("up")));
  EXPECT_EQ(pq::AlertService::getThreshold(QStringLiteral("sh600519")),
            (pq::AlertThreshold{1750.5, 1600}));
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(panel->input("up")->text(), QStringLiteral("1750.50"));
  EXPECT_NE(panel->findChild<QToolButton *>(QStringLiteral("alertDelete_up")), nullptr);

  QCoro::waitFor(panel->deleteLevel(QStringLiteral("down")));
  EXPECT_EQ(pq::AlertService::getThreshold(QStringLiteral("sh600519")),
            (pq::AlertThreshold{1750.5, std::nullopt}));
  EXPECT_EQ(reloads, 2);
  EXPECT_TRUE(panel->input("down")->text().isEmpty());
  panel->close();

  panel = pq::showAlertPanel(&host, QStringLiteral("sz000001"), QString(), 0, {});
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("价格预警 - sz000001"));
  EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("alertPanelPrice")), nullptr);
  panel->close();
}

// ---------------------------------------------------------------- switcher

TEST_F(KLinePanelsTest, SwitcherListsTheWatchlistAndEmitsTheChosenCode) {
  pq::QuoteService quotes(QUrl(QStringLiteral("http://127.0.0.1:9")));
  pq::WatchlistNotifier watchlist(quotes);
  pq::KLineStockSwitcher switcher(&watchlist, &host);
  switcher.setCurrentCode(QStringLiteral("SH600519"));
  EXPECT_EQ(switcher.toolTip(), QStringLiteral("切换股票"));

  QMenu *menu = switcher.rebuildMenu();
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("暂无自选股"));
  EXPECT_FALSE(menu->actions().first()->isEnabled());

  pq::WatchStock a;
  a.code = QStringLiteral("sh600519");
  a.name = QStringLiteral("贵州茅台");
  a.price = 1688;
  a.change = -12;
  a.changePct = -0.71;
  pq::WatchStock b;
  b.code = QStringLiteral("sz000001");
  watchlist.add(a);
  watchlist.add(b);
  const auto entries = pq::stockSwitcherEntries(watchlist.state().stocks, switcher.currentCode());
  const std::vector<pq::StockSwitcherEntry> expected{
      {QStringLiteral("sh600519"), QStringLiteral("贵州茅台"), true,
       QStringLiteral("1688.00  -0.71%"), -12},
      {QStringLiteral("sz000001"), QStringLiteral("sz000001"), false, QString(), 0}};
  EXPECT_EQ(entries, expected);

  menu = switcher.rebuildMenu();
  ASSERT_EQ(menu->actions().size(), 2);
  QSignalSpy chosen(&switcher, &pq::KLineStockSwitcher::stockChosen);
  menu->actions().at(1)->trigger();
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("sz000001"));

  // From the keyboard: the arrow moves onto the first entry, Enter takes it.
  menu = switcher.rebuildMenu();
  menu->popup(host.mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  QTest::keyClick(menu, Qt::Key_Down);
  QWidget *focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  QTest::keyClick(focused, Qt::Key_Return);
  ASSERT_EQ(chosen.size(), 2);
  EXPECT_EQ(chosen.at(1).at(0).toString(), QStringLiteral("sh600519"));
  EXPECT_FALSE(menu->isVisible());
}

}  // namespace
