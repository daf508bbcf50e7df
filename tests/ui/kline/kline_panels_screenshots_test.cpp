// Pictures of the K-line screen's panels in both themes for a person to look
// at: written only when PELLOQ_SHOT_DIR names a folder.
#include "chart/kline_controller.h"
#include "data/alerts/alert_service.h"
#include "data/quotes/quote_service.h"
#include "data/watchlist/watchlist_notifier.h"
#include "support/chart_sample.h"
#include "support/stand_in_harness.h"
#include "ui/chart/kline_chart.h"
#include "ui/kline/kline_alert_panel.h"
#include "ui/kline/kline_bar_overlay.h"
#include "ui/kline/kline_detail_section.h"
#include "ui/kline/kline_stock_profile.h"
#include "ui/kline/kline_stock_switcher.h"
#include "ui/theme/pq_palette.h"
#include "ui/ui_fixture.h"

#include "ui/alerts/alert_fixtures.h"

#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {

namespace bj = boost::json;

class KLinePanelScreenshots : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    dir = qEnvironmentVariable("PELLOQ_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set PELLOQ_SHOT_DIR to write the pictures";
    QDir().mkpath(dir);
    UiFixture::SetUp();
  }
  void settle(QWidget *w) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    pqtest::spinUntil([] { return false; }, 60);
  }
  void shoot(QWidget *w, const QString &name) {
    settle(w);
    ASSERT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
  QString dir;
};

pq::ChanSignalOpportunity opportunity(const char *status, const char *direction, int minute) {
  pq::ChanSignalOpportunity o;
  o.id = QString::number(minute);
  o.type = QStringLiteral("SecondBuy");
  o.status = QString::fromUtf8(status);
  o.direction = QString::fromUtf8(direction);
  o.period = QStringLiteral("30m");
  o.title = QStringLiteral("回抽不破前中枢上沿，二买成立条件满足");
  o.triggerTime = QDateTime(QDate(2024, 3, 15), QTime(10, minute), Qt::UTC);
  o.triggerPrice = 1688.5;
  o.invalidationPrice = 1650.12;
  o.confirmationPeriod = QStringLiteral("5m");
  o.reasons = {QStringLiteral("离开中枢的一笔力度衰减，MACD 面积缩小"),
               QStringLiteral("回抽低点高于中枢上沿 1662.40"),
               QStringLiteral("5分钟级别出现底分型")};
  return o;
}

pq::ChanData withStrategies(pq::ChanData d) {
  pq::ChanSignalStrategyLevelData standard;
  standard.signals = {opportunity("Confirmed", "Buy", 1), opportunity("Candidate", "Sell", 2),
                      opportunity("Candidate", "Buy", 3)};
  standard.currentSignals = {opportunity("Candidate", "Buy", 3)};
  pq::ChanSignalStrategyLevelData strict = standard;
  strict.currentSignals.clear();
  pq::ChanSignalStrategyDescriptor a{QStringLiteral("standard"),
                                     QStringLiteral("标准结构"),
                                     QStringLiteral("以笔、中枢与背驰判定三类买卖点"),
                                     QStringLiteral("规则 v2.1"),
                                     true,
                                     0};
  pq::ChanSignalStrategyDescriptor b{QStringLiteral("strict"),
                                     QStringLiteral("严格确认"),
                                     QStringLiteral("只在次级别确认后提示"),
                                     QStringLiteral("规则 v1.4"),
                                     false,
                                     1};
  d.signalStrategies = {a, b};
  d.signalStrategyResults = {{a.id, standard}, {b.id, strict}};
  d.defaultSignalStrategyId = a.id;
  d.wght = std::make_shared<const bj::value>("1.上方网格 1702.00 / 1716.50，下方 1675.20");
  return d.selectSignalStrategy(a.id);
}

bj::object profile() {
  bj::array concepts;
  for (const char *c : {"白酒", "贵州概念", "MSCI中国", "沪股通", "融资融券", "核心资产",
                        "超级品牌", "国企改革", "消费龙头"})
    concepts.push_back(bj::value(c));
  return bj::object{{"name", "贵州茅台"},          {"code", "sh600519"},
                    {"industry", "酿酒行业"},      {"region", "贵州"},
                    {"totalShares", 1256197800},   {"floatShares", 1256197800},
                    {"totalMarketValue", 2.12e12}, {"floatMarketValue", 2.12e12},
                    {"concepts", concepts},        {"source", "交易所公告及公司年报"}};
}

