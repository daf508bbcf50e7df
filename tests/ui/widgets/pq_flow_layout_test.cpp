// The flow layout: where items go at a width, what wraps and what takes no
// room.
#include "ui/widgets/pq_flow_layout.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One entry of a row: a 20-pixel-high widget `width` wide, or a gap.
struct Piece {
  enum Kind { widget, hidden, keptWithNext, gap } kind;
  int width;
};

TEST(PqFlowLayout, ItemsWrapWholeAsWordsDoAndGapsHiddenWidgetsAndSeparatorsTakeTheirPlace) {
  using P = Piece;
  const struct {
    const char *what;
    std::vector<Piece> row;
    int width;
    std::vector<QPoint> places;  // of the shown widgets, in order
    int height;
  } cases[] = {
      {"one line",
       {{P::widget, 40}, {P::widget, 40}, {P::widget, 40}},
       128,
       {{0, 0}, {44, 0}, {88, 0}},
       20},
      {"the third wraps",
       {{P::widget, 40}, {P::widget, 40}, {P::widget, 40}},
       127,
       {{0, 0}, {44, 0}, {0, 22}},
       42},
      {"a gap parts groups",
       {{P::widget, 40}, {P::gap, 10}, {P::widget, 40}},
       200,
       {{0, 0}, {54, 0}},
       20},
      {"a gap is dropped at a line's start",
       {{P::widget, 40}, {P::gap, 20}, {P::widget, 40}},
       90,
       {{0, 0}, {0, 22}},
       42},
      {"a hidden widget takes no room",
       {{P::widget, 40}, {P::hidden, 40}, {P::widget, 40}},
       90,
       {{0, 0}, {44, 0}},
       20},
      {"a separator fits with its group",
       {{P::widget, 40}, {P::keptWithNext, 2}, {P::widget, 40}},
       90,
       {{0, 0}, {44, 0}, {50, 0}},
       20},
      {"a separator never ends a line",
       {{P::widget, 40}, {P::keptWithNext, 2}, {P::widget, 40}},
       89,
       {{0, 0}, {0, 22}, {6, 22}},
       42},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    QWidget host;
    auto *flow = new pq::PqFlowLayout(&host, 4, 2);
    std::vector<QWidget *> shown;
    for (const Piece &piece : c.row) {
      if (piece.kind == P::gap) {
        flow->addGap(piece.width);
        continue;
      }
      auto *w = new QWidget(&host);
      w->setFixedSize(piece.width, 20);
      flow->addWidget(w);
      if (piece.kind == P::hidden) w->hide();
      if (piece.kind == P::keptWithNext) flow->keepWithNext(w);
      if (piece.kind != P::hidden) shown.push_back(w);
    }
    EXPECT_EQ(flow->heightForWidth(c.width), c.height);
    flow->setGeometry(QRect(0, 0, c.width, c.height));
    std::vector<QPoint> places;
    for (QWidget *w : shown) places.push_back(w->geometry().topLeft());
    EXPECT_EQ(places, c.places);
  }
}

// A widget that would like `hint` and can shrink to nothing.
class Wishing : public QWidget {
 public:
  explicit Wishing(QSize hint, QWidget *parent) : QWidget(parent), _hint(hint) {}
  QSize sizeHint() const override { return _hint; }
  QSize minimumSizeHint() const override { return {}; }

 private:
  QSize _hint;
};

TEST(PqFlowLayout, AnItemWiderThanALineGetsTheLineAndOneLineIsTheSizeHint) {
  QWidget host;
  auto *flow = new pq::PqFlowLayout(&host, 4, 2);
  auto *wide = new Wishing(QSize(200, 20), &host);
  flow->addWidget(wide);
  auto *after = new Wishing(QSize(30, 20), &host);
  flow->addWidget(after);
  EXPECT_EQ(flow->sizeHint(), QSize(234, 20));
  flow->setGeometry(QRect(0, 0, 100, 42));
  EXPECT_EQ(wide->geometry(), QRect(0, 0, 100, 20)) << "no wider than the line";
  EXPECT_EQ(after->geometry(), QRect(0, 22, 30, 20));
}

}  // namespace
