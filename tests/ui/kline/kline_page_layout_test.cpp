// The K-line screen's layout: what each part takes of the window at the
// usual sizes, the divider and the folded area, nothing cut or overlapping.
#include "ui/kline/kline_page_fixture.h"

#include "chart/kline_layout.h"
#include "core/storage/storage_service.h"
#include "ui/kline/kline_detail_area.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/pq_flow_layout.h"

#include <QTextDocumentFragment>

#include <cmath>

namespace {

using namespace klinetest;
using pqtest::spinUntil;
namespace bj = boost::json;

// Measured in the application's own look: its font and style sheets decide
// how wide a chip or a line is.
class ThemedPageTest : public KLinePageFixture {
 protected:
  void SetUp() override {
    KLinePageFixture::SetUp();
    pq::applyAppTheme(pq::buildAppTheme(pq::Brightness::dark));
  }
  void TearDown() override {
    KLinePageFixture::TearDown();
    qApp->setStyleSheet({});
  }
};

class KLinePageLayoutTest : public ThemedPageTest {};

// ---------------------------------------------------------------- layout

// Visible widgets under `root` that overlap a visible sibling or leave the
// root's rectangle. Floating buttons over a chart and what scrolls inside a
// scroll area are placed over others on purpose and are not compared.
QStringList layoutFaults(QWidget *root) {
  QStringList faults;
  const QRect bounds = root->rect();
  const auto name = [](const QWidget *w) {
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
  };
  std::function<void(QWidget *)> visit = [&](QWidget *parent) {
    QList<QWidget *> shown;
    for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (w->isVisibleTo(root) && !w->isWindow()) shown << w;
    for (QWidget *w : shown) {
      const QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
      if (!bounds.contains(r)) faults << name(w) + QStringLiteral(" cut by the window");
      if (auto *b = qobject_cast<QToolButton *>(w);
          b && !b->text().isEmpty() && b->width() < b->minimumSizeHint().width())
        faults << name(w) + QStringLiteral(" squeezed: ") + b->text();
    }
    const bool floating = parent->objectName() == QLatin1String("klineChartArea");
    for (int i = 0; i < shown.size() && !floating; ++i)
      for (int j = i + 1; j < shown.size(); ++j)
        if (shown[i]->geometry().intersects(shown[j]->geometry()))
          faults << name(shown[i]) + QStringLiteral(" overlaps ") + name(shown[j]);
    if (qobject_cast<QAbstractScrollArea *>(parent)) return;
    for (QWidget *w : shown) visit(w);
  };
  visit(root);
  return faults;
}

TEST_F(KLinePageLayoutTest, NothingOverlapsOrIsCutAtEitherWindowSizeInEveryLayout) {
  fillAll(QDate(2026, 12, 14));
  quoteBody = quoteLine(1500, 1490, QStringLiteral("20261214100000"));
  pq::KLinePage &p = openFocused();
  p.show();
  ASSERT_TRUE(spinUntil([&] { return p.dayPrice() > 0; }, 5000));
  auto *unfold = p.findChild<QToolButton *>(QStringLiteral("klineDetailToggle"));
  for (const bool unfolded : {false, true}) {
    if (p.detailExpanded() != unfolded) QTest::mouseClick(unfold, Qt::LeftButton);
    for (const QSize size : {QSize(1280, 800), QSize(960, 640)}) {
      p.resize(size);
      for (const auto mode :
           {pq::DualViewMode::none, pq::DualViewMode::horizontal, pq::DualViewMode::vertical}) {
        p.setDualViewMode(mode);
        settle();
        const QStringList faults = layoutFaults(&p);
        EXPECT_TRUE(faults.isEmpty()) << size.width() << "x" << size.height() << " mode "
                                      << int(mode) << " unfolded " << unfolded << ":\n"
                                      << qPrintable(faults.join(QLatin1Char('\n')));
      }
    }
  }
}

TEST_F(KLinePageLayoutTest, TheDividerSharesTheLengthAndADragMovesAndSavesTheRatioWithinItsEnds) {
  fillAll(QDate(2026, 12, 14));
  pq::KLinePage &p = openFocused();
  p.resize(1280, 800);
  p.show();
  const struct {
    pq::DualViewMode mode;
  } layouts[] = {{pq::DualViewMode::horizontal}, {pq::DualViewMode::vertical}};
  for (const auto &layout : layouts) {
    p.setDualViewMode(layout.mode);
    ASSERT_EQ(p.dualViewMode(), layout.mode);
    settle();
    auto *view = p.findChild<pq::KLineDualView *>();
    ASSERT_TRUE(view);
    pq::KLineSplitDivider *divider = view->divider();
    QWidget *first = p.findChild<QWidget *>(QStringLiteral("klineMainPanel"));
    QWidget *second = p.findChild<QWidget *>(QStringLiteral("klineSubPanel"));
    const bool across = layout.mode == pq::DualViewMode::horizontal;
    const auto length = [&](QWidget *w) { return across ? w->width() : w->height(); };
    const int L = length(view);
    const auto expectShares = [&](double ratio) {
      EXPECT_NEAR(length(first), (L - 6) * ratio, 1.0);
      EXPECT_NEAR(length(second), (L - 6) * (1 - ratio), 1.0);
      EXPECT_EQ(length(divider), 6);
    };
    const QPoint grip = divider->rect().center();
    const auto drag = [&](int distance) {
      QTest::mousePress(divider, Qt::LeftButton, {}, grip);
      QTest::mouseMove(divider, grip + (across ? QPoint(distance, 0) : QPoint(0, distance)));
      QTest::mouseRelease(divider, Qt::LeftButton, {},
                          grip + (across ? QPoint(distance, 0) : QPoint(0, distance)));
    };
    drag(int(std::lround((0.4 - p.splitRatio()) * L)));  // from where the last layout left it
    expectShares(p.splitRatio());
    const double start = p.splitRatio();
    drag(L / 10);
    EXPECT_NEAR(p.splitRatio(), start + double(L / 10) / L, 1e-9);
    expectShares(p.splitRatio());
    EXPECT_NEAR(savedSettings().splitRatio, p.splitRatio(), 1e-9) << "saved after the drag";
    drag(L);
    EXPECT_DOUBLE_EQ(p.splitRatio(), 0.8);
    drag(-2 * L);
    EXPECT_DOUBLE_EQ(p.splitRatio(), 0.2);
    if (across) {
      expectShares(0.2);
    } else {
      // Stacked, a small share still leaves the chart under the tabs and
      // chips some height, where the literal share would leave it none.
      pq::KLineChart *chart = p.chart();
      EXPECT_GE(chart->height(), pq::KLineDualView::kLeastStackedChart);
      EXPECT_NEAR(length(first) + length(second) + 6, L, 1.0);
    }
    EXPECT_DOUBLE_EQ(savedSettings().splitRatio, 0.2);
    EXPECT_EQ(divider->cursor().shape(), across ? Qt::SplitHCursor : Qt::SplitVCursor);
  }
}

TEST_F(KLinePageLayoutTest, TheLinkToggleLinksTheCrosshairsAndSaysWhichWay) {
  pq::KLinePage &p = openDualOnSameDays();
  QCoreApplication::processEvents();
  auto *toggle = p.findChild<QToolButton *>(QStringLiteral("klineLinkToggle"));
  ASSERT_TRUE(toggle);
  EXPECT_TRUE(toggle->isVisibleTo(&p));
  EXPECT_EQ(toggle->text(), "独立");
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(p.crosshairLinked());
  EXPECT_EQ(toggle->text(), "联动");
  pq::KLineChartTestPeer(*p.chart()).moveCrosshair(QPointF(p.chart()->width() - 120, 100));
  ASSERT_TRUE(p.secondaryController()->crosshairVisible());
  EXPECT_EQ(p.chartController().selectedBarTimestamp(),
            p.secondaryController()->selectedBarTimestamp());

  // The second panel at its narrowest keeps the toggle's icon whole, with
  // its text as the tooltip, instead of squeezing the text away.
  p.resize(1280, 800);
  settle();
  EXPECT_EQ(toggle->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  auto *view = p.findChild<pq::KLineDualView *>();
  ASSERT_TRUE(view);
  p.resize(960, 640);
  view->divider()->onDrag(2000);
  view->divider()->onDragEnd();
  settle();
  EXPECT_DOUBLE_EQ(p.splitRatio(), 0.8);
  // The literal share (190 pixels) would leave the chart no room for its
  // buttons and price axis.
  EXPECT_GE(p.findChild<QWidget *>(QStringLiteral("klineSubPanel"))->width(),
            pq::KLineDualView::kLeastSideBySide);
  EXPECT_EQ(toggle->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_TRUE(toggle->toolTip().startsWith(QStringLiteral("十字光标联动中")));
  EXPECT_LE(toggle->geometry().right(), toggle->parentWidget()->width());
}

// Across the widths where the toggle gives up its text, it keeps the text
// only while every period tab beside it stays on the header's first line.
TEST_F(KLinePageLayoutTest, TheLinkToggleShowsItsTextOnlyWhileThePeriodTabsKeepToOneLine) {
  pq::KLinePage &p = openDualOnSameDays();
  auto *view = p.findChild<pq::KLineDualView *>();
  auto *panel = p.findChild<pq::KLineChartPanel *>(QStringLiteral("klineSubPanel"));
  auto *toggle = p.findChild<QToolButton *>(QStringLiteral("klineLinkToggle"));
  ASSERT_TRUE(view && panel && toggle);
  QList<QToolButton *> tabs;
  for (auto *b : panel->findChildren<QToolButton *>())
    if (b->objectName().startsWith(QStringLiteral("period2Tab_"))) tabs << b;
  ASSERT_FALSE(tabs.isEmpty());
  // The second chart at its narrowest share: a few pixels of window are
  // less than one of its header.
  p.resize(960, 640);
  view->divider()->onDrag(2000);
  view->divider()->onDragEnd();
  settle();
  ASSERT_DOUBLE_EQ(p.splitRatio(), 0.8);
  const auto showsText = [&](int width) {
    p.resize(width, 640);
    settle();
    return toggle->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
  };
  // Coarsely to where the text comes back, then every header width around it.
  int found = 960;
  while (found < 2400 && !showsText(found)) found += 32;
  ASSERT_LT(found, 2400) << "the toggle never shows its text";
  bool sawText = false, sawIconOnly = false;
  QStringList wrapped;
  for (int width = found - 64; width <= found + 64; width += 2) {
    const bool text = showsText(width);
    (text ? sawText : sawIconOnly) = true;
    if (!text) continue;
    for (const QToolButton *b : tabs)
      if (b->y() != tabs.front()->y())
        wrapped << QStringLiteral("%1 (header %2)").arg(b->text()).arg(panel->header()->width());
  }
  EXPECT_TRUE(sawText && sawIconOnly) << "the fine widths cross the point where the text goes";
  EXPECT_TRUE(wrapped.isEmpty()) << "wrapped beside the text: " << qPrintable(wrapped.join(", "));
}

// An open explanation card (inside the chart) is not covered by the floating
// buttons over the chart: the ones it meets step aside until it closes.
TEST_F(KLinePageLayoutTest, FloatingButtonsStepAsideFromAnOpenExplanationCard) {
  fillAll(QDate(2026, 12, 14));
  pq::KLinePage &p = openFocused();
  p.resize(1280, 800);
  p.show();
  settle();
  auto *card = p.chart()->findChild<pq::ChartExplanationCard *>();
  auto *panel = p.findChild<pq::KLineChartPanel *>();
  ASSERT_TRUE(card && panel);
  QWidget *help = panel->helpButton();
  QWidget *nav = panel->navBar();
  ASSERT_TRUE(help->isVisible() && nav->isVisible());
  card->setGeometry(help->geometry().adjusted(-40, -4, 0, 200));
  card->setVisible(true);
  EXPECT_FALSE(help->isVisible());
  EXPECT_TRUE(nav->isVisible());
  card->setVisible(false);
  EXPECT_TRUE(help->isVisible());
}

// ---------------------------------------------------------------- room for the chart

// The price plot of a chart canvas, as the chart splits it.
double plotHeight(const pq::KLineChart *chart) {
  return pq::KLineChartLayout::fromSize(QSizeF(chart->size())).plotHeight();
}

// The height of the chart canvases one above the other (one, or both stacked).
int canvasColumn(pq::KLinePage &p) {
  const bool stacked = p.shownDualViewMode() == pq::DualViewMode::vertical;
  return p.chart()->height() + (stacked ? p.secondaryChart()->height() : 0);
}

// A press, one move and a release on `handle`, `dy` pixels down.
void dragDown(QWidget *handle, int dy) {
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip + QPoint(0, dy));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, dy));
}

