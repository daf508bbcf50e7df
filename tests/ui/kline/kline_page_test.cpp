// The K-line screen of a stock against a scriptable server and quote peer,
// with the store filled directly and the clock fixed: the live price on the
// last bar, period taps, the loading time-out, a retired strategy, dual view
// and linked crosshairs, refresh.
#include "ui/kline/kline_page_fixture.h"

namespace {

using namespace klinetest;
using pqtest::spinUntil;
namespace bj = boost::json;

class KLinePageTest : public KLinePageFixture {};

// ---------------------------------------------------------------- live price

TEST_F(KLinePageTest, UnreadableBarsCoverTheChartUntilAWholeSeriesArrives) {
  const QDate day(2026, 12, 14);
  fillAll(day);
  pq::KLinePage &p = openFocused();
  const auto cover = [&]() -> QString {
    auto *text = p.findChild<QWidget *>(QStringLiteral("klineMainPanel"))
                     ->findChild<QLabel *>(QStringLiteral("klineLoadingText"));
    return text && text->isVisibleTo(&p) ? text->text() : QString();
  };
  ASSERT_EQ(cover(), "");
  bj::array spoiled = dailyBars(day);
  spoiled[3].as_object()["H"] = "1700.5";
  fillLevel("3", spoiled);
  EXPECT_EQ(cover(), "数据异常，正在重新同步");
  fillLevel("3", dailyBars(day));
  EXPECT_EQ(cover(), "");
  EXPECT_EQ(p.chartController().bars().size(), 20u);
}

TEST_F(KLinePageTest, TodaysQuoteMovesTheLastBarAndAQuoteFromYesterdayIsIgnored) {
  fillAll(QDate(2026, 12, 14));
  quoteBody = quoteLine(130.5, 118, QStringLiteral("20261214100459"));
  pq::KLinePageOptions options;
  options.quoteInterval = std::chrono::milliseconds(30);
  pq::KLinePage &p = open(options);
  ASSERT_TRUE(spinUntil([&] { return p.chartController().displayBars().hasLivePrice(); }, 5000));
  EXPECT_EQ(p.chartController().displayBars().back().ohlcv.close, 130.5);
  EXPECT_EQ(p.chartController().bars().size(), 20u) << "moved, not appended";
  EXPECT_EQ(p.dayOpen(), 118);
  EXPECT_EQ(p.stockName(), QStringLiteral("贵州茅台"));

  // Yesterday's quote still updates the day fields, but not the bar.
  quoteBody = quoteLine(90, 88, QStringLiteral("20261211145959"));
  ASSERT_TRUE(spinUntil([&] { return p.dayPrice() == 90; }, 5000));
  pqtest::spinFor(100);
  ASSERT_TRUE(p.chartController().displayBars().hasLivePrice());
  EXPECT_EQ(p.chartController().displayBars().back().ohlcv.close, 130.5);

  // Today's next quote moves it again.
  quoteBody = quoteLine(131, 118, QStringLiteral("20261214100500"));
  ASSERT_TRUE(spinUntil([&] { return p.dayPrice() == 131; }, 5000));
  EXPECT_EQ(p.chartController().displayBars().back().ohlcv.close, 131);
}

// The exchange's clock decides which bar is today's: at 09:40 in Shanghai a
// computer in New York is still on the evening before.
TEST_F(KLinePageTest, OnlyTodaysBarOnTheExchangesClockTakesTheLivePrice) {
  pqtest::ZoneOverride newYork("America/New_York");
  now = QDateTime(QDate(2026, 12, 15), QTime(9, 40), pq::exchangeTimeZone());
  ASSERT_NE(now.toLocalTime().date(), now.date()) << "the zone override took no effect";
  const struct {
    const char *level;
    const char *period;
    QDate lastDay;
    bool moved;
  } cases[] = {
      {"3", "1d", QDate(2026, 12, 15), true},
      {"3", "1d", QDate(2026, 12, 14), false},  // the computer's today
      {"0", "1m", QDate(2026, 12, 15), true},
      {"0", "1m", QDate(2026, 12, 14), false},
  };
  pq::KLinePageOptions options;
  options.quoteInterval = std::chrono::milliseconds(30);
  double price = 70;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.period) + " " + c.lastDay.toString(Qt::ISODate).toStdString());
    store().clearChanData(kCode);
    // The minute chart's last bar is the quote's bar (09:41) on its day.
    if (QLatin1String(c.level) == QLatin1String("3"))
      fillLevel("3", dailyBars(c.lastDay));
    else
      fillLevel("0", minuteBars(QDateTime(c.lastDay, QTime(9, 41)), 1));
    if (!page) openFocused(options);
    page->selectPeriod(pq::KLineChartRole::main, QString::fromLatin1(c.period));
    ASSERT_EQ(page->currentPeriod(), QLatin1String(c.period));
    ASSERT_EQ(page->chartController().bars().size(), 20u);
    const double close = page->chartController().bars().back().ohlcv.close;
    price += 1;
    quoteBody = quoteLine(price, 70, QStringLiteral("20261215094000"));
    ASSERT_TRUE(spinUntil([&] { return page->dayPrice() == price; }, 5000));
    EXPECT_EQ(page->chartController().displayBars().hasLivePrice(), c.moved);
    EXPECT_EQ(page->chartController().displayBars().back().ohlcv.close, c.moved ? price : close);
  }
}

