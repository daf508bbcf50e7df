#include "ui/chart/kline_chart.h"
#include "chart/kline_controller.h"
#include "data/alerts/alert_service.h"
#include "support/chart_sample.h"
#include "support/kline_chart_test_peer.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"
#include "ui/chart/chart_explanation_card.h"
#include "ui/kline/kline_bar_overlay.h"
#include "ui/theme/pq_palette.h"
#include "ui/ui_fixture.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using pqtest::spinUntil;

constexpr QSize kView(800, 522);  // plot 744 wide, 31..279 high

QPointF globalOf(QWidget &w, QPointF p) {
  return QPointF(w.mapToGlobal(p.toPoint()));
}

void mouse(QWidget &w, QEvent::Type type, QPointF p, Qt::MouseButton button = Qt::LeftButton,
           Qt::MouseButtons buttons = Qt::LeftButton) {
  QMouseEvent e(type, p, globalOf(w, p), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}
void press(QWidget &w, QPointF p) {
  mouse(w, QEvent::MouseButtonPress, p);
}
void drag(QWidget &w, QPointF p) {
  mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
}
void release(QWidget &w, QPointF p) {
  mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}
void hover(QWidget &w, QPointF p) {
  mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
}
void click(QWidget &w, QPointF p) {
  press(w, p);
  release(w, p);
}

void wheel(QWidget &w, int angleY, Qt::KeyboardModifiers mods) {
  const QPointF p(300, 150);
  QWheelEvent e(p, globalOf(w, p), QPoint(), QPoint(0, angleY), Qt::NoButton, mods,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w, &e);
}

// A chart of 100 minute bars in an 800 x 522 view, painted once.
class KLineChartTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    sample = pqtest::chartsample::makeChart(100, 12);
    controller.setChanData(sample.own.data, 1, QStringLiteral("sample_1"));
    chart = std::make_unique<pq::KLineChart>(controller);
    chart->resize(kView);
    chart->show();
    peer = std::make_unique<pq::KLineChartTestPeer>(*chart);
    chart->onCrosshairChanged = [this](std::optional<std::int64_t> t) { reported.push_back(t); };
    paint();
  }
  void TearDown() override {
    peer.reset();
    chart.reset();
    UiFixture::TearDown();
  }
  // Lets pending frames and paints run.
  void paint() {
    chart->repaint();
    QCoreApplication::processEvents();
  }
  double slot() const { return 744.0 / controller.actualVisibleCount(); }
  // Middle of the visible bar `i`, at the price of its close.
  QPointF barPoint(int i) const {
    const double x = (i - controller.startIndex()) * slot() + slot() / 2;
    return {x, *controller.priceToY(controller.bars()[std::size_t(i)].ohlcv.close)};
  }

  // A point on a candle of bar `i` or the first one after it that no
  // structure's target covers.
  QPointF candlePoint(int i) const {
    for (; i < controller.endIndex(); ++i)
      if (!controller.hitTestRenderTarget(barPoint(i))) return barPoint(i);
    ADD_FAILURE() << "no free candle";
    return {};
  }

  pqtest::chartsample::Chart sample;
  pq::KLineController controller;
  std::unique_ptr<pq::KLineChart> chart;
  std::unique_ptr<pq::KLineChartTestPeer> peer;
  std::vector<std::optional<std::int64_t>> reported;
};

TEST_F(KLineChartTest, WheelZoomsWithControlOrAltAndScrollsOtherwise) {
  struct Case {
    const char *name;
    int angle;  // 120 a notch up
    Qt::KeyboardModifiers mods;
    int visible;
    int offset;
  };
  const Case cases[] = {
      {"Ctrl + wheel down shows more bars", -120, Qt::ControlModifier, 92, 0},
      {"Alt + wheel up shows fewer", 120, Qt::AltModifier, 70, 0},
      {"plain wheel down shows older bars", -120, Qt::NoModifier, 80, 11},  // 100 px / 9.3
      {"plain wheel up at the newest bar stays", 120, Qt::NoModifier, 80, 0},
  };
  for (const Case &c : cases) {
    controller.setVisibleCount(80);
    controller.setScrollOffset(0);
    wheel(*chart, c.angle, c.mods);
    EXPECT_EQ(controller.visibleCount(), c.visible) << c.name;
    EXPECT_EQ(controller.scrollOffset(), c.offset) << c.name;
  }
}

