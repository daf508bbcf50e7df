#include "ui/widgets/pq_framed_panel.h"

#include <QPainter>

namespace pq {

PqFramedPanel::PqFramedPanel(std::function<Colors()> colors, QWidget *parent, qreal radius)
    : QWidget(parent), _colors(std::move(colors)), _radius(radius) {}

void PqFramedPanel::paintEvent(QPaintEvent *) {
  const Colors colors = _colors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors.edge, 1));
  p.setBrush(colors.fill);
  // Half a pixel in, so the edge lies on whole pixels.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
}

}  // namespace pq
