#include "ui/widgets/pq_logo.h"

#include "ui/theme/app_brand.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kShadow = 10;  // room around the mark for its shadow

void paintMark(QPainter &p, const QRectF &r) {
  const qreal s = r.width();
  const qreal radius = s * 0.22;
  QLinearGradient bg(r.topLeft(), r.bottomRight());
  bg.setColorAt(0, QColor(0x42, 0xA5, 0xF5));
  bg.setColorAt(1, QColor(0x0D, 0x47, 0xA1));
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(r, radius, radius);

  // Three candles in unit coordinates of the tile: a low, a high, a low.
  struct Candle {
    qreal x, wickTop, wickBottom, bodyTop, bodyBottom;
    QRgb color;
  };
  const Candle candles[] = {
      {0.27, 0.50, 0.80, 0.56, 0.74, PqColors::fallRgb},
      {0.50, 0.22, 0.58, 0.28, 0.50, PqColors::riseRgb},
      {0.73, 0.40, 0.70, 0.46, 0.64, PqColors::fallRgb},
  };
  const auto at = [&](qreal ux, qreal uy) { return QPointF(r.x() + ux * s, r.y() + uy * s); };
  for (const auto &c : candles) {
    const QColor color = QColor::fromRgba(c.color);
    p.setPen(QPen(color, qMax(1.0, s * 0.03), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(at(c.x, c.wickTop), at(c.x, c.wickBottom));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal half = s * 0.065;
    p.drawRoundedRect(
        QRectF(at(c.x, c.bodyTop) - QPointF(half, 0), at(c.x, c.bodyBottom) + QPointF(half, 0)),
        s * 0.015, s * 0.015);
  }

  // The strokes joining the turning points at the wick ends, over the candles.
  QPainterPath stroke;
  stroke.moveTo(at(0.27, 0.80));
  stroke.lineTo(at(0.50, 0.22));
  stroke.lineTo(at(0.73, 0.70));
  stroke.lineTo(at(0.86, 0.36));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 235), qMax(1.5, s * 0.04), Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin));
  p.drawPath(stroke);
}

// The mark with its soft shadow; fixed size whatever the parent asks.
class LogoMark : public QWidget {
 public:
  explicit LogoMark(QWidget *parent) : QWidget(parent) {
    setFixedSize(PqLogo::kMarkSize + 2 * kShadow, PqLogo::kMarkSize + 2 * kShadow);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF mark(kShadow, kShadow, PqLogo::kMarkSize, PqLogo::kMarkSize);
    // Soft shadow: stacked, widening, fading tiles a little below the mark.
    const bool light = ClientThemeController::instance().isLight();
    const QColor shadow = light ? QColor(0x15, 0x22, 0x38) : QColor(0, 0, 0);
    const qreal strength = light ? 0.05 : 0.10;
    p.setPen(Qt::NoPen);
    for (int i = kShadow; i >= 1; --i) {
      QColor c = shadow;
      c.setAlphaF(strength * (1.0 - qreal(i) / (kShadow + 1)));
      p.setBrush(c);
      const QRectF rr = mark.adjusted(-i * 0.8, -i * 0.5, i * 0.8, i * 0.8 + 3);
      p.drawRoundedRect(rr, 14 + i * 0.8, 14 + i * 0.8);
    }
    paintMark(p, mark);
  }
};

}  // namespace

QPixmap pqLogoPixmap(int size, qreal devicePixelRatio) {
  QPixmap pm(QSize(size, size) * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  paintMark(p, QRectF(0, 0, size, size));
  return pm;
}

QIcon pqLogoIcon() {
  QIcon icon;
  for (const int size : kPqLogoIconSizes) icon.addPixmap(pqLogoPixmap(size));
  return icon;
}

QByteArray pqLogoSvg(int size) {
  QBuffer out;
  QSvgGenerator svg;
  svg.setOutputDevice(&out);
  svg.setSize(QSize(size, size));
  svg.setViewBox(QRect(0, 0, size, size));
  svg.setTitle(appBrandName);
  {
    QPainter p(&svg);
    p.setRenderHint(QPainter::Antialiasing);
    paintMark(p, QRectF(0, 0, size, size));
  }
  return out.data();
}

PqLogo::PqLogo(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new LogoMark(this), 0, Qt::AlignHCenter);
  layout->addSpacing(16 - kShadow);
  _name = new QLabel(appBrandName, this);
  _name->setProperty(kTextStyleProperty, "logoName");
  _name->setAlignment(Qt::AlignHCenter);
  layout->addWidget(_name);
  layout->addSpacing(8);
  _tagline = new QLabel(tagline, this);
  _tagline->setProperty(kTextStyleProperty, "logoTagline");
  _tagline->setAlignment(Qt::AlignHCenter);
  layout->addWidget(_tagline);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

}  // namespace pq
