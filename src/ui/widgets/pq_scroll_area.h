#pragma once

#include <QMargins>
#include <QScrollArea>

class QColor;
class QScrollBar;
class QVBoxLayout;

namespace pq {

// A vertical scroll area without frame or base of its own, so the surface
// behind it shows through; its content takes the full width.
QScrollArea *makeTransparentScrollArea(QWidget *parent);

// A column in the middle of `content`, never wider than `maxWidth`, with
// `margins` around it: a page of text or cards stays readable on a wide
// window. Gives the column's layout (no margins, no spacing) to fill.
// A slim scroll bar without arrows, its handle in `handle`: the native bar is
// a light slab that breaks dark surfaces and vanishes on light grey ones.
void setSlimScrollBarStyle(QScrollBar *bar, const QColor &handle, int thickness = 8);

QVBoxLayout *addCentredColumn(QWidget *content, int maxWidth, const QMargins &margins);

}  // namespace pq
