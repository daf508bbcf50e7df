// The chart view on the stand-in's sh600519: focused over the wire into the
// store, handed to a controller as the K-line screen does, shown in a plain
// window and worked with the Part's gestures.
#include "chart/kline_controller.h"
#include "core/storage/storage_service.h"
#include "data/store/chan_data_store.h"
#include "support/kline_chart_test_peer.h"
#include "support/stand_in_harness.h"
#include "support/theme_test_peer.h"
#include "ui/chart/kline_chart.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

using pqtest::spinUntil;

void mouse(QWidget &w, QEvent::Type type, QPointF p, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
  QMouseEvent e(type, p, QPointF(w.mapToGlobal(p.toPoint())), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

void click(QWidget &w, QPointF p) {
  mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

TEST(ChartViewStandIn, Sh600519AnswersTheGesturesAndExplainsItsStructures) {
  QTemporaryDir prefs;
  pq::StorageService::close();
  QCoro::waitFor(pq::StorageService::init(prefs.path(), std::make_unique<pq::MemorySecretStore>()));
  pqtest::StandInProcess server({QStringLiteral("--warmup-ms"), QStringLiteral("0")});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  pqtest::SignedInSession session;
  ASSERT_TRUE(session.open(server));
  const QString code = QStringLiteral("sh600519");
  pq::ChanDataStore store;
  store.setActiveInstrument(code);
  const auto outcome = pqtest::focusWhenLoaded(
      session, code, store.buildCheckpoint(code, true), [&](const pq::NetSocketMessage &m) {
        if (m.doAction == QLatin1String("ChanStrategySignalBatchV1"))
          store.handleChanStrategySignalBatchV1(m.body, m.code);
        else if (m.doAction == QLatin1String("ChanSignalBatchV2"))
          store.handleChanSignalBatchV2(m.body, m.code);
        else
          store.handleChanPush(m.doAction, m.body, m.code);
      });
  ASSERT_TRUE(outcome.completed) << qPrintable(outcome.reply);

  // The 5-minute level with its neighbours, as the K-line screen hands them over.
  pq::KLineController controller;
  const auto snapshot = [&](const char *level) {
    const auto d = store.getChanData(code, QString::fromLatin1(level));
    return d ? std::optional<pq::ChanData>(d->selectSignalStrategy(d->defaultSignalStrategyId))
             : std::nullopt;
  };
  const auto own = snapshot("1");
  ASSERT_TRUE(own && own->bars.size() > 100);
  controller.updateConfig(controller.config().copyWith(
      {.showHigherLevelBi = true, .showLowerLevelBi = true, .maPeriods = std::vector<int>{5, 10}}));
  controller.setCrossLevelStructureSources(snapshot("2"), QStringLiteral("h"), snapshot("0"),
                                           QStringLiteral("l"), false);
  controller.setChanData(*own, store.getBarRevision(code, QStringLiteral("1")),
                         code + QStringLiteral("_1"));

  pq::KLineChart chart(controller);
  chart.setWindowTitle(QStringLiteral("sh600519 · 5分"));
  chart.resize(1200, 700);
  chart.show();
  std::vector<std::optional<std::int64_t>> crosshair;
  chart.onCrosshairChanged = [&](std::optional<std::int64_t> t) { crosshair.push_back(t); };
  chart.repaint();
  QCoreApplication::processEvents();
  ASSERT_FALSE(controller.renderHitTargets().empty()) << "the stand-in's structures were drawn";

  // Wheel with Control: more bars; plain wheel: older bars; keys: back and zoom.
  QWheelEvent ctrlDown(QPointF(300, 200), QPointF(300, 200), QPoint(), QPoint(0, -120),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&chart, &ctrlDown);
  EXPECT_EQ(controller.visibleCount(), 92);
  QWheelEvent down(QPointF(300, 200), QPointF(300, 200), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&chart, &down);
  EXPECT_GT(controller.scrollOffset(), 0);
  QTest::keyClick(&chart, Qt::Key_Left);
  QTest::keyClick(&chart, Qt::Key_Left);
  QTest::keyClick(&chart, Qt::Key_Left);
  EXPECT_EQ(controller.scrollOffset(), 0);
  QTest::keyClick(&chart, Qt::Key_Up);
  EXPECT_EQ(controller.visibleCount(), 80);
  // A drag to the right shows older bars.
  mouse(chart, QEvent::MouseButtonPress, {600, 300}, Qt::LeftButton, Qt::LeftButton);
  mouse(chart, QEvent::MouseMove, {700, 300}, Qt::NoButton, Qt::LeftButton);
  mouse(chart, QEvent::MouseButtonRelease, {700, 300}, Qt::LeftButton, Qt::NoButton);
  EXPECT_GT(controller.scrollOffset(), 0);
  controller.scrollToEnd();
  chart.repaint();

  // A click on a structure pins its card; a click anywhere closes it.
  const pq::ChartHitTarget *fractal = nullptr;
  for (const auto &t : controller.renderHitTargets())
    if (t.kind == pq::ChartHitTargetKind::fractal && !fractal) fractal = &t;
  ASSERT_NE(fractal, nullptr);
  const QPointF on = fractal->rect.center();
  click(chart, on);
  auto *card = chart.findChild<QFrame *>(QStringLiteral("chartExplanationCard"));
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->isVisible());
  const QString shots = qEnvironmentVariable("PELLOQ_CHART_SHOTS");
  if (!shots.isEmpty()) {
    QDir().mkpath(shots);
    chart.repaint();
    chart.grab().save(shots + QStringLiteral("/stand_in_sh600519_pinned.png"));
  }
  click(chart, {2, 2});
  EXPECT_FALSE(card->isVisible());

  // A click on a free candle starts the crosshair, which then follows the mouse.
  // Free: no structure is drawn there (which one is depends on the market).
  QPointF freeCandle;
  for (double x = 1100; x > 700 && freeCandle.isNull(); x -= 5) {
    const QPointF at(x, controller.plotTop() + controller.plotHeight() - 2);
    if (!controller.hitTestRenderTarget(at)) freeCandle = at;
  }
  ASSERT_FALSE(freeCandle.isNull());
  crosshair.clear();
  click(chart, freeCandle);
  ASSERT_FALSE(crosshair.empty());
  ASSERT_TRUE(crosshair.back().has_value());
  mouse(chart, QEvent::MouseMove, {900, 300}, Qt::NoButton, Qt::NoButton);
  ASSERT_TRUE(spinUntil([&] { return controller.crosshairX() == 900; }, 5000));
  EXPECT_TRUE(controller.crosshairVisible());
  if (!shots.isEmpty()) {
    chart.repaint();
    chart.grab().save(shots + QStringLiteral("/stand_in_sh600519_crosshair.png"));
  }
  click(chart, freeCandle);  // tracking off
  EXPECT_FALSE(controller.crosshairVisible());

  // Through the window system's input path, as a real pointer reaches the
  // window: resting on a structure shows its card after the delay (shortened
  // here), a click pins it, a click elsewhere closes it. With pictures asked
  // for, both themes at two sizes.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  pq::KLineChartTestPeer peer(chart);
  peer.setHoverDelay(50);
  QWindow *window = chart.windowHandle();
  const QSize sizes[] = {{1280, 800}, {960, 640}};
  for (const QSize size : sizes)
    for (const bool light : {false, true}) {
      if (shots.isEmpty() && (size != sizes[0] || light)) continue;
      pq::ClientThemeControllerTestPeer::setLight(light);
      pq::applyAppTheme(pq::buildAppTheme(light ? pq::Brightness::light : pq::Brightness::dark));
      chart.resize(size);
      ASSERT_TRUE(spinUntil([&] { return chart.size() == size; }, 5000));
      chart.repaint();
      QCoreApplication::processEvents();
      // A fractal in the middle third, so the card has room beside it.
      QPoint on;
      for (const auto &t : controller.renderHitTargets())
        if (t.kind == pq::ChartHitTargetKind::fractal && t.rect.center().x() > size.width() / 3 &&
            t.rect.center().x() < size.width() * 2 / 3)
          on = t.rect.center().toPoint();
      ASSERT_FALSE(on.isNull()) << size.width();
      QTest::mouseMove(window, QPoint(on.x() - 40, on.y()));
      QTest::mouseMove(window, on);
      ASSERT_TRUE(spinUntil([&] { return peer.card().isVisible(); }, 5000));
      EXPECT_FALSE(peer.card().pinned());
      const QString name = QStringLiteral("/stand_in_sh600519_%1_%2_")
                               .arg(light ? QStringLiteral("light") : QStringLiteral("dark"))
                               .arg(size.width());
      if (!shots.isEmpty()) chart.grab().save(shots + name + QStringLiteral("hover.png"));
      QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, on);
      EXPECT_TRUE(peer.card().isVisible());
      EXPECT_TRUE(peer.card().pinned());
      if (!shots.isEmpty()) chart.grab().save(shots + name + QStringLiteral("pinned.png"));
      QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
      EXPECT_FALSE(peer.card().isVisible());
      QTest::mouseMove(window, QPoint(2, 2));
    }
  pq::ClientThemeControllerTestPeer::setLight(false);
  pq::StorageService::close();
}

}  // namespace
