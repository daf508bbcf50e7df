// The K-line screen's layout: nothing overlapping or cut at the usual
// window sizes, the dual view's divider and link toggle, the floating buttons.
#include "ui/kline/kline_page_fixture.h"

namespace {

using namespace klinetest;
using pqtest::spinUntil;
namespace bj = boost::json;

class KLinePageLayoutTest : public KLinePageFixture {};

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
  for (const QSize size : {QSize(1280, 800), QSize(960, 640)}) {
    p.resize(size);
    for (const auto mode :
         {pq::DualViewMode::none, pq::DualViewMode::horizontal, pq::DualViewMode::vertical}) {
      p.setDualViewMode(mode);
      settle();
      const QStringList faults = layoutFaults(&p);
      EXPECT_TRUE(faults.isEmpty())
          << size.width() << "x" << size.height() << " mode " << int(mode) << ":\n"
          << qPrintable(faults.join(QLatin1Char('\n')));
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

}  // namespace