TEST_F(KLineChartTest, DragScrollsByWholeBarsAndStopsAtBothEnds) {
  const double s = slot();  // 9.3
  press(*chart, {400, 200});
  drag(*chart, {400 + 3 * s, 200});
  EXPECT_EQ(controller.scrollOffset(), 3);
  for (int k = 1; k <= 10; ++k) drag(*chart, {400 + 3 * s + 4 * k, 200});  // each under half a slot
  EXPECT_EQ(controller.scrollOffset(), 3);
  drag(*chart, {4000, 200});
  EXPECT_EQ(controller.scrollOffset(), 95);  // five bars stay in view
  // Slots are now 744 / 5 pixels wide: back to the newest bar in a few moves.
  for (double x = 4000; x > -40000; x -= 4000) drag(*chart, {x, 200});
  EXPECT_EQ(controller.scrollOffset(), 0);
  release(*chart, {-40000, 200});
  EXPECT_FALSE(peer->tracking()) << "a drag is no click";

  // 4 pixels between press and release is a click, 6 (3 across, 3 down) a drag.
  const QPointF candle = candlePoint(60);
  press(*chart, candle);
  release(*chart, candle + QPointF(2, 2));
  EXPECT_TRUE(peer->tracking());
  press(*chart, candle);
  drag(*chart, candle + QPointF(3, 3));
  release(*chart, candle + QPointF(3, 3));
  EXPECT_TRUE(peer->tracking()) << "a drag leaves tracking as it was";
}

TEST_F(KLineChartTest, HoverMovesOnlyTheCrosshairLayerOncePerFrame) {
  const QPointF candle = candlePoint(50);
  click(*chart, candle);  // tracking on
  ASSERT_TRUE(peer->tracking());
  const int index = *controller.indexFromX(candle.x(), 744, slot());
  ASSERT_EQ(controller.crosshairIndex(), index);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported.back(), pq::barTimestamp(controller.bars()[std::size_t(index)]));
  paint();
  const int staticBefore = peer->staticPaints();
  const int crosshairBefore = peer->crosshairPaints();
  const std::int64_t revision = controller.crosshairRevision();

  // A burst of 100 moves within one frame: one crosshair update, at the last.
  for (int k = 0; k < 100; ++k) hover(*chart, {100.0 + 5 * k, 150});
  EXPECT_EQ(controller.crosshairRevision(), revision);
  QCoreApplication::processEvents();
  EXPECT_EQ(controller.crosshairRevision(), revision + 1);
  EXPECT_DOUBLE_EQ(controller.crosshairX(), 595);
  paint();
  EXPECT_EQ(peer->staticPaints(), staticBefore);
  EXPECT_GT(peer->crosshairPaints(), crosshairBefore);

  // Clicking again turns tracking off and hides the crosshair.
  click(*chart, candlePoint(70));
  EXPECT_FALSE(peer->tracking());
  EXPECT_FALSE(controller.crosshairVisible());
  EXPECT_EQ(reported.back(), std::nullopt);
  hover(*chart, {300, 150});
  QCoreApplication::processEvents();
  EXPECT_FALSE(controller.crosshairVisible());
}

TEST_F(KLineChartTest, KeysScrollAndZoomAndOthersPassThrough) {
  controller.setScrollOffset(3);
  QTest::keyClick(chart.get(), Qt::Key_Left);
  EXPECT_EQ(controller.scrollOffset(), 0);  // the newest bar at the right edge
  QTest::keyClick(chart.get(), Qt::Key_Right);
  EXPECT_EQ(controller.scrollOffset(), 5);
  QTest::keyClick(chart.get(), Qt::Key_Up);
  EXPECT_EQ(controller.visibleCount(), 70);
  QTest::keyClick(chart.get(), Qt::Key_Down);
  EXPECT_EQ(controller.visibleCount(), 80);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(chart.get(), &other);
  EXPECT_FALSE(other.isAccepted());
}

