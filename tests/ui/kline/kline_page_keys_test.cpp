// The K-line screen and the keyboard: the chart takes the keys back when
// what the screen opened closes, PageUp / PageDown step through the
// watchlist, and F5 goes between 分时 and the K-line period.
#include "ui/kline/kline_page_fixture.h"

#include "core/storage/storage_service.h"
#include "ui/chart/intraday_chart.h"
#include "ui/kline/kline_alert_panel.h"
#include "ui/kline/kline_detail_section.h"
#include "ui/kline/kline_help_sheet.h"
#include "ui/kline/kline_indicator_bar.h"
#include "ui/kline/kline_stock_profile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>

#include <functional>

namespace {

using namespace klinetest;
using pqtest::spinUntil;
namespace bj = boost::json;

// The open top-level window of type T, or nullptr.
template <typename T>
T *openWindow() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) return t;
  return nullptr;
}

// Waits until a window of type T is open and has the keys, as it has before
// a trader can close it.
template <typename T>
bool opened() {
  return spinUntil(
      [] {
        T *w = openWindow<T>();
        return w && w->windowHandle() && QGuiApplication::focusWindow() == w->windowHandle();
      },
      5000);
}

class KLinePageKeysTest : public KLinePageFixture {
 protected:
  // The page shown and active, both levels of the dual view filled.
  pq::KLinePage &openActive(pq::DualViewMode mode) {
    fillAll(QDate(2026, 12, 14));
    pq::KLinePage &p = openFocused();
    p.resize(1280, 800);
    p.show();
    p.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&p));
    p.setDualViewMode(mode);
    settle();
    return p;
  }
};

// ---------------------------------------------------------------- focus