// ---------------------------------------------------------------- periods and loading

// Counts the window title's changes: one per period actually applied.
class TitleChanges : public QObject {
 public:
  explicit TitleChanges(QWidget *w) { w->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::WindowTitleChange) ++count;
    return false;
  }
};

TEST_F(KLinePageTest, QuickPeriodTapsShowEachTabButApplyOnlyTheLast) {
  fillAll(QDate(2026, 12, 14));
  pq::KLinePage &p = openFocused();
  ASSERT_EQ(p.currentPeriod(), "1d");
  const struct {
    std::vector<const char *> taps;
    const char *applied;
    const char *level;
    int titleChanges;
  } cases[] = {
      {{"1m", "5m", "30m"}, "30m", "2", 1},
      {{"5m", "30m"}, "30m", "2", 0},  // back to the period on screen: nothing
      {{"1m", "1m", "1d"}, "1d", "3", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.applied);
    TitleChanges titles(&p);
    const QString before = p.currentPeriod();
    for (const char *tap : c.taps) {
      pq::KLinePageTestPeer::tapPeriod(p, pq::KLineChartRole::main, QString::fromLatin1(tap));
      EXPECT_EQ(p.pendingPeriod(), QString::fromLatin1(tap)) << "the tab shows at once";
      EXPECT_EQ(p.currentPeriod(), before);
    }
    ASSERT_TRUE(spinUntil([&] { return !p.pendingPeriod(); }, 5000));
    pqtest::spinFor(20);
    EXPECT_EQ(p.currentPeriod(), QLatin1String(c.applied));
    EXPECT_EQ(titles.count, c.titleChanges);
    EXPECT_EQ(p.chartController().dataKey(), kCode + QLatin1Char('_') + QLatin1String(c.level));
  }
}

TEST_F(KLinePageTest, LoadingEndsAtTheTimeoutAndTheStoreStillFillsTheChart) {
  pq::KLinePageOptions options;
  options.loadingTimeout = std::chrono::milliseconds(1000);
  pq::KLinePage &p = open(options);
  ASSERT_TRUE(spinUntil([&] { return focusCount >= 1; }, 5000));
  EXPECT_TRUE(p.loading()) << "no bars yet";
  ASSERT_TRUE(spinUntil([&] { return !p.loading(); }, 5000));
  EXPECT_TRUE(log.contains(QStringLiteral("[kline] loading timeout, forcing hide")));
  fillAll(QDate(2026, 12, 14));
  EXPECT_EQ(p.chartController().bars().size(), 20u);
}