TEST_F(KLineChartTest, AScrollOrZoomUnderTheCrosshairMovesTheReadOutWithIt) {
  struct Case {
    const char *name;
    std::function<void(QWidget &)> act;
  };
  const Case cases[] = {
      {"arrow right: older bars", [](QWidget &w) { QTest::keyClick(&w, Qt::Key_Right); }},
      {"arrow up: zoom in", [](QWidget &w) { QTest::keyClick(&w, Qt::Key_Up); }},
      {"wheel down: older bars", [](QWidget &w) { wheel(w, -120, Qt::NoModifier); }},
      {"ctrl + wheel: zoom out", [](QWidget &w) { wheel(w, -120, Qt::ControlModifier); }},
  };
  pq::KLineBarOverlay overlay(controller, chart.get());
  for (const Case &c : cases) {
    controller.scrollToEnd();
    controller.setVisibleCount(40);
    paint();
    click(*chart, candlePoint(80));  // tracking on, crosshair on a candle
    ASSERT_TRUE(controller.crosshairVisible()) << c.name;
    const int before = *controller.crosshairIndex();
    reported.clear();
    c.act(*chart);
    paint();
    // The bar under the crosshair's line is the one every read-out names.
    const int under = int(controller.timeScale(744).indexAt(controller.crosshairX()));
    EXPECT_NE(under, before) << c.name;
    EXPECT_EQ(controller.crosshairIndex(), under) << c.name;
    const pq::ChanBar &bar = controller.bars()[std::size_t(under)];
    EXPECT_TRUE(overlay.text().startsWith(bar.ohlcv.time.toQString())) << c.name;
    ASSERT_FALSE(reported.empty()) << c.name;
    EXPECT_EQ(reported.back(), pq::barTimestamp(bar)) << c.name;
    click(*chart, candlePoint(controller.startIndex()));  // tracking off again
  }
}

TEST_F(KLineChartTest, AClickTakesTheKeyboardFocusAndShowsIt) {
  auto *other = new QWidget(chart.get());  // something else holds the focus first
  other->setFocusPolicy(Qt::StrongFocus);
  other->setGeometry(0, 0, 1, 1);
  other->show();
  chart->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(chart.get()));
  other->setFocus();
  paint();
  const QRgb accent = pq::PqColors::accentRgb;
  EXPECT_NE(chart->grab().toImage().pixel(400, 0), accent);
  click(*chart, candlePoint(60));
  EXPECT_TRUE(chart->hasFocus());
  paint();
  EXPECT_EQ(chart->grab().toImage().pixel(400, 0), accent) << "a focus ring";
  QTest::keyClick(chart.get(), Qt::Key_Up);  // the keys now reach the chart
  EXPECT_EQ(controller.visibleCount(), 70);
}

