#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace pq {

// Small line and solid icons drawn by code, so they stay sharp at any scale
// and take any colour.
enum class PqIconKind {
  bell,         // notifications, solid
  sweep,        // a broom: clear the selected items
  close,        // an x
  checkCircle,  // a filled circle with a white tick
  circle,       // an empty ring
};

// The icon in `color`, `size` logical pixels square, for a screen of `dpr`.
QPixmap pqIconPixmap(PqIconKind kind, const QColor &color, int size, qreal dpr = 2.0);
QIcon pqIcon(PqIconKind kind, const QColor &color, int size = 24);

}  // namespace pq
