// The 分时 view and its input: a click puts the crosshair on the minute
// under the pointer, which it then follows until the next click; the arrow
// keys step it a minute at a time from the last one, Escape hides it; the
// owner hears the minute's bar time each time it moves.
#include "ui/chart/intraday_chart.h"

#include "chart/intraday_controller.h"
#include "chart/intraday_fixtures.h"
#include "chart/intraday_layout.h"
#include "support/stand_in_harness.h"
#include "ui/ui_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace intradaytest;
using pqtest::spinUntil;

class IntradayChartTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    std::vector<pq::ChanBar> bars;
    appendMinutes(bars, QDate(2026, 12, 15), QTime(9, 31), QTime(10, 30),
                  [](int k) { return 20 + 0.01 * k; });
    controller.setBars(bars);
    view = std::make_unique<pq::IntradayChart>(controller);
    view->resize(800, 500);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->onCrosshairChanged = [this](std::optional<std::int64_t> t) { reported.push_back(t); };
  }
  QPoint atSlot(int slot) const {
    const pq::IntradayLayout l = pq::IntradayLayout::of(QSizeF(view->size()), controller.day());
    return QPoint(int(l.time.x(slot)), int(l.priceTop) + 40);
  }
  std::int64_t timeOf(int slot) const { return controller.day().seconds[std::size_t(slot)]; }

  pq::IntradayController controller;
  std::unique_ptr<pq::IntradayChart> view;
  std::vector<std::optional<std::int64_t>> reported;
};

TEST_F(IntradayChartTest, AClickPutsTheCrosshairOnItsMinuteWhichFollowsThePointerUntilTheNext) {
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, atSlot(10));
  EXPECT_EQ(controller.crosshairSlot(), 10);
  QTest::mouseMove(view.get(), atSlot(20));
  ASSERT_TRUE(spinUntil([&] { return controller.crosshairSlot() == 20; }, 5000));
  // Past the last minute traded, it stays on that one.
  QTest::mouseMove(view.get(), atSlot(200));
  ASSERT_TRUE(spinUntil([&] { return controller.crosshairSlot() == 59; }, 5000));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, atSlot(30));
  EXPECT_FALSE(controller.crosshairSlot());
  EXPECT_EQ(reported, (std::vector<std::optional<std::int64_t>>{timeOf(10), timeOf(20), timeOf(59),
                                                                std::nullopt}));
}

TEST_F(IntradayChartTest, TheArrowKeysStepAMinuteFromTheLastAndEscapeHidesTheCrosshair) {
  view->setFocus();
  const struct {
    Qt::Key key;
    std::optional<int> slot;
  } steps[] = {
      {Qt::Key_Left, 59},  // from nothing: the last minute
      {Qt::Key_Left, 58}, {Qt::Key_Right, 59}, {Qt::Key_Right, 59},  // no further
      {Qt::Key_Home, 0},  {Qt::Key_Left, 0},   {Qt::Key_Escape, std::nullopt},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.key);
    QTest::keyClick(view.get(), s.key);
    EXPECT_EQ(controller.crosshairSlot(), s.slot);
  }
  EXPECT_EQ(reported, (std::vector<std::optional<std::int64_t>>{timeOf(59), timeOf(58), timeOf(59),
                                                                timeOf(0), std::nullopt}))
      << "only moves are told";
}

}  // namespace
