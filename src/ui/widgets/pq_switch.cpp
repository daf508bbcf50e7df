/*
 * Paints a checkable button as a track with a knob; the checked state and clicks are left to
 * QAbstractButton.
 */
#include "ui/widgets/pq_switch.h"

#include "ui/theme/pq_palette.h"

#include <QPainter>

namespace pq {

PqSwitch::PqSwitch(QWidget *parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(kWidth, kHeight);
}

void PqSwitch::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Set before anything is drawn, so track and knob fade together.
  if (!isEnabled()) p.setOpacity(0.4);
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal r = track.height() / 2;
  p.setPen(Qt::NoPen);
  QColor off = PqColors::textMuted();
  off.setAlphaF(0.45);
  p.setBrush(isChecked() ? PqColors::accent() : off);
  p.drawRoundedRect(track, r, r);
  const qreal knob = track.height() - 6;
  // The 40 x 22 widget has a track 21 high and a knob of 15, whose left edge is at 3.5 when off
  // and 21.5 when on.
  const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
  if (hasFocus() && isEnabled()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(PqColors::accent().lighter(130), 1));
    p.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), r, r);
  }
}

}  // namespace pq
