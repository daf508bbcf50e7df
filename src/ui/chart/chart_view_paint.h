#pragma once

#include "ui/theme/pq_palette.h"

#include <QPainter>
#include <QWidget>

namespace pq {

// Paints a chart view from its frame (a KLineChartFrame or the like): the
// cached picture copied as it is, the crosshair layer over it and, while
// the view has the keys, the accent frame.
template <typename Frame>
void paintChartView(QWidget &view, Frame &frame) {
  frame.resize(view.size(), view.devicePixelRatioF());
  QPainter p(&view);
  // The picture is opaque: copied, not blended, within the region asked for.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QPointF(0, 0), frame.staticPicture());
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  frame.paintCrosshair(p);
  if (view.hasFocus()) {
    p.setPen(QPen(QColor::fromRgba(PqColors::accentRgb), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(view.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

}  // namespace pq