// Refreshing forgets the code's data and asks for all of it again; the
// snapshot that comes back is drawn even though its revision starts anew.
TEST_F(KLinePageTest, RefreshRefetchesEverythingAndDrawsWhatComesBack) {
  fillAll(QDate(2026, 12, 14));
  pq::KLinePageOptions options;
  options.loadingTimeout = std::chrono::milliseconds(300);
  pq::KLinePage &p = openFocused(options);
  p.setDualViewMode(pq::DualViewMode::horizontal);
  ASSERT_FALSE(p.loading());
  ASSERT_FALSE(p.loading2());
  const double oldClose = p.chartController().bars().back().ohlcv.close;

  auto refreshing = pqtest::startTask(pqtest::done(pq::KLinePageTestPeer::refresh(p)));
  EXPECT_FALSE(store().getChanData(kCode, QStringLiteral("3")));
  EXPECT_TRUE(p.loading());
  EXPECT_TRUE(p.loading2());
  ASSERT_TRUE(spinUntil([&] { return refreshing->done; }, 5000));
  EXPECT_TRUE(refreshing->error.isEmpty()) << qPrintable(refreshing->error);
  ASSERT_EQ(focusRequests().size(), 2u);
  EXPECT_TRUE(log.lines()
                  .filter(QStringLiteral("[socket] focusCode: sh600519"))
                  .last()
                  .contains(QStringLiteral("强制全量")));
  ASSERT_TRUE(spinUntil([&] { return !p.loading() && !p.loading2(); }, 5000));
  EXPECT_TRUE(log.contains(QStringLiteral("[kline] refresh loading timeout, forcing hide")));

  // The server's new answer: other closes on the same days.
  bj::array fresh = dailyBars(QDate(2026, 12, 14));
  for (auto &b : fresh) b.as_object()["B"].as_object()["C"] = 500;
  fillLevel("3", std::move(fresh));
  fillLevel("2", minuteBars(QDateTime(QDate(2026, 12, 14), QTime(10, 0)), 30));
  ASSERT_EQ(p.chartController().bars().size(), 20u);
  EXPECT_NE(p.chartController().bars().back().ohlcv.close, oldClose);
  EXPECT_EQ(p.chartController().bars().back().ohlcv.close, 500);
  ASSERT_TRUE(p.secondaryController());
  EXPECT_EQ(p.secondaryController()->bars().size(), 20u);
}

TEST_F(KLinePageTest, ARefusedRefreshEndsLoadingAndSaysWhy) {
  fillAll(QDate(2026, 12, 14));
  pq::KLinePage &p = openFocused();
  onFocus = [this](QWebSocket *s, const Message &m) { peer.reply(s, m, "行情服务繁忙", false); };
  pqtest::ToastLog toasts(&p);
  auto refreshing = pqtest::startTask(pqtest::done(pq::KLinePageTestPeer::refresh(p)));
  EXPECT_TRUE(p.loading());
  ASSERT_TRUE(spinUntil([&] { return refreshing->done; }, 10000));
  EXPECT_FALSE(p.loading());
  EXPECT_EQ(toasts.last(), QStringLiteral("刷新失败：行情服务繁忙"));
  EXPECT_TRUE(log.contains(QStringLiteral("[kline] refresh error: ")));
  // The screen keeps following the store.
  fillLevel("3", dailyBars(QDate(2026, 12, 15)));
  EXPECT_EQ(p.chartController().bars().back().ohlcv.time.toQString(), QStringLiteral("2026-12-15"));
}

// ---------------------------------------------------------------- strategy

TEST_F(KLinePageTest, ASavedStrategyTheServerNoLongerOffersIsReplacedAndSaved) {
  const struct {
    const char *saved;
    const char *shown;
  } cases[] = {{"retired", "beta"}, {"alpha", "alpha"}, {"", "beta"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.saved);
    page.reset();
    store().clearChanData(kCode);
    pq::KLineViewSettings saved;
    saved.signalStrategyId = QString::fromLatin1(c.saved);
    saveSettings(saved);
    fillAll(QDate(2026, 12, 14));
    store().handleChanStrategySignalBatchV1(
        bj::object{{"ContractVersion", 1},
                   {"Strategies", bj::array{strategy("alpha", "A"), strategy("beta", "B")}},
                   {"DefaultStrategyId", "beta"},
                   {"Results", bj::array{strategyResult("alpha"), strategyResult("beta")}}},
        kCode);
    pq::KLinePage &p = openFocused();
    EXPECT_EQ(p.signalStrategyId(), QLatin1String(c.shown));
    EXPECT_EQ(savedSettings().signalStrategyId, QLatin1String(c.shown)) << "saved at once";
    ASSERT_TRUE(p.chartController().chanData());
    EXPECT_EQ(p.chartController().chanData()->trendState,
              QStringLiteral("Trend-") + QLatin1String(c.shown));
  }
}

// ---------------------------------------------------------------- dual view

