#include "ui/widgets/pq_icons.h"

#include "ui/theme/pq_palette.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace pq {
namespace {

// Every icon is drawn on a 24 × 24 grid.
constexpr qreal kGrid = 24;

QPainterPath polyline(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const QPointF &p : points) {
    if (first)
      path.moveTo(p);
    else
      path.lineTo(p);
    first = false;
  }
  return path;
}

QPainterPath heartPath() {
  QPainterPath p;
  p.moveTo(12, 20.5);
  p.cubicTo(6, 16, 3, 12.5, 3, 8.5);
  p.cubicTo(3, 5.5, 5.5, 3.5, 8, 3.5);
  p.cubicTo(9.8, 3.5, 11.2, 4.5, 12, 6);
  p.cubicTo(12.8, 4.5, 14.2, 3.5, 16, 3.5);
  p.cubicTo(18.5, 3.5, 21, 5.5, 21, 8.5);
  p.cubicTo(21, 12.5, 18, 16, 12, 20.5);
  p.closeSubpath();
  return p;
}

void exclamation(QPainter &p, qreal top, qreal bottom, qreal dot) {
  p.drawLine(QPointF(12, top), QPointF(12, bottom));
  p.drawPoint(QPointF(12, dot));
}

void draw(QPainter &p, PqIconKind kind, const QColor &color) {
  const QPen line(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  const auto fillOnly = [&] {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
  };
  switch (kind) {
    case PqIconKind::back:
      p.drawLine(QPointF(20, 12), QPointF(5, 12));
      p.drawPath(polyline({{11, 6}, {5, 12}, {11, 18}}));
      break;
    case PqIconKind::close:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case PqIconKind::camera:
      p.drawRoundedRect(QRectF(3, 7, 18, 13), 2.5, 2.5);
      p.drawPath(polyline({{8, 7}, {9.5, 4.5}, {14.5, 4.5}, {16, 7}}));
      p.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
      break;
    case PqIconKind::heart:
      p.drawPath(heartPath());
      break;
    case PqIconKind::heartFilled:
      fillOnly();
      p.drawPath(heartPath());
      break;
    case PqIconKind::trophy: {
      p.drawArc(QRectF(3, 5, 6, 6), 90 * 16, 180 * 16);
      p.drawArc(QRectF(15, 5, 6, 6), 90 * 16, -180 * 16);
      QPainterPath cup;
      cup.moveTo(6.5, 3.5);
      cup.lineTo(17.5, 3.5);
      cup.lineTo(17.5, 9);
      cup.cubicTo(17.5, 12.5, 15, 14.5, 12, 14.5);
      cup.cubicTo(9, 14.5, 6.5, 12.5, 6.5, 9);
      cup.closeSubpath();
      p.drawLine(QPointF(12, 14.5), QPointF(12, 18));
      fillOnly();
      p.drawPath(cup);
      p.drawRoundedRect(QRectF(7.5, 18, 9, 3), 1, 1);
      break;
    }
    case PqIconKind::gift:
      p.drawRect(QRectF(4.5, 11, 15, 9.5));
      p.drawRect(QRectF(3, 7.5, 18, 3.5));
      p.drawLine(QPointF(12, 7.5), QPointF(12, 20.5));
      {
        QPainterPath bow;
        bow.moveTo(12, 7.5);
        bow.cubicTo(9, 2, 5, 5, 8, 7.5);
        bow.moveTo(12, 7.5);
        bow.cubicTo(15, 2, 19, 5, 16, 7.5);
        p.drawPath(bow);
      }
      break;
    case PqIconKind::megaphone: {
      QPainterPath horn =
          polyline({{3, 9.5}, {7, 9.5}, {16, 4.5}, {16, 19.5}, {7, 14.5}, {3, 14.5}});
      horn.closeSubpath();
      p.drawPath(polyline({{7, 14.5}, {8.5, 20}, {10.5, 20}, {10, 15.5}}));
      p.drawLine(QPointF(19, 9), QPointF(21, 8));
      p.drawLine(QPointF(19.5, 12), QPointF(21.5, 12));
      p.drawLine(QPointF(19, 15), QPointF(21, 16));
      fillOnly();
      p.drawPath(horn);
      break;
    }
    case PqIconKind::playCircle: {
      p.drawEllipse(QPointF(12, 12), 10, 10);
      QPainterPath tri = polyline({{10, 8}, {16, 12}, {10, 16}});
      tri.closeSubpath();
      fillOnly();
      p.drawPath(tri);
      break;
    }
    case PqIconKind::play: {
      QPainterPath tri = polyline({{7, 4.5}, {19.5, 12}, {7, 19.5}});
      tri.closeSubpath();
      fillOnly();
      p.drawPath(tri);
      break;
    }
    case PqIconKind::pause:
      fillOnly();
      p.drawRoundedRect(QRectF(6.5, 4.5, 4, 15), 1, 1);
      p.drawRoundedRect(QRectF(13.5, 4.5, 4, 15), 1, 1);
      break;
    case PqIconKind::eye: {
      QPainterPath almond;
      almond.moveTo(2, 12);
      almond.cubicTo(5, 6, 19, 6, 22, 12);
      almond.cubicTo(19, 18, 5, 18, 2, 12);
      almond.closeSubpath();
      p.drawPath(almond);
      fillOnly();
      p.drawEllipse(QPointF(12, 12), 3, 3);
      break;
    }
    case PqIconKind::thumbUp: {
      p.drawRoundedRect(QRectF(3, 10, 4, 10), 1, 1);
      QPainterPath hand;
      hand.moveTo(7, 10);
      hand.lineTo(11, 3.5);
      hand.cubicTo(12.5, 3.5, 13.6, 4.6, 13.2, 6.3);
      hand.lineTo(12.6, 9.5);
      hand.lineTo(18.5, 9.5);
      hand.cubicTo(20, 9.5, 21, 11, 20.6, 12.3);
      hand.lineTo(18.8, 18.5);
      hand.cubicTo(18.5, 19.5, 17.7, 20, 16.8, 20);
      hand.lineTo(7, 20);
      p.drawPath(hand);
      break;
    }
    case PqIconKind::video: {
      p.drawRoundedRect(QRectF(2.5, 6, 13.5, 12), 2, 2);
      QPainterPath lens = polyline({{16, 10}, {21.5, 6.5}, {21.5, 17.5}, {16, 14}});
      p.drawPath(lens);
      break;
    }
    case PqIconKind::brokenImage:
      p.drawPath(polyline({{11, 3.5}, {3.5, 3.5}, {3.5, 13}}));
      p.drawPath(polyline({{3.5, 16}, {3.5, 20.5}, {20.5, 20.5}, {20.5, 11}}));
      p.drawPath(polyline({{20.5, 8}, {20.5, 3.5}, {14, 3.5}}));
      p.drawPath(polyline({{3.5, 14.5}, {9, 10}, {12.5, 13}, {16, 7.5}, {20.5, 9.5}}));
      p.drawPath(polyline({{7, 20.5}, {11, 16}, {14, 18}, {17, 15}, {20.5, 18}}));
      break;
    case PqIconKind::person:
      fillOnly();
      p.drawEllipse(QPointF(12, 8), 4.2, 4.2);
      {
        QPainterPath body;
        body.moveTo(4, 21);
        body.cubicTo(4, 16, 8, 14, 12, 14);
        body.cubicTo(16, 14, 20, 16, 20, 21);
        body.closeSubpath();
        p.drawPath(body);
      }
      break;
    case PqIconKind::warning: {
      QPainterPath tri = polyline({{12, 3}, {22, 20.5}, {2, 20.5}});
      tri.closeSubpath();
      p.drawPath(tri);
      exclamation(p, 9.5, 14, 17.3);
      break;
    }
    case PqIconKind::errorCircle:
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      exclamation(p, 7, 13, 16.5);
      break;
    case PqIconKind::copy:
      p.drawRoundedRect(QRectF(3.5, 8, 12.5, 12.5), 2, 2);
      p.drawPath(polyline({{8, 8}, {8, 3.5}, {20.5, 3.5}, {20.5, 16}, {16, 16}}));
      break;
    case PqIconKind::arrowForward:
      p.drawLine(QPointF(4, 12), QPointF(19, 12));
      p.drawPath(polyline({{13, 6}, {19, 12}, {13, 18}}));
      break;
    case PqIconKind::chart:
      p.drawPath(polyline({{3, 3}, {3, 21}, {21, 21}}));
      p.drawPath(polyline({{6.5, 16}, {10.5, 11}, {14, 14}, {20, 6}}));
      break;
    case PqIconKind::fullscreen:
      p.drawPath(polyline({{3, 9}, {3, 3}, {9, 3}}));
      p.drawPath(polyline({{15, 3}, {21, 3}, {21, 9}}));
      p.drawPath(polyline({{21, 15}, {21, 21}, {15, 21}}));
      p.drawPath(polyline({{9, 21}, {3, 21}, {3, 15}}));
      break;
    case PqIconKind::fullscreenExit:
      p.drawPath(polyline({{3, 9}, {9, 9}, {9, 3}}));
      p.drawPath(polyline({{15, 3}, {15, 9}, {21, 9}}));
      p.drawPath(polyline({{21, 15}, {15, 15}, {15, 21}}));
      p.drawPath(polyline({{9, 21}, {9, 15}, {3, 15}}));
      break;
    case PqIconKind::volume:
    case PqIconKind::volumeOff: {
      QPainterPath speaker = polyline({{3, 9}, {7, 9}, {12, 4.5}, {12, 19.5}, {7, 15}, {3, 15}});
      speaker.closeSubpath();
      if (kind == PqIconKind::volume) {
        p.drawArc(QRectF(9, 8, 8, 8), -50 * 16, 100 * 16);
        p.drawArc(QRectF(7, 4, 14, 16), -55 * 16, 110 * 16);
      } else {
        p.drawLine(QPointF(15.5, 9), QPointF(21, 15));
        p.drawLine(QPointF(21, 9), QPointF(15.5, 15));
      }
      fillOnly();
      p.drawPath(speaker);
      break;
    }
    case PqIconKind::refresh:
      p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 300 * 16);
      p.drawPath(polyline({{15.5, 3}, {16, 6.7}, {12.3, 7.6}}));
      break;
    case PqIconKind::account:
      p.drawEllipse(QPointF(12, 12), 10, 10);
      p.drawEllipse(QPointF(12, 9.5), 3.5, 3.5);
      {
        QPainterPath shoulders;
        shoulders.moveTo(6, 18.5);
        shoulders.cubicTo(7.5, 15.3, 16.5, 15.3, 18, 18.5);
        p.drawPath(shoulders);
      }
      break;
  }
}

class PqIconEngine : public QIconEngine {
 public:
  PqIconEngine(PqIconKind kind, QColor color) : _kind(kind), _color(color) {}

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
    QColor color = _color.isValid() ? _color : PqColors::textPrimary();
    if (mode == QIcon::Disabled) color = PqColors::textMuted();
    const int side = qMin(rect.width(), rect.height());
    const QRectF box(rect.x() + (rect.width() - side) / 2.0,
                     rect.y() + (rect.height() - side) / 2.0, side, side);
    paintPqIcon(*painter, box, _kind, color);
  }
  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    QPixmap pm(size * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(), size), mode, state);
    return pm;
  }
  QIconEngine *clone() const override { return new PqIconEngine(_kind, _color); }

 private:
  PqIconKind _kind;
  QColor _color;
};

}  // namespace

void paintPqIcon(QPainter &painter, const QRectF &box, PqIconKind kind, const QColor &color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / kGrid, box.height() / kGrid);
  draw(painter, kind, color);
  painter.restore();
}

QIcon pqIcon(PqIconKind kind, const QColor &color) {
  return QIcon(new PqIconEngine(kind, color));
}

}  // namespace pq
