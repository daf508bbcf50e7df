/*
 * Builds and styles scrolling surfaces through free functions that keep no state: a frameless
 * scroll area, a thin scroll bar, and a centred column for the content.
 */
#include "ui/widgets/pq_scroll_area.h"

#include <QColor>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pq {

QScrollArea *makeTransparentScrollArea(QWidget *parent) {
  auto *scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Content whose minimum width exceeds the viewport is cut off, with no bar to reach the rest.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

void setSlimScrollBarStyle(QScrollBar *bar, const QColor &handle, int thickness) {
  const bool vertical = bar->orientation() == Qt::Vertical;
  const QString o = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
  const QString across = vertical ? QStringLiteral("width") : QStringLiteral("height");
  const QString along = vertical ? QStringLiteral("height") : QStringLiteral("width");
  // For a vertical bar of thickness 8 this gives width: 8px and min-height: 24px, which keeps the
  // handle large enough to grab in long content. HexArgb keeps the handle colour's alpha.
  bar->setStyleSheet(
      QStringLiteral(
          "QScrollBar:%1 { background: transparent; %2: %4px; margin: 2px; border: none; }"
          "QScrollBar::handle:%1 { background: %5; border-radius: 3px; min-%3: 24px; }"
          "QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { %3: 0; border: none; }"
          "QScrollBar::add-page:%1, QScrollBar::sub-page:%1 { background: transparent; }")
          .arg(o, across, along, QString::number(thickness), handle.name(QColor::HexArgb)));
}

// Expects `content` to have no layout yet, because the row installs its own.
QVBoxLayout *addCentredColumn(QWidget *content, int maxWidth, const QMargins &margins) {
  auto *row = new QHBoxLayout(content);
  row->setContentsMargins(margins);
  auto *column = new QWidget(content);
  column->setMaximumWidth(maxWidth);
  auto *col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  row->addStretch(1);
  // At 510 wide the column gets about 500 and each side 5. Once it reaches maxWidth, the side
  // stretches share the rest equally: 200 each for a maximum of 800 in 1200.
  row->addWidget(column, 100);
  row->addStretch(1);
  return col;
}

}  // namespace pq