TEST_F(KLinePageTest, DualViewCyclesThroughItsModesBackToOneChart) {
  pq::KLineViewSettings saved;
  saved.splitRatio = 0.3;
  saved.crosshairLinked = true;
  saved.period2 = QStringLiteral("1m");
  saveSettings(saved);
  // The second chart's level ("30m" under a daily chart) comes later.
  const QDate day(2026, 12, 14);
  fillLevel("3", dailyBars(day));
  pq::KLinePage &p = openFocused();

  p.setDualViewMode(pq::DualViewMode::horizontal);
  EXPECT_EQ(p.dualViewMode(), pq::DualViewMode::horizontal);
  EXPECT_EQ(p.currentPeriod2(), "30m");
  EXPECT_DOUBLE_EQ(p.splitRatio(), 0.5);
  EXPECT_FALSE(p.crosshairLinked());
  pq::KLineController *second = p.secondaryController();
  ASSERT_TRUE(second);
  ASSERT_TRUE(p.secondaryChart());
  EXPECT_TRUE(p.loading2());
  const auto waiting = [&](const char *panel) -> QString {
    auto *text = p.findChild<QWidget *>(QString::fromLatin1(panel))
                     ->findChild<QLabel *>(QStringLiteral("klineLoadingText"));
    return text && text->isVisibleTo(&p) ? text->text() : QString();
  };
  EXPECT_EQ(waiting("klineSubPanel"), "正在加载副图...");
  EXPECT_EQ(waiting("klineMainPanel"), "");
  fillLevel("2", minuteBars(QDateTime(day, QTime(10, 0)), 30));
  EXPECT_FALSE(p.loading2());
  EXPECT_EQ(waiting("klineSubPanel"), "");
  EXPECT_EQ(second->bars().size(), 20u);

  p.setDualViewMode(pq::DualViewMode::vertical);
  EXPECT_EQ(p.dualViewMode(), pq::DualViewMode::vertical);
  EXPECT_EQ(p.secondaryController(), second);

  p.setDualViewMode(pq::DualViewMode::none);
  EXPECT_EQ(p.dualViewMode(), pq::DualViewMode::none);
  EXPECT_FALSE(p.secondaryController());
  EXPECT_FALSE(p.secondaryChart());
  EXPECT_EQ(p.findChildren<pq::KLineChart *>().size(), 1);
  // The store keeps moving with one chart on screen.
  fillLevel("2", minuteBars(QDateTime(day, QTime(10, 30)), 30));
  fillLevel("3", dailyBars(day.addDays(1)));
  EXPECT_EQ(p.chartController().bars().back().ohlcv.time.toQString(),
            day.addDays(1).toString(Qt::ISODate));
  page.reset();
  EXPECT_EQ(savedSettings().dualViewMode, pq::DualViewMode::none);
}

TEST_F(KLinePageTest, LinkedCrosshairsFollowEachOtherWithoutEcho) {
  pq::KLinePage &p = openDualOnSameDays();
  pq::KLinePageTestPeer::setCrosshairLinked(p, true);
  QCoreApplication::processEvents();
  ASSERT_TRUE(p.secondaryChart());
  pq::KLineController &main = p.chartController();
  pq::KLineController &sub = *p.secondaryController();
  pq::KLineChartTestPeer mainChart(*p.chart()), subChart(*p.secondaryChart());

  const auto moves = [&] { return std::pair(main.crosshairRevision(), sub.crosshairRevision()); };
  auto before = moves();
  mainChart.moveCrosshair(QPointF(p.chart()->width() - 80, 100));
  ASSERT_TRUE(main.crosshairVisible());
  ASSERT_TRUE(sub.crosshairVisible());
  EXPECT_EQ(moves(), std::pair(before.first + 1, before.second + 1)) << "each moved once";
  ASSERT_TRUE(main.selectedBarTimestamp() && sub.selectedBarTimestamp());
  EXPECT_EQ(*main.selectedBarTimestamp(), *sub.selectedBarTimestamp());

  before = moves();
  subChart.removeCrosshair();
  EXPECT_FALSE(sub.crosshairVisible());
  EXPECT_FALSE(main.crosshairVisible());
  EXPECT_EQ(moves(), std::pair(before.first + 1, before.second + 1));

  // Unlinked, each crosshair keeps to its chart.
  pq::KLinePageTestPeer::setCrosshairLinked(p, false);
  mainChart.moveCrosshair(QPointF(p.chart()->width() / 2, 100));
  EXPECT_TRUE(main.crosshairVisible());
  EXPECT_FALSE(sub.crosshairVisible());
}

