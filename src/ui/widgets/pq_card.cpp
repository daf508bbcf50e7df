/*
 * Paints a rounded surface behind a vertical layout and, once a tap action is set, turns mouse
 * clicks and the Enter and Space keys into taps. The pressed flag links press, paint and release:
 * a press sets it and darkens or lightens the surface, and the next release clears it. Without an
 * action, input goes on to QWidget.
 */
#include "ui/widgets/pq_card.h"

#include "ui/theme/pq_palette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace pq {

PqCard::PqCard(QWidget *parent)
    : PqCard(QMargins(),
             QMargins(kDefaultPadding, kDefaultPadding, kDefaultPadding, kDefaultPadding), parent) {
}

PqCard::PqCard(QMargins margin, QMargins padding, QWidget *parent)
    : QWidget(parent), _margin(margin), _layout(new QVBoxLayout(this)) {
  // The margin lies outside the painted surface and the padding inside it, so the content has to
  // be inset by their sum.
  _layout->setContentsMargins(margin + padding);
  _layout->setSpacing(8);
}

void PqCard::addWidget(QWidget *w) {
  _layout->addWidget(w);
}

void PqCard::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Key presses arrive only with focus, so a tappable card must accept it, while a plain one stays
  // out of the tab order.
  setFocusPolicy(_onTap ? Qt::StrongFocus : Qt::NoFocus);
}

QRect PqCard::_surface() const {
  return rect().marginsRemoved(_margin);
}

void PqCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_pressed ? PqColors::bgSoft() : PqColors::bgCard());
  p.drawRoundedRect(QRectF(_surface()), kRadius, kRadius);
}

void PqCard::mousePressEvent(QMouseEvent *event) {
  // Clicks in the margin are not taps, as nothing of the card is painted there.
  if (!_onTap || event->button() != Qt::LeftButton || !_surface().contains(event->pos())) {
    QWidget::mousePressEvent(event);
    return;
  }
  _pressed = true;
  update();
}

void PqCard::mouseReleaseEvent(QMouseEvent *event) {
  if (!_pressed) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Cleared before the tap runs, so the card is no longer marked pressed while the action does its
  // work. Releasing another button also ends the press, without a tap.
  _pressed = false;
  update();
  // A press dragged off the card is a change of mind, not a tap.
  if (event->button() == Qt::LeftButton && _surface().contains(event->pos())) {
    const auto tap = _onTap;  // the action may replace or clear it
    Q_EMIT tapped();
    if (tap) tap();
  }
}

void PqCard::keyPressEvent(QKeyEvent *event) {
  if (_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                 event->key() == Qt::Key_Space)) {
    // Copied for the same reason as in mouseReleaseEvent: a slot on tapped may change the stored
    // action before it is called.
    const auto tap = _onTap;
    Q_EMIT tapped();
    tap();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace pq
