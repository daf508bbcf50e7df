#include "ui/widgets/pq_spinner.h"

#include "ui/theme/pq_palette.h"

#include <QPainter>
#include <QVariantAnimation>

namespace pq {

PqSpinner::PqSpinner(int size, QWidget *parent, QColor color)
    : QWidget(parent), _color(color), _spin(new QVariantAnimation(this)) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _spin->setStartValue(0.0);
  _spin->setEndValue(360.0);
  _spin->setDuration(900);
  _spin->setLoopCount(-1);
  connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _angle = v.toReal();
    update();
  });
}

void PqSpinner::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  _spin->start();
}

void PqSpinner::hideEvent(QHideEvent *event) {
  _spin->stop();
  QWidget::hideEvent(event);
}

void PqSpinner::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal stroke = qMax(2.0, width() / 10.0);
  const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
  p.setPen(
      QPen(_color.isValid() ? _color : PqColors::accent(), stroke, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(r, int(-_angle * 16), 270 * 16);
}

}  // namespace pq