TEST_F(KLineChartTest, DraggingTheUpAlertLineSetsItsPriceThroughAlertService) {
  pq::ChanData noPivots = sample.own.data;  // nothing to snap to
  noPivots.zhongshu = std::vector<pq::ChanZhongShu>{};
  controller.setChanData(noPivots, 2, QStringLiteral("sample_1"));
  const QString code = QStringLiteral("sh600519");
  const double close = controller.bars().back().ohlcv.close;
  QCoro::waitFor(pq::AlertService::setAlertThreshold(code, QStringLiteral("up"), close + 2));
  QCoro::waitFor(pq::AlertService::setAlertThreshold(code, QStringLiteral("down"), close - 2));
  controller.setAlerts(pq::AlertService::getAlertsForStock(code));
  // The owner stores the final price, as the K-line screen does.
  std::vector<std::pair<QString, double>> dragged;
  chart->onAlertLineDrag = [&](const QString &type, double price) {
    dragged.emplace_back(type, price);
    QCoro::waitFor(pq::AlertService::setAlertThreshold(code, type, price));
  };
  paint();
  const double upY = *controller.priceToY(close + 2);
  press(*chart, {200, upY + 7});  // 7 px away still grabs the line
  drag(*chart, {200, upY + 30});
  drag(*chart, {200, upY + 40});
  EXPECT_EQ(controller.scrollOffset(), 0) << "moving a line never scrolls";
  QCoreApplication::processEvents();  // the preview frame
  const double expected = *controller.yToPrice(upY + 40);
  EXPECT_NEAR(controller.alerts()[0].price, expected, 1e-9);
  release(*chart, {200, upY + 50});
  ASSERT_EQ(dragged.size(), 1u);
  EXPECT_EQ(dragged[0].first, QStringLiteral("up"));
  const double released = *controller.yToPrice(upY + 50);
  EXPECT_NEAR(dragged[0].second, released, 1e-9);
  EXPECT_NEAR(*pq::AlertService::getThreshold(code).up, released, 1e-9);
  EXPECT_NEAR(*pq::AlertService::getThreshold(code).down, close - 2, 1e-9);

  // A disabled alert's line cannot be grabbed: the press starts a scroll.
  std::vector<pq::PriceAlert> alerts = controller.alerts();
  for (auto &a : alerts) a.enabled = false;
  controller.setAlerts(alerts);
  paint();
  press(*chart, {200, *controller.priceToY(alerts[0].price)});
  drag(*chart, {260, *controller.priceToY(alerts[0].price)});
  release(*chart, {260, 0});
  EXPECT_GT(controller.scrollOffset(), 0);
  EXPECT_EQ(dragged.size(), 1u);
}

