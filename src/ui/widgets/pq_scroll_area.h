#pragma once

#include <QScrollArea>

namespace pq {

// A vertical scroll area without frame or base of its own, so the surface
// behind it shows through; its content takes the full width.
QScrollArea *makeTransparentScrollArea(QWidget *parent);

}  // namespace pq