class KLinePageRoomTest : public ThemedPageTest {
 protected:
  // A shown page with every level filled and the day quote in, opened at
  // `size` when one is given.
  pq::KLinePage &openWithQuote(QSize size = {}) {
    fillAll(QDate(2026, 12, 14));
    quoteBody = quoteLine(1500, 1490, QStringLiteral("20261214100000"), 0.42);
    pq::KLinePage &p = openFocused();
    if (size.isValid()) p.resize(size);
    p.show();
    EXPECT_TRUE(spinUntil([&] { return p.dayPrice() > 0; }, 5000));
    return p;
  }
  static QToolButton *toggle(pq::KLinePage &p) {
    return p.findChild<QToolButton *>(QStringLiteral("klineDetailToggle"));
  }
  static QWidget *area(pq::KLinePage &p) {
    return p.findChild<QWidget *>(QStringLiteral("klineDetailArea"));
  }
};

TEST_F(KLinePageRoomTest, FoldedTheChartCanvasTakesMostOfTheWindowAndTheTabsShareARowWithTheChips) {
  pq::KLinePage &p = openWithQuote();
  ASSERT_FALSE(p.detailExpanded()) << "folded until the trader unfolds it";
  const struct {
    QSize size;
    double least;
  } cases[] = {{{1280, 800}, 0.75}, {{960, 640}, 0.70}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size.width());
    p.resize(c.size);
    settle();
    const double share = double(p.chart()->height()) / p.height();
    EXPECT_GE(share, c.least) << "canvas " << p.chart()->height() << " of " << p.height();
    RecordProperty(QStringLiteral("canvasShare%1").arg(c.size.width()).toStdString(),
                   QString::number(share, 'f', 3).toStdString());
    // One row for the tabs and the chips: the day tab stands level with MA60.
    auto *dayTab = p.findChild<QToolButton *>(QStringLiteral("periodTab_1d"));
    QToolButton *ma60 = nullptr;
    auto *panel = p.findChild<QWidget *>(QStringLiteral("klineMainPanel"));
    for (auto *chip : panel->findChildren<QToolButton *>(QStringLiteral("indicatorChip")))
      if (chip->text() == QStringLiteral("MA60")) ma60 = chip;
    ASSERT_TRUE(dayTab && ma60);
    EXPECT_EQ(dayTab->geometry().center().y(), ma60->geometry().center().y());
  }
}