TEST_F(KLineChartTest, AlertLineSnapsToPivotLevelsAndTicksOncePerLevel) {
  // A pivot whose three levels lie far apart on screen.
  pq::ChanData data = sample.own.data;
  const auto &bars = controller.bars();
  const double mid = bars[50].ohlcv.close;
  pq::ChanZhongShu z;
  pq::ChanFractal a, b;
  a.fractalType = 4;
  a.middleBar = bars[40];
  a.effectivePrice = mid + 6;
  b.middleBar = bars[60];
  z.members = {a, b};
  z.bd = a;
  z.ce = b;
  z.effectiveUpper = mid + 6;
  z.effectiveLower = mid - 6;
  data.zhongshu = std::vector<pq::ChanZhongShu>{z};
  controller.setChanData(data, 2, QStringLiteral("sample_1"));
  pq::PriceAlert up;
  up.type = QStringLiteral("up");
  up.price = bars.back().ohlcv.high;
  controller.setAlerts({up});
  int ticks = 0;
  chart->onSelectionTick = [&] { ++ticks; };
  std::optional<double> final;
  chart->onAlertLineDrag = [&](const QString &, double price) { final = price; };
  paint();
  const double upperY = *controller.priceToY(mid + 6);
  press(*chart, {100, *controller.priceToY(up.price)});
  for (double dy : {4.0, 2.0, -3.0}) {  // three moves inside the upper edge's band
    drag(*chart, {100, upperY + dy});
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(ticks, 1);
  EXPECT_DOUBLE_EQ(controller.alerts()[0].price, mid + 6);
  release(*chart, {100, upperY + 1});  // released without a further move: snapped there too
  ASSERT_TRUE(final.has_value());
  EXPECT_DOUBLE_EQ(*final, mid + 6);
  EXPECT_EQ(ticks, 1);
}

// The first fractal label on screen, from the targets of the last paint.
std::optional<pq::ChartHitTarget> firstFractal(const pq::KLineController &c) {
  for (const auto &t : c.renderHitTargets())
    if (t.kind == pq::ChartHitTargetKind::fractal) return t;
  return std::nullopt;
}

TEST_F(KLineChartTest, HoverShowsTheCardAfterTheDelayClickPinsClickCloses) {
  EXPECT_EQ(peer->hoverDelay(), 2000);
  const auto target = firstFractal(controller);
  ASSERT_TRUE(target.has_value());
  const QPointF on = target->rect.center();
  // Moving off before the delay shows nothing.
  hover(*chart, on);
  EXPECT_TRUE(peer->hoverPending());
  hover(*chart, on + QPointF(1, 0));  // the same target: the timer runs on
  EXPECT_TRUE(peer->hoverPending());
  hover(*chart, {2, 2});
  EXPECT_FALSE(peer->hoverPending());
  EXPECT_FALSE(peer->card().isVisible());

  peer->setHoverDelay(20);  // the delay itself is a timer; shortened here
  hover(*chart, on);
  ASSERT_TRUE(spinUntil([&] { return peer->card().isVisible(); }, 5000));
  EXPECT_FALSE(peer->card().pinned());
  EXPECT_TRUE(peer->card().testAttribute(Qt::WA_TransparentForMouseEvents));

  click(*chart, on);
  EXPECT_TRUE(peer->card().isVisible());
  EXPECT_TRUE(peer->card().pinned());
  EXPECT_FALSE(peer->card().testAttribute(Qt::WA_TransparentForMouseEvents));
  hover(*chart, {2, 2});  // hovering does nothing while pinned
  EXPECT_TRUE(peer->card().isVisible());
  click(*chart, candlePoint(60));  // a click anywhere closes it, and only that
  EXPECT_FALSE(peer->card().isVisible());
  EXPECT_FALSE(peer->tracking());
}

TEST_F(KLineChartTest, ClosingAPinnedCardGivesTheKeysBackToTheChart) {
  const auto target = firstFractal(controller);
  ASSERT_TRUE(target.has_value());
  click(*chart, target->rect.center());
  ASSERT_TRUE(peer->card().pinned());
  // Scrolling or selecting in the card takes the keyboard focus there.
  auto *scroll = peer->card().findChild<QAbstractScrollArea *>();
  ASSERT_NE(scroll, nullptr);
  scroll->setFocus(Qt::MouseFocusReason);
  ASSERT_FALSE(chart->hasFocus());
  auto *close = peer->card().findChild<QToolButton *>();
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(peer->card().isVisible());
  EXPECT_TRUE(chart->hasFocus());
  const int offset = controller.scrollOffset();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(controller.scrollOffset(), offset + 5);
}

TEST_F(KLineChartTest, TouchTapsToggleTheCrosshairAndPinchZooms) {
  QPointingDevice *screen = QTest::createTouchDevice();
  const QPoint candle = candlePoint(40).toPoint();
  const int index = *controller.indexFromX(candle.x(), 744, slot());
  const auto tap = [&] {
    QTest::touchEvent(chart.get(), screen).press(0, candle);
    QTest::touchEvent(chart.get(), screen).release(0, candle);
    QCoreApplication::processEvents();
  };
  tap();
  EXPECT_TRUE(controller.crosshairVisible());
  EXPECT_EQ(controller.crosshairIndex(), index);
  tap();  // the same candle again: off
  EXPECT_FALSE(controller.crosshairVisible());
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1], std::nullopt);

  // Fingers 100 px apart, then 125: a scale of 1.25.
  QTest::touchEvent(chart.get(), screen).press(0, {300, 200}).press(1, {400, 200});
  QTest::touchEvent(chart.get(), screen).move(0, {300, 200}).move(1, {400, 200});
  QTest::touchEvent(chart.get(), screen).move(0, {300, 200}).move(1, {425, 200});
  QTest::touchEvent(chart.get(), screen).release(0, {300, 200}).release(1, {425, 200});
  QCoreApplication::processEvents();
  EXPECT_EQ(controller.visibleCount(), 64);  // 80 / 1.25
}