TEST_F(KLinePageTest, AiAnalysisOpensWithTheCodeAndNamePercentEncoded) {
  RecordingNavigator nav;
  pq::Navigator::setRoot(&nav);
  const QString name = QStringLiteral("贵州 茅台&code=x?#%");
  pq::KLinePageDeps deps;
  page = std::make_unique<pq::KLinePage>(deps, kCode, name);
  auto *ai = page->findChild<QToolButton *>(QStringLiteral("klineAi"));
  ASSERT_TRUE(ai);
  EXPECT_EQ(ai->toolTip(), "AI分析");
  QTest::mouseClick(ai, Qt::LeftButton);
  pq::Navigator::setRoot(nullptr);
  ASSERT_EQ(nav.pushed.size(), 1);
  const QString location = nav.pushed.front();
  EXPECT_TRUE(location.startsWith("/ai?code=sh600519&name=")) << qPrintable(location);
  EXPECT_FALSE(location.contains(QLatin1Char(' ')) || location.contains(QLatin1Char('#')) ||
               location.contains(QStringLiteral("茅")))
      << qPrintable(location);
  const pq::AiRouteArgs args = pq::aiRouteArgs(pq::parseRouteLocation(location));
  EXPECT_EQ(args.code, kCode);
  EXPECT_EQ(args.name, name);
}

TEST_F(KLinePageTest, TheScreenshotWritesThePictureOfTheWholeWindowUnderCodePeriodAndTime) {
  QTemporaryDir dir;
  QString suggested;
  const QString path = dir.filePath(QStringLiteral("shot.png"));
  pq::setScreenshotPathChooser([&](QWidget *, const QString &offered) {
    suggested = offered;
    return path;
  });
  fillAll(QDate(2026, 12, 14));
  pq::KLinePage &p = openFocused();
  p.resize(1280, 800);
  p.show();
  auto *shot = p.findChild<QToolButton *>(QStringLiteral("klineScreenshot"));
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->toolTip(), "截图");
  QTest::mouseClick(shot, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return QFile::exists(path); }, 3000));
  pq::setScreenshotPathChooser({});
  const QImage image(path);
  EXPECT_EQ(image.size(), p.window()->size() * p.window()->devicePixelRatioF());
  const QString local = now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmm"));
  EXPECT_EQ(QFileInfo(suggested).fileName(), QStringLiteral("sh600519_1d_") + local + ".png");
}

TEST_F(KLinePageTest, TheNeighbouringLevelsChipsFollowTheChartsLevel) {
  const struct {
    const char *code;
    pq::MarketKind market;
    const char *period;
    bool higher, lower;
  } cases[] = {
      {"sh600519", pq::MarketKind::stock, "1d", false, true},
      {"sh600519", pq::MarketKind::stock, "1m", true, false},
      {"sh600519", pq::MarketKind::stock, "30m", true, true},
      {"qh:SHFE:rb2705", pq::MarketKind::futures, "30m", false, true},
      {"qh:SHFE:rb2705", pq::MarketKind::futures, "15s", true, false},
  };
  for (const auto &c : cases) {
    pq::KLineViewSettings s;
    s.period = QString::fromLatin1(c.period);
    s.save(c.market);
    // No client: the layout alone, at the saved period.
    pq::KLinePage p(pq::KLinePageDeps{}, QString::fromLatin1(c.code), std::nullopt);
    ASSERT_EQ(p.currentPeriod(), c.period);
    const auto shown = [&](const char *text) {
      for (auto *b : p.findChild<QWidget *>(QStringLiteral("klineMainPanel"))
                         ->findChildren<QToolButton *>(QStringLiteral("indicatorChip")))
        if (b->text() == QString::fromUtf8(text)) return b->isVisibleTo(&p);
      return false;
    };
    EXPECT_EQ(shown("大"), c.higher) << c.code << " " << c.period;
    EXPECT_EQ(shown("小"), c.lower) << c.code << " " << c.period;
    EXPECT_TRUE(shown("笔") && shown("MA60"));
  }
}

TEST_F(KLinePageTest, TheTitleNamesTheCodeInItsServerForm) {
  const struct {
    const char *code;
    std::optional<QString> name;
    const char *title;
  } cases[] = {
      {"600519", QStringLiteral("贵州茅台"), "贵州茅台 sh600519 · 日K"},
      {"sh600519", std::nullopt, "sh600519 · 日K"},
      {"000001", std::nullopt, "sz000001 · 日K"},
  };
  for (const auto &c : cases) {
    pq::KLinePage p(pq::KLinePageDeps{}, QString::fromLatin1(c.code), c.name);
    EXPECT_EQ(p.windowTitle(), QString::fromUtf8(c.title));
  }
}

}  // namespace