TEST_F(KLinePageKeysTest, TheChartThatHadTheKeysTakesThemBackWhenWhatTheScreenOpenedCloses) {
  using Role = pq::KLineChartRole;
  const auto chartOf = [](pq::KLinePage &p, Role role) {
    return role == Role::main ? p.chart() : p.secondaryChart();
  };
  const auto panelOf = [](pq::KLinePage &p, Role role) {
    return p.findChild<pq::KLineChartPanel *>(
        QLatin1String(role == Role::main ? "klineMainPanel" : "klineSubPanel"));
  };
  const auto chip = [&](pq::KLinePage &p, Role role, const char *text) {
    for (auto *b : panelOf(p, role)->findChildren<QToolButton *>(QStringLiteral("indicatorChip")))
      if (b->text() == QString::fromUtf8(text)) return b;
    return static_cast<QToolButton *>(nullptr);
  };
  struct Case {
    const char *what;
    Role focused;  // the chart that had the keys before
    Role back;     // the chart that has them after
    // Opens it from the screen and closes it as the trader would.
    std::function<void(pq::KLinePage &)> openAndClose;
  };
  const Case cases[] = {
      {"help sheet", Role::secondary, Role::secondary,
       [&](pq::KLinePage &p) {
         QTest::mouseClick(panelOf(p, Role::secondary)->helpButton(), Qt::LeftButton);
         ASSERT_TRUE(opened<pq::KLineHelpSheet>());
         QTest::keyClick(openWindow<pq::KLineHelpSheet>(), Qt::Key_Escape);
       }},
      {"alert dialog", Role::main, Role::main,
       [&](pq::KLinePage &p) {
         QTest::mouseClick(chip(p, Role::main, "预警"), Qt::LeftButton);
         ASSERT_TRUE(opened<pq::KLineAlertPanel>());
         openWindow<pq::KLineAlertPanel>()->reject();
       }},
      {"profile dialog", Role::secondary, Role::secondary,
       [&](pq::KLinePage &p) {
         QTest::mouseClick(p.findChild<QToolButton *>(QStringLiteral("klineProfileInfo")),
                           Qt::LeftButton);
         ASSERT_TRUE(opened<pq::StockProfileDialog>());
         openWindow<pq::StockProfileDialog>()->reject();
       }},
      {"opportunity sheet", Role::secondary, Role::secondary,
       [&](pq::KLinePage &p) {
         pq::ChanSignalOpportunity o;
         o.id = QStringLiteral("o1");
         o.status = QStringLiteral("Confirmed");
         o.direction = QStringLiteral("Buy");
         o.period = QStringLiteral("1d");
         o.title = QStringLiteral("回抽不破中枢上沿");
         pq::ChanData data = *p.chartController().chanData();
         data.currentStructureOpportunities = {o};
         p.findChild<pq::KLineDetailSection *>(QStringLiteral("klineDetail"))
             ->setSnapshot(data, p.signalStrategyId());
         auto *row = p.findChild<QWidget *>(QStringLiteral("detailSummaryOpportunity"));
         ASSERT_TRUE(row && row->isVisibleTo(&p));
         QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, row->height() / 2));
         ASSERT_TRUE(opened<pq::OpportunitySheet>());
         openWindow<pq::OpportunitySheet>()->close();
       }},
      {"explanation card", Role::main, Role::main,
       [&](pq::KLinePage &p) {
         pq::ChartExplanationCard &card = pq::KLineChartTestPeer(*p.chart()).card();
         card.show(
             pq::ChartExplanationContent{
                 QStringLiteral("中枢"), QStringLiteral("三笔重叠"), {}, {}, std::nullopt},
             true);
         // The trader scrolled the card: the keys are in it when it closes.
         card.findChild<QScrollArea *>()->setFocus();
         ASSERT_FALSE(p.chart()->hasFocus());
         card.hide();
       }},
      {"help sheet while the second chart went", Role::secondary, Role::main,
       [&](pq::KLinePage &p) {
         QTest::mouseClick(panelOf(p, Role::secondary)->helpButton(), Qt::LeftButton);
         ASSERT_TRUE(opened<pq::KLineHelpSheet>());
         p.setDualViewMode(pq::DualViewMode::none);
         openWindow<pq::KLineHelpSheet>()->reject();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    pq::KLinePage &p = openActive(pq::DualViewMode::horizontal);
    chartOf(p, c.focused)->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(chartOf(p, c.focused)->hasFocus());
    c.openAndClose(p);
    EXPECT_TRUE(
        spinUntil([&] { return chartOf(p, c.back) && chartOf(p, c.back)->hasFocus(); }, 5000))
        << "the keys are with "
        << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                        : "nobody");
    page.reset();
    pqtest::spinFor(20);
  }
}

// ---------------------------------------------------------------- PageUp / PageDown

TEST_F(KLinePageKeysTest, PageUpAndPageDownOpenTheWatchlistsNeighboursWrappingAtEitherEnd) {
  // The page shows sh600519 (kCode).
  const struct {
    std::vector<const char *> watchlist;
    Qt::Key key;
    const char *opened;  // nullptr: nothing opens
  } cases[] = {
      {{"sz000001", "sh600519", "sh600000"}, Qt::Key_PageDown, "sh600000"},
      {{"sz000001", "sh600519", "sh600000"}, Qt::Key_PageUp, "sz000001"},
      {{"sh600519", "sz000001", "sh600000"}, Qt::Key_PageUp, "sh600000"},    // wraps to the last
      {{"sz000001", "sh600000", "sh600519"}, Qt::Key_PageDown, "sz000001"},  // to the first
      {{"sz000001", "sh600000"}, Qt::Key_PageDown, "sz000001"},              // not held: the first
      {{"sz000001", "sh600000"}, Qt::Key_PageUp, "sh600000"},                // not held: the last
      {{"600519"}, Qt::Key_PageDown, nullptr},                               // only itself
      {{}, Qt::Key_PageDown, nullptr},
  };
  RecordingNavigator nav;
  pq::Navigator::setRoot(&nav);
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.watchlist.size()) + (c.opened ? c.opened : " none"));
    pq::StorageService::set(pq::WatchlistNotifier::storageKey, QStringLiteral("[]"));
    watchlist = std::make_unique<pq::WatchlistNotifier>(*quotes);
    for (const char *code : c.watchlist) {
      pq::WatchStock s;
      s.code = QString::fromLatin1(code);
      watchlist->add(s);
    }
    pq::KLinePage &p = openActive(pq::DualViewMode::horizontal);
    p.selectPeriod(pq::KLineChartRole::main, QStringLiteral("30m"));
    nav.pushed.clear();
    QTest::keyClick(p.chart(), c.key);
    QCoreApplication::processEvents();
    if (c.opened) {
      ASSERT_EQ(nav.pushed.size(), 1);
      EXPECT_EQ(nav.pushed.front(), pq::klineLocation(QString::fromLatin1(c.opened)));
      // The next screen opens as this one was left.
      EXPECT_EQ(savedSettings().period, QStringLiteral("30m"));
      EXPECT_EQ(savedSettings().dualViewMode, pq::DualViewMode::horizontal);
    } else {
      EXPECT_TRUE(nav.pushed.isEmpty());
    }
    page.reset();
    watchlist.reset();
  }
  pq::Navigator::setRoot(nullptr);
}

