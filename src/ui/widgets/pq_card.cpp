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
    : QWidget(parent), margin_(margin), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(margin + padding);
  layout_->setSpacing(8);
}

void PqCard::addWidget(QWidget *w) {
  layout_->addWidget(w);
}

void PqCard::setOnTap(std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(onTap_ ? Qt::StrongFocus : Qt::NoFocus);
}

QRect PqCard::surface() const {
  return rect().marginsRemoved(margin_);
}

void PqCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pressed_ ? PqColors::bgSoft() : PqColors::bgCard());
  p.drawRoundedRect(QRectF(surface()), kRadius, kRadius);
}

void PqCard::mousePressEvent(QMouseEvent *event) {
  if (!onTap_ || event->button() != Qt::LeftButton || !surface().contains(event->pos())) {
    QWidget::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  update();
}

void PqCard::mouseReleaseEvent(QMouseEvent *event) {
  if (!pressed_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  pressed_ = false;
  update();
  // A press dragged off the card is a change of mind, not a tap.
  if (event->button() == Qt::LeftButton && surface().contains(event->pos())) {
    const auto tap = onTap_;  // the action may replace or clear it
    Q_EMIT tapped();
    if (tap) tap();
  }
}

void PqCard::keyPressEvent(QKeyEvent *event) {
  if (onTap_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                 event->key() == Qt::Key_Space)) {
    const auto tap = onTap_;
    Q_EMIT tapped();
    tap();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace pq