// Pictures of the hover and the pinned card in both themes, written when
// PELLOQ_CHART_SHOTS names a folder.
TEST_F(KLineChartTest, CardPictures) {
  const QString dir = qEnvironmentVariable("PELLOQ_CHART_SHOTS");
  if (dir.isEmpty()) GTEST_SKIP() << "set PELLOQ_CHART_SHOTS to a folder to write the pictures";
  QDir().mkpath(dir);
  for (const QSize size : {QSize(1280, 800), QSize(960, 640)})
    for (const bool light : {false, true}) {
      useTheme(light);
      peer->setHoverDelay(1);
      chart->resize(size);
      paint();
      const auto target = firstFractal(controller);
      ASSERT_TRUE(target.has_value());
      hover(*chart, target->rect.center());
      ASSERT_TRUE(spinUntil([&] { return peer->card().isVisible(); }, 5000));
      paint();
      const QString theme = (light ? QStringLiteral("light_") : QStringLiteral("dark_")) +
                            QString::number(size.width());
      chart->grab().save(dir + QStringLiteral("/card_hover_") + theme + QStringLiteral(".png"));
      click(*chart, target->rect.center());
      paint();
      chart->grab().save(dir + QStringLiteral("/card_pinned_") + theme + QStringLiteral(".png"));
      click(*chart, {2, 2});
    }
}

}  // namespace

namespace {

TEST(ChartExplanationCardPlacement, WidthLeftTopAndHeightFollowThePlotAndView) {
  struct Case {
    QPointF anchor;
    double plotWidth, viewHeight;
    int width;
    QPoint at;
    int maxHeight;
  };
  const Case cases[] = {
      {{100, 100}, 250, 600, 242, {4, 112}, 290},  // narrow plot: left 4 whatever the anchor
      {{10, 100}, 250, 600, 242, {4, 112}, 290},
      {{100, 50}, 1000, 200, 300, {112, 4}, 192},     // low view: top 4, at most 192 high
      {{900, 50}, 1000, 600, 300, {588, 62}, 290},    // no room on the right: to the left
      {{100, 500}, 1000, 600, 300, {112, 300}, 290},  // kept 300 above the bottom
      {{50, 50}, 100, 50, 180, {4, 4}, 80},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(pq::ChartExplanationCard::cardWidth(c.plotWidth), c.width);
    EXPECT_EQ(pq::ChartExplanationCard::cardPosition(c.anchor, c.plotWidth, c.viewHeight), c.at)
        << c.anchor.x() << "," << c.anchor.y();
    EXPECT_EQ(pq::ChartExplanationCard::maxHeight(c.viewHeight), c.maxHeight);
  }
}

}  // namespace

namespace {

// The labels a user sees on the card.
QStringList visibleTexts(const pq::ChartExplanationCard &card) {
  QStringList texts;
  for (const QLabel *l : card.findChildren<QLabel *>())
    if (l->isVisibleTo(&card)) texts << l->text();
  return texts;
}

TEST(ChartExplanationCardContent, ANewTargetReplacesEveryTextOfTheLastOne) {
  pq::ChartExplanationCard card;
  card.resize(300, 290);
  pq::ChartExplanationContent top{QStringLiteral("顶分型 · C2"),
                                  QStringLiteral("第一段说明"),
                                  {{QStringLiteral("时间"), QStringLiteral("2024-03-15 09:30")}},
                                  {QStringLiteral("第一条原因")},
                                  QStringLiteral("第一段脚注")};
  pq::ChartExplanationContent bottom{
      QStringLiteral("底分型 · D2"), QStringLiteral("第二段说明"), {}, {}, std::nullopt};
  card.show(top, false);
  QCoreApplication::processEvents();
  card.show(bottom, true);
  QCoreApplication::processEvents();
  const QStringList texts = visibleTexts(card);
  EXPECT_TRUE(texts.contains(QStringLiteral("底分型 · D2")));
  for (const QString &old : {top.title, top.fields[0].value, top.footer.value()})
    for (const QString &t : texts) EXPECT_FALSE(t.contains(old)) << old.toStdString();
  EXPECT_FALSE(texts.contains(QStringLiteral("点击标识可固定详情"))) << "a pinned card has no hint";
  card.show(top, false);
  QCoreApplication::processEvents();
  EXPECT_EQ(visibleTexts(card).filter(QStringLiteral("顶分型 · C2")).size(), 1);
  EXPECT_TRUE(visibleTexts(card).contains(QStringLiteral("点击标识可固定详情")));
}

}  // namespace