// ---------------------------------------------------------------- F5

TEST_F(KLinePageKeysTest, F5SwitchesBetweenIntradayAndTheKLinePeriodLastShown) {
  pq::KLinePage &p = openActive(pq::DualViewMode::none);
  const auto tab = [&](const char *period) {
    return p.findChild<QToolButton *>(QStringLiteral("periodTab_") + QLatin1String(period));
  };
  const auto f5 = [&] {
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &p, Qt::Key_F5);
  };
  const struct {
    const char *what;
    std::function<void()> act;
    bool intraday;
    const char *period;
    const char *title;  // the window title's period
  } steps[] = {
      {"F5 from the daily chart", f5, true, "1d", "分时"},
      {"F5 from the 分时 view", f5, false, "1d", "日K"},
      {"the 30分 tab", [&] { QTest::mouseClick(tab("30m"), Qt::LeftButton); }, false, "30m",
       "30分"},
      {"F5", f5, true, "30m", "分时"},
      {"the 5分 tab from 分时", [&] { QTest::mouseClick(tab("5m"), Qt::LeftButton); }, false, "5m",
       "5分"},
      {"F5 with the keys on a period tab",
       [&] {
         tab("1m")->setFocus();
         f5();
       },
       true, "5m", "分时"},
      {"F5 once more", f5, false, "5m", "5分"},
  };
  p.chart()->setFocus();
  for (const auto &s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    settle();
    EXPECT_EQ(p.intradayShown(), s.intraday);
    EXPECT_EQ(p.currentPeriod(), QLatin1String(s.period));
    EXPECT_TRUE(p.windowTitle().endsWith(QString::fromUtf8(s.title)))
        << qPrintable(p.windowTitle());
    ASSERT_TRUE(p.chart());
    EXPECT_EQ(p.chart()->isVisible(), !s.intraday);
    if (p.intradayChart()) {
      EXPECT_EQ(p.intradayChart()->isVisible(), s.intraday);
    }
  }
}

