/*
 * Draws a three-quarter arc whose angle comes from an endless animation, one turn per second. Show
 * and hide events start and stop that animation, so a hidden spinner causes no repaints.
 */
#include "ui/widgets/pq_spinner.h"

#include "ui/theme/pq_palette.h"

#include <QPainter>
#include <QVariantAnimation>

namespace pq {

PqSpinner::PqSpinner(int size, QWidget *parent)
    : QWidget(parent), _spin(new QVariantAnimation(this)), _color(PqColors::accent()) {
  setFixedSize(size, size);
  _spin->setStartValue(0.0);
  _spin->setEndValue(360.0);
  _spin->setDuration(1000);
  _spin->setLoopCount(-1);
  connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _angle = v.toReal();
    update();
  });
}

void PqSpinner::setColor(const QColor &color) {
  _color = color;
  update();
}

bool PqSpinner::isSpinning() const {
  return _spin->state() == QAbstractAnimation::Running;
}

void PqSpinner::showEvent(QShowEvent *) {
  _spin->start();
}

void PqSpinner::hideEvent(QHideEvent *) {
  _spin->stop();
}

void PqSpinner::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Size 20 gives a stroke of 2, and size 10 is raised from 1 to 2. Insetting by a full stroke
  // keeps the round caps inside the widget.
  const qreal pen = qMax(2.0, width() / 10.0);
  p.setPen(QPen(_color, pen, Qt::SolidLine, Qt::RoundCap));
  const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
  // The negative start angle makes the arc turn clockwise.
  p.drawArc(r, int(-_angle * 16), 270 * 16);
}

}  // namespace pq