TEST_F(KLinePageRoomTest, UnfoldedTheAreaTakesWhatTheHandleGivesButTheChartsKeepSixtyPercent) {
  pq::KLinePage &p = openWithQuote();
  const struct {
    QSize size;
    pq::DualViewMode mode;
  } cases[] = {
      {{1280, 800}, pq::DualViewMode::none},
      {{960, 640}, pq::DualViewMode::none},
      {{1280, 800}, pq::DualViewMode::horizontal},
      {{1280, 800}, pq::DualViewMode::vertical},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 mode %2").arg(c.size.width()).arg(int(c.mode)).toStdString());
    p.resize(c.size);
    p.setDualViewMode(c.mode);
    if (p.detailExpanded()) QTest::mouseClick(toggle(p), Qt::LeftButton);
    settle();
    const int folded = canvasColumn(p);
    QTest::mouseClick(toggle(p), Qt::LeftButton);
    settle();
    ASSERT_TRUE(p.detailExpanded());
    EXPECT_TRUE(p.findChild<QWidget *>(QStringLiteral("klineDetail"))->isVisibleTo(&p));
    QWidget *handle = p.findChild<QWidget *>(QStringLiteral("klineDetailHandle"));
    ASSERT_TRUE(handle && handle->isVisibleTo(&p));

    dragDown(handle, -2000);
    settle();
    const int least = int(std::ceil(0.6 * p.height()));
    EXPECT_GE(canvasColumn(p), least);
    EXPECT_LE(canvasColumn(p), least + 2) << "the handle went as far as the charts allow";

    dragDown(handle, 2000);
    settle();
    EXPECT_TRUE(p.detailExpanded()) << "dragging never folds the area";
    EXPECT_GT(canvasColumn(p), least + 2);
    EXPECT_LT(canvasColumn(p), folded);
    EXPECT_GE(p.findChild<QWidget *>(QStringLiteral("klineDetailScroll"))->height(),
              pq::KLineDetailArea::kLeastBody)
        << "the sections keep some height";
  }
}

