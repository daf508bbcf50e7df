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

void PqPrimaryButton::paintEvent(QPaintEvent *) {
  // The style draws the surface; the label is drawn here so the icon keeps a
  // gap before the text and the spinner can take the label's place.
  QStylePainter sp(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  const QString label = opt.text;
  opt.text.clear();
  opt.icon = QIcon();
  sp.drawControl(QStyle::CE_PushButton, opt);

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  if (busy_) {
    const qreal pen = 2.5;
    QRectF r(0, 0, kSpinnerSize - pen, kSpinnerSize - pen);
    r.moveCenter(centre);
    p.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r, qRound(-angle_ * 16), 270 * 16);  // a three-quarter arc turning clockwise
    return;
  }
  const bool hasIcon = !icon().isNull();
  const int textWidth = fontMetrics().horizontalAdvance(label);
  const int total = textWidth + (hasIcon ? kIconSize + kIconGap : 0);
  int x = qRound(centre.x() - total / 2.0);
  if (hasIcon) {
    const QRect iconRect(x, qRound(centre.y() - kIconSize / 2.0), kIconSize, kIconSize);
    icon().paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    x += kIconSize + kIconGap;
  }
  p.setPen(palette().color(QPalette::ButtonText));
  p.setFont(font());
  p.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

}  // namespace pq