TEST_F(KLinePageKeysTest, PageDownFromIntradayOpensTheNextCodeInIntradayToo) {
  pq::StorageService::set(pq::WatchlistNotifier::storageKey, QStringLiteral("[]"));
  watchlist = std::make_unique<pq::WatchlistNotifier>(*quotes);
  for (const char *code : {"sh600519", "sz000001"}) {
    pq::WatchStock s;
    s.code = QString::fromLatin1(code);
    watchlist->add(s);
  }
  RecordingNavigator nav;
  pq::Navigator::setRoot(&nav);
  pq::KLinePage &p = openActive(pq::DualViewMode::none);
  p.selectPeriod(pq::KLineChartRole::main, QStringLiteral("30m"));
  p.chart()->setFocus();
  QTest::keyClick(p.chart(), Qt::Key_F5);
  ASSERT_TRUE(p.intradayShown());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
  QCoreApplication::processEvents();
  ASSERT_EQ(nav.pushed.size(), 1);
  EXPECT_EQ(nav.pushed.front(), pq::klineLocation(QStringLiteral("sz000001")));
  EXPECT_TRUE(savedSettings().intraday);
  EXPECT_EQ(savedSettings().period, QStringLiteral("30m"));
  // The next screen, as the navigator would open it.
  page.reset();
  pq::KLinePageDeps deps;
  deps.client = client.get();
  deps.watchlist = watchlist.get();
  pq::KLinePage next(deps, QStringLiteral("sz000001"), std::nullopt);
  EXPECT_TRUE(next.intradayShown());
  EXPECT_EQ(next.currentPeriod(), QStringLiteral("30m"));
  EXPECT_TRUE(next.title().endsWith(QStringLiteral("· 分时")));
  pq::Navigator::setRoot(nullptr);
}

// An overlay that counts the PageDown and F5 presses it is given.
class PagingOverlay : public QWidget {
 public:
  using QWidget::QWidget;
  int pageDowns = 0;
  int refreshes = 0;

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_PageDown) ++pageDowns;
    if (event->key() == Qt::Key_F5) ++refreshes;
  }
};

// The keys are the screen's wherever in it they are, but an overlay in the
// same window that holds them keeps them (to page its own list, or reload
// it with F5 as the broadcast screen does).
TEST_F(KLinePageKeysTest, PageDownAndF5WorkFromAnyPartOfTheScreenButAnOverlayOverItKeepsThem) {
  pq::StorageService::set(pq::WatchlistNotifier::storageKey, QStringLiteral("[]"));
  watchlist = std::make_unique<pq::WatchlistNotifier>(*quotes);
  pq::WatchStock s;
  s.code = QStringLiteral("sz000001");
  watchlist->add(s);
  RecordingNavigator nav;
  pq::Navigator::setRoot(&nav);
  fillAll(QDate(2026, 12, 14));
  pq::KLinePage &p = openFocused();
  // In a window with an overlay beside it, as the broadcast screen opens.
  QWidget window;
  window.resize(1280, 800);
  p.setParent(&window);
  p.setGeometry(window.rect());
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  PagingOverlay overlay(&window);
  overlay.setFocusPolicy(Qt::StrongFocus);
  QWidget *tab = p.findChild<QToolButton *>(QStringLiteral("periodTab_5m"));
  const struct {
    const char *what;
    QWidget *focus;
    Qt::Key key;
    int opened;
    bool intraday;  // the screen shows 分时 after the key
    int overlayPages;
    int overlayRefreshes;
  } cases[] = {
      {"PageDown on a period tab", tab, Qt::Key_PageDown, 1, false, 0, 0},
      {"F5 on a period tab", tab, Qt::Key_F5, 0, true, 0, 0},
      {"PageDown on an overlay", &overlay, Qt::Key_PageDown, 0, true, 1, 0},
      {"F5 on an overlay", &overlay, Qt::Key_F5, 0, true, 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    nav.pushed.clear();
    c.focus->show();
    c.focus->setFocus();
    ASSERT_TRUE(spinUntil([&] { return c.focus->hasFocus(); }, 5000));
    QTest::keyClick(c.focus, c.key);
    EXPECT_EQ(nav.pushed.size(), c.opened);
    EXPECT_EQ(p.intradayShown(), c.intraday);
    EXPECT_EQ(overlay.pageDowns, c.overlayPages);
    EXPECT_EQ(overlay.refreshes, c.overlayRefreshes);
  }
  p.setParent(nullptr);
  page.reset();
  pq::Navigator::setRoot(nullptr);
}

}  // namespace
