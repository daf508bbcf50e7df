#include "ui/widgets/pq_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace pq {
namespace {

// Every shape is drawn on a 24 x 24 grid and scaled.
void paintBell(QPainter &p, const QColor &c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  QPainterPath body;
  body.moveTo(6, 16);
  body.lineTo(6, 11);
  body.cubicTo(6, 7.6, 8.3, 5, 12, 5);
  body.cubicTo(15.7, 5, 18, 7.6, 18, 11);
  body.lineTo(18, 16);
  body.lineTo(20, 18);
  body.lineTo(4, 18);
  body.closeSubpath();
  p.drawPath(body);
  p.drawEllipse(QPointF(12, 4.2), 1.5, 1.5);
  QPainterPath clapper;
  clapper.moveTo(9.8, 19.2);
  clapper.arcTo(QRectF(9.8, 17.0, 4.4, 4.4), 180, 180);
  clapper.closeSubpath();
  p.drawPath(clapper);
}

void paintSweep(QPainter &p, const QColor &c) {
  p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(17.5, 3), QPointF(13.5, 11));  // handle
  QPainterPath head;
  head.moveTo(8.5, 11);
  head.lineTo(18.5, 11);
  head.lineTo(20, 20.5);
  head.lineTo(4.5, 20.5);
  head.closeSubpath();
  p.drawPath(head);
  for (const qreal x : {9.0, 12.5, 16.0}) p.drawLine(QPointF(x + 0.8, 15), QPointF(x, 20.5));
}

void paintClose(QPainter &p, const QColor &c) {
  p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
  p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
}

void paintCheckCircle(QPainter &p, const QColor &c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QPointF(12, 12), 10, 10);
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath tick;
  tick.moveTo(7.5, 12.3);
  tick.lineTo(10.6, 15.4);
  tick.lineTo(16.7, 9.2);
  p.drawPath(tick);
}

void paintCircle(QPainter &p, const QColor &c) {
  p.setPen(QPen(c, 1.8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(12, 12), 9.2, 9.2);
}

}  // namespace

QPixmap pqIconPixmap(PqIconKind kind, const QColor &color, int size, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 24.0, size / 24.0);
  switch (kind) {
    case PqIconKind::bell:
      paintBell(p, color);
      break;
    case PqIconKind::sweep:
      paintSweep(p, color);
      break;
    case PqIconKind::close:
      paintClose(p, color);
      break;
    case PqIconKind::checkCircle:
      paintCheckCircle(p, color);
      break;
    case PqIconKind::circle:
      paintCircle(p, color);
      break;
  }
  return pm;
}

QIcon pqIcon(PqIconKind kind, const QColor &color, int size) {
  QIcon icon;
  icon.addPixmap(pqIconPixmap(kind, color, size, 1.0));
  icon.addPixmap(pqIconPixmap(kind, color, size, 2.0));
  return icon;
}

}  // namespace pq