TEST_F(KLinePageRoomTest, StackedChartsKeepTheirPricePlotsOrStandSideBySideWhereTheyCannot) {
  pq::KLinePage &p = openWithQuote();
  p.setDualViewMode(pq::DualViewMode::vertical);
  auto *dual = p.findChild<QToolButton *>(QStringLiteral("klineDualView"));
  const struct {
    QSize size;
    pq::DualViewMode shown;
    double leastPlot;  // each chart's, stacked
  } cases[] = {
      {{1280, 800}, pq::DualViewMode::vertical, 100},
      {{960, 640}, pq::DualViewMode::horizontal, 0},
      {{960, 800}, pq::DualViewMode::vertical, pq::KLineDualView::kLeastStackedPlot},
      {{1280, 800}, pq::DualViewMode::vertical, 100},  // and back again
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
    p.resize(c.size);
    settle();
    EXPECT_EQ(p.dualViewMode(), pq::DualViewMode::vertical) << "the trader's choice is kept";
    EXPECT_EQ(p.shownDualViewMode(), c.shown);
    const QRect main =
        p.chart()->geometry().translated(p.chart()->mapTo(&p, QPoint()) - p.chart()->pos());
    const QRect second = p.secondaryChart()->geometry().translated(
        p.secondaryChart()->mapTo(&p, QPoint()) - p.secondaryChart()->pos());
    RecordProperty(
        QStringLiteral("plots%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString(),
        QStringLiteral("%1/%2")
            .arg(plotHeight(p.chart()))
            .arg(plotHeight(p.secondaryChart()))
            .toStdString());
    if (c.shown == pq::DualViewMode::vertical) {
      EXPECT_GE(second.top(), main.bottom());
      EXPECT_GE(plotHeight(p.chart()), c.leastPlot);
      EXPECT_GE(plotHeight(p.secondaryChart()), c.leastPlot);
    } else {
      EXPECT_EQ(second.top(), main.top()) << "side by side, level with each other";
      EXPECT_GT(second.left(), main.right());
      // Stacked, this window would leave a plot under the least.
      auto *view = p.findChild<pq::KLineDualView *>();
      EXPECT_FALSE(view->stackingFits(view->size()));
    }
    EXPECT_EQ(dual->toolTip(), QStringLiteral("关闭双视图"));
  }
}

// Where the charts cannot stack, the button's cycle leaves stacking out: from
// side by side it goes back to one chart, and says so.
TEST_F(KLinePageRoomTest, TheDualViewButtonSkipsStackingWhereTheChartsCannotStack) {
  pq::KLinePage &p = openWithQuote();
  auto *dual = p.findChild<QToolButton *>(QStringLiteral("klineDualView"));
  using Mode = pq::DualViewMode;
  const struct {
    QSize size;
    std::vector<std::pair<Mode, const char *>> steps;  // after each press
  } cases[] = {
      {{1280, 800},
       {{Mode::horizontal, "切换上下分屏"},
        {Mode::vertical, "关闭双视图"},
        {Mode::none, "开启左右分屏"}}},
      {{960, 640}, {{Mode::horizontal, "关闭双视图"}, {Mode::none, "开启左右分屏"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size.width());
    p.resize(c.size);
    settle();
    ASSERT_EQ(p.dualViewMode(), Mode::none);
    EXPECT_EQ(dual->toolTip(), QStringLiteral("开启左右分屏"));
    for (const auto &[mode, tip] : c.steps) {
      QTest::mouseClick(dual, Qt::LeftButton);
      settle();
      EXPECT_EQ(p.dualViewMode(), mode);
      EXPECT_EQ(p.shownDualViewMode(), mode);
      EXPECT_EQ(dual->toolTip(), QString::fromUtf8(tip));
    }
  }
}

// Whether `w` stands whole inside `row` (not squeezed below its size hint).
::testing::AssertionResult wholeIn(const QWidget *w, const QWidget *row) {
  const QRect r(w->mapTo(row, QPoint()), w->size());
  if (!row->rect().contains(r))
    return ::testing::AssertionFailure() << qPrintable(w->objectName()) << " leaves its row";
  if (w->width() < w->sizeHint().width())
    return ::testing::AssertionFailure() << qPrintable(w->objectName()) << " squeezed to "
                                         << w->width() << " of " << w->sizeHint().width();
  return ::testing::AssertionSuccess();
}

TEST_F(KLinePageRoomTest, SideBySideEveryChipAndPieceOfTheDayQuoteStandsWhole) {
  const QStringList chips{"笔",  "中枢", "跳空", "预警", "价",
                          "MA5", "MA10", "MA20", "MA30", "MA60"};
  for (const QSize size : {QSize(1280, 800), QSize(960, 640)}) {
    SCOPED_TRACE(size.width());
    // Opened side by side at that size, as the trader left it.
    page.reset();
    pq::KLineViewSettings saved;
    saved.dualViewMode = pq::DualViewMode::horizontal;
    saveSettings(saved);
    pq::KLinePage &p = openWithQuote(size);
    settle();
    for (const char *panelName : {"klineMainPanel", "klineSubPanel"}) {
      SCOPED_TRACE(panelName);
      auto *panel = p.findChild<pq::KLineChartPanel *>(QLatin1String(panelName));
      QWidget *row = panel->headerRow()->parentWidget();
      QStringList shown;
      for (auto *chip : row->findChildren<QToolButton *>(QStringLiteral("indicatorChip"))) {
        if (!chip->isVisibleTo(&p)) continue;
        shown << chip->text();
        EXPECT_TRUE(wholeIn(chip, row)) << qPrintable(chip->text());
      }
      for (const QString &chip : chips) EXPECT_TRUE(shown.contains(chip)) << qPrintable(chip);
      for (auto *tab : row->findChildren<QToolButton *>()) {
        if (tab->objectName().contains(QStringLiteral("Tab_"))) {
          EXPECT_TRUE(wholeIn(tab, row));
        }
      }
      // Above the chart, not over it.
      EXPECT_LE(row->mapTo(panel, QPoint(0, row->height())).y(),
                panel->chartArea()->geometry().top());
    }
    QStringList quote;
    for (auto *part : p.findChildren<QLabel *>(QStringLiteral("klineDayInfo"))) {
      if (!part->isVisibleTo(&p)) continue;
      quote << QTextDocumentFragment::fromHtml(part->text()).toPlainText();
      EXPECT_TRUE(wholeIn(part, part->parentWidget()));
    }
    EXPECT_EQ(quote,
              (QStringList{"开 1490.00", "高 1505.00", "低 1485.00", "收 1500.00", "换手 0.42%"}));
    // The folded line: one part per chart, each part whole.
    for (const char *name : {"klineDetailSummary", "klineDetailSummary2"}) {
      auto *summary = p.findChild<QWidget *>(QLatin1String(name));
      ASSERT_TRUE(summary && summary->isVisibleTo(&p)) << name;
      // The opportunity's title may shorten; its tag may not.
      for (auto *part : summary->findChildren<QWidget *>()) {
        if (part->isVisibleTo(&p) &&
            part->objectName() != QLatin1String("detailSummaryOpportunity") &&
            part->objectName() != QLatin1String("detailSummaryOpportunityTitle")) {
          EXPECT_TRUE(wholeIn(part, summary)) << name;
        }
      }
    }
  }
}

TEST_F(KLinePageRoomTest, TheAreaIsFoldedOrUnfoldedAsTheTraderLastLeftIt) {
  // An object stored before the area could fold has no word on it: folded.
  pq::StorageService::set(pq::KLineViewSettings::storageKey,
                          QStringLiteral("{\"period\":\"30m\",\"showGap\":true}"));
  fillAll(QDate(2026, 12, 14));
  const struct {
    bool press;  // the unfold button, before the screen closes
    bool reopened;
  } cases[] = {{false, false}, {true, true}, {false, true}, {true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reopened);
    pq::KLinePage &p = openFocused();
    p.show();
    if (c.press) QTest::mouseClick(toggle(p), Qt::LeftButton);
    page.reset();
    pq::KLinePage &again = openFocused();
    again.show();
    settle();
    EXPECT_EQ(again.detailExpanded(), c.reopened);
    EXPECT_EQ(again.findChild<QWidget *>(QStringLiteral("klineDetailScroll"))->isVisibleTo(&again),
              c.reopened);
    EXPECT_EQ(again.currentPeriod(), QStringLiteral("30m")) << "the rest of the object still read";
    page.reset();
  }
}

}  // namespace