TEST_F(KLinePanelScreenshots, PanelsInBothThemes) {
  QCoro::waitFor(pq::AlertService::saveAlerts({pqtest::makeAlert("1", "sh600519", "up", 1720)}));
  const auto sample = pqtest::chartsample::makeChart(300, 30);
  pq::QuoteService quotes(QUrl(QStringLiteral("http://127.0.0.1:9")));
  pq::WatchlistNotifier watchlist(quotes);
  for (auto [code, name, price, change, pct] :
       {std::tuple{"sh600519", "贵州茅台", 1688.0, 12.3, 0.73},
        std::tuple{"sz000001", "平安银行", 10.52, -0.08, -0.75},
        std::tuple{"sz300750", "", 0.0, 0.0, 0.0}}) {
    pq::WatchStock s;
    s.code = QString::fromUtf8(code);
    s.name = QString::fromUtf8(name);
    s.price = price;
    s.change = change;
    s.changePct = pct;
    watchlist.add(s);
  }

  for (const bool light : {false, true}) {
    useTheme(light);
    const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");

    // The chart with its overlay, the strip and two sections as the screen
    // stacks them.
    pq::KLineController controller;
    controller.setChanData(withStrategies(sample.own.data), 1, QStringLiteral("s_1"));
    QWidget board;
    board.resize(1100, 760);
    board.setAutoFillBackground(true);
    auto *col = new QVBoxLayout(&board);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *chart = new pq::KLineChart(controller, &board);
    col->addWidget(chart, 1);
    auto *overlay = new pq::KLineBarOverlay(controller, chart);
    overlay->move(8, 6);
    overlay->setMaximumTextWidth(1000);
    auto *strip = new pq::KLineStockProfileStrip(&board);
    strip->setProfile(profile());
    col->addWidget(strip);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *left = new pq::KLineDetailSection(&board);
    left->setPeriodLabel(QStringLiteral("30m"));
    left->follow(controller, [] { return QStringLiteral("standard"); });
    auto *right = new pq::KLineDetailSection(&board);
    right->setPeriodLabel(QStringLiteral("5m"));
    pq::ChanData one = sample.own.data;
    right->setSnapshot(one, QString());
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    col->addLayout(row);
    settle(&board);
    controller.showCrosshairAt(500, 120, chart->width());
    shoot(&board, QStringLiteral("panels-board-") + theme);

    // The overlay squeezed into half a dual view wraps.
    overlay->setMaximumTextWidth(420);
    pqtest::spinUntil([] { return false; }, 30);
    ASSERT_TRUE(overlay->grab().save(dir + QStringLiteral("/panels-overlay-narrow-") + theme +
                                     QStringLiteral(".png")));

    auto *dialog = new pq::StockProfileDialog(&board, profile(), QString(), QString());
    shoot(dialog, QStringLiteral("panels-profile-") + theme);
    dialog->close();

    auto *panel = pq::showAlertPanel(&board, QStringLiteral("sh600519"), QStringLiteral("贵州茅台"),
                                     1688.0, {});
    shoot(panel, QStringLiteral("panels-alert-") + theme);
    panel->close();

    auto *sheet = pq::showOpportunityDetail(&board, opportunity("Confirmed", "Buy", 3));
    shoot(sheet, QStringLiteral("panels-sheet-") + theme);
    sheet->close();

    pq::KLineStockSwitcher switcher(&watchlist, &board);
    switcher.setCurrentCode(QStringLiteral("sh600519"));
    QMenu *menu = switcher.rebuildMenu();
    menu->popup(board.mapToGlobal(QPoint(40, 40)));
    shoot(menu, QStringLiteral("panels-switcher-") + theme);
    menu->close();

    pq::KLineStockSwitcher empty(nullptr, &board);
    menu = empty.rebuildMenu();
    menu->popup(board.mapToGlobal(QPoint(40, 40)));
    shoot(menu, QStringLiteral("panels-switcher-empty-") + theme);
    menu->close();
  }
}

}  // namespace
