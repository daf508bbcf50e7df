#include "ui/widgets/pq_primary_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVariantAnimation>

namespace pq {

PqPrimaryButton::PqPrimaryButton(const QString &text, std::function<void()> onPressed,
                                 QWidget *parent)
    : QPushButton(text, parent), spin_(new QVariantAnimation(this)) {
  setProperty("pqRole", "primary");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  setIconSize(QSize(kIconSize, kIconSize));
  setCursor(Qt::PointingHandCursor);
  if (onPressed) connect(this, &QPushButton::clicked, this, [f = std::move(onPressed)] { f(); });

  spin_->setStartValue(0.0);
  spin_->setEndValue(360.0);
  spin_->setDuration(900);
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    angle_ = v.toReal();
    update();
  });
}

void PqPrimaryButton::setBusy(bool busy) {
  if (busy == busy_) return;
  if (busy) enabledWhenIdle_ = isEnabled();
  busy_ = busy;
  // Busy means no second press: the work it started is still running.
  setEnabled(busy ? false : enabledWhenIdle_);
  if (busy) {
    spin_->start();
  } else {
    spin_->stop();
    angle_ = 0;
  }
  update();
}

void PqPrimaryButton::paintEvent(QPaintEvent *event) {
  if (!busy_) {
    QPushButton::paintEvent(event);
    return;
  }
  QStylePainter sp(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  opt.text.clear();
  opt.icon = QIcon();
  sp.drawControl(QStyle::CE_PushButton, opt);

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal pen = 2.5;
  const QRectF box(0, 0, kSpinnerSize - pen, kSpinnerSize - pen);
  QRectF r = box;
  r.moveCenter(QRectF(rect()).center());
  p.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap));
  // A three-quarter arc turning clockwise.
  p.drawArc(r, qRound(-angle_ * 16), 270 * 16);
}

}  // namespace pq
