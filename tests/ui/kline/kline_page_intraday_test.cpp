// The K-line screen's 分时 view against a scriptable server and quote peer:
// the tab before the periods, the day of the 1-minute level centred on the
// day before (or the quote's previous close), the polled price and the
// stream moving its last minute, crosshairs linked with the second chart,
// and an index, which has a chart but no profile.
#include "ui/kline/kline_page_fixture.h"

#include "chart/intraday_controller.h"
#include "chart/intraday_layout.h"
#include "ui/chart/intraday_chart.h"
#include "ui/kline/kline_indicator_bar.h"

namespace {

using namespace klinetest;
using pqtest::spinUntil;
namespace bj = boost::json;

// Minute bars of `day` ending `first`, `first` + 1 minute, ... (n of them),
// closes `close`, `close` + 1, ... and indices from `index`.
void appendMinutes(bj::array &out, QDate day, QTime first, int n, double close, int index) {
  for (int i = 0; i < n; ++i)
    out.emplace_back(
        bar(index + i, QDateTime(day, first.addSecs(60 * i)).toString(Qt::ISODate), close + i));
}

class KLinePageIntradayTest : public KLinePageFixture {
 protected:
  static constexpr double kYesterdayClose = 88;
  // Friday's last minutes, then Monday's from the open to 10:05 (35 minutes).
  void fillMinutes(bool withFriday = true) {
    bj::array bars;
    if (withFriday)
      appendMinutes(bars, QDate(2026, 12, 11), QTime(14, 51), 10, kYesterdayClose - 9, 0);
    appendMinutes(bars, QDate(2026, 12, 14), QTime(9, 31), 35, 100, 10);
    fillLevel("0", std::move(bars));
  }
  QToolButton *tab(const char *name) {
    return page->findChild<QToolButton *>(QString::fromLatin1(name));
  }
  pq::KLineChartPanel *mainPanel() {
    return page->findChild<pq::KLineChartPanel *>(QStringLiteral("klineMainPanel"));
  }
};

TEST_F(KLinePageIntradayTest,
       TheTabBeforeTheFirstPeriodShowsTheMinuteLevelsDayAndAPeriodTabGoesBack) {
  fillAll(QDate(2026, 12, 14));
  fillMinutes();
  pq::KLinePage &p = openFocused();
  p.show();
  settle();
  QToolButton *intraday = tab("periodTab_intraday");
  ASSERT_TRUE(intraday);
  EXPECT_EQ(intraday->text(), QStringLiteral("分时"));
  EXPECT_LT(intraday->x(), tab("periodTab_1m")->x()) << "before 1分";
  EXPECT_FALSE(p.findChild<QToolButton *>(QStringLiteral("period2Tab_intraday")))
      << "only the main chart offers it";

  QTest::mouseClick(intraday, Qt::LeftButton);
  settle();
  ASSERT_TRUE(p.intradayShown());
  EXPECT_EQ(p.currentPeriod(), "1d") << "kept for going back";
  EXPECT_TRUE(p.windowTitle().endsWith(QStringLiteral("· 分时"))) << qPrintable(p.windowTitle());
  EXPECT_TRUE(intraday->isChecked());
  EXPECT_FALSE(tab("periodTab_1d")->isChecked());
  ASSERT_TRUE(p.intradayChart());
  EXPECT_TRUE(p.intradayChart()->isVisible());
  EXPECT_FALSE(p.chart()->isVisible());
  EXPECT_FALSE(mainPanel()->jumpButton()->isVisible()) << "nothing to scroll to";
  EXPECT_FALSE(mainPanel()->subChip()->isVisible());
  for (auto *chip : p.findChildren<QToolButton *>(QStringLiteral("indicatorChip"))) {
    if (mainPanel()->isAncestorOf(chip)) {
      EXPECT_FALSE(chip->isVisible()) << qPrintable(chip->text());
    }
  }
  const pq::IntradayDay &day = p.intradayController()->day();
  EXPECT_EQ(day.dayKey, 20261214);
  EXPECT_EQ(day.lastSlot, 34) << "9:31 to 10:05";
  EXPECT_EQ(day.previousClose,
            (pq::PreviousClose{kYesterdayClose, pq::PreviousCloseSource::previousDayBars}));

  QTest::mouseClick(tab("periodTab_5m"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(p.intradayShown());
  EXPECT_EQ(p.currentPeriod(), "5m");
  EXPECT_TRUE(p.chart()->isVisible());
  EXPECT_FALSE(p.intradayChart()->isVisible());
  EXPECT_TRUE(tab("periodTab_5m")->isChecked());
  EXPECT_FALSE(intraday->isChecked());
}

TEST_F(KLinePageIntradayTest, ThePolledQuoteMovesTheLastMinuteAndCentresADayWithoutTheDayBefore) {
  fillAll(QDate(2026, 12, 14));
  fillMinutes(false);
  // 10:04:59 lies in the minute of the 10:05 bar; the change is from 96.
  quoteBody = quoteLine(140, 100, QStringLiteral("20261214100459"), 0, 44);
  pq::KLinePageOptions options;
  options.quoteInterval = std::chrono::milliseconds(30);
  pq::KLinePage &p = openFocused(options);
  QTest::mouseClick(tab("periodTab_intraday"), Qt::LeftButton);
  pq::IntradayController *intraday = p.intradayController();
  ASSERT_TRUE(intraday);
  ASSERT_TRUE(spinUntil([&] { return intraday->livePrice() == 140.0; }, 5000));
  const pq::IntradayDay &day = intraday->day();
  EXPECT_DOUBLE_EQ(day.price[34], 140);
  EXPECT_DOUBLE_EQ(day.high, 140);
  EXPECT_EQ(day.previousClose, (pq::PreviousClose{96, pq::PreviousCloseSource::quote}));

  // The next minute's quote no longer belongs to the last bar.
  quoteBody = quoteLine(141, 100, QStringLiteral("20261214100530"), 0, 45);
  ASSERT_TRUE(spinUntil([&] { return p.dayPrice() == 141; }, 5000));
  EXPECT_FALSE(intraday->livePrice());
  EXPECT_DOUBLE_EQ(intraday->day().price[34], 134);

  // The stream brings 10:06: the line grows by a minute.
  bj::array bars;
  appendMinutes(bars, QDate(2026, 12, 14), QTime(9, 31), 36, 100, 10);
  fillLevel("0", std::move(bars));
  EXPECT_EQ(intraday->day().lastSlot, 35);
  EXPECT_DOUBLE_EQ(intraday->day().price[35], 135);
}

TEST_F(KLinePageIntradayTest, LinkedCrosshairsGoBetweenTheMinuteAndTheSecondChartsBars) {
  fillAll(QDate(2026, 12, 14));
  fillMinutes();
  pq::KLinePage &p = openFocused();
  p.resize(1280, 800);
  p.show();
  p.setDualViewMode(pq::DualViewMode::horizontal);
  p.selectPeriod(pq::KLineChartRole::secondary, QStringLiteral("1m"));
  QTest::mouseClick(tab("periodTab_intraday"), Qt::LeftButton);
  pq::KLinePageTestPeer::setCrosshairLinked(p, true);
  settle();
  pq::IntradayChart *view = p.intradayChart();
  ASSERT_TRUE(view && view->isVisible());
  pq::KLineController &sub = *p.secondaryController();

  // A click on 9:40 puts the second chart's crosshair on its 9:40 bar.
  const pq::IntradayLayout l =
      pq::IntradayLayout::of(QSizeF(view->size()), p.intradayController()->day());
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(int(l.time.x(9)), int(l.priceTop) + 40));
  ASSERT_EQ(p.intradayController()->crosshairSlot(), 9);
  ASSERT_TRUE(sub.crosshairVisible());
  EXPECT_EQ(sub.selectedBarTimestamp(), p.intradayController()->crosshairTime());

  // And back: the second chart's last bar (10:05) puts it on the last minute.
  pq::KLineChartTestPeer(*p.secondaryChart())
      .moveCrosshair(QPointF(p.secondaryChart()->width() - 60, 100));
  ASSERT_TRUE(sub.selectedBarTimestamp());
  EXPECT_EQ(p.intradayController()->crosshairSlot(), 34);
  EXPECT_EQ(p.intradayController()->crosshairTime(), sub.selectedBarTimestamp());
  pq::KLineChartTestPeer(*p.secondaryChart()).removeCrosshair();
  EXPECT_FALSE(p.intradayController()->crosshairSlot());
}

TEST_F(KLinePageIntradayTest, AnIndexOpensItsChartWithoutAskingForAProfile) {
  ASSERT_TRUE(signIn());
  pq::KLinePageDeps deps;
  deps.client = client.get();
  deps.quotes = quotes.get();
  pq::KLinePageOptions options;
  options.now = [this] { return now; };
  page = std::make_unique<pq::KLinePage>(deps, QStringLiteral("sh000001"),
                                         QStringLiteral("上证指数"), options);
  page->show();
  ASSERT_TRUE(spinUntil([&] { return focusCount >= 1; }, 5000));
  pqtest::spinFor(100);
  EXPECT_EQ(page->title(), QStringLiteral("上证指数 sh000001 · 日K"));
  EXPECT_FALSE(page->findChild<QToolButton *>(QStringLiteral("klineProfileInfo")));
  EXPECT_TRUE(peer.receivedWithAction(QStringLiteral("GetStockProfile")).empty());
  ASSERT_FALSE(focusRequests().empty());
  EXPECT_EQ(focusRequests().front().code.value_or(QString()).toLower(), QStringLiteral("sh000001"))
      << "the index, not the bank sz000001";
}

}  // namespace
