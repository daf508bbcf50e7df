#include "ui/widgets/pq_scroll_area.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pq {

QScrollArea *makeTransparentScrollArea(QWidget *parent) {
  auto *scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

QVBoxLayout *addCentredColumn(QWidget *content, int maxWidth, const QMargins &margins) {
  auto *row = new QHBoxLayout(content);
  row->setContentsMargins(margins);
  auto *column = new QWidget(content);
  column->setMaximumWidth(maxWidth);
  auto *col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  row->addStretch(1);
  row->addWidget(column, 100);
  row->addStretch(1);
  return col;
}

}  // namespace pq
