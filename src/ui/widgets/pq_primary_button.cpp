/*
 * Paints a push button in two layers: the style draws an empty surface, then the icon and text, or
 * a turning arc, are drawn over it. setBusy() switches between the two and runs an endless
 * animation whose value is the arc's angle. The busy flag also governs the enabled state, which is
 * remembered on entry and restored on exit.
 */
#include "ui/widgets/pq_primary_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVariantAnimation>

namespace pq {

PqPrimaryButton::PqPrimaryButton(const QString &text, std::function<void()> onPressed,
                                 QWidget *parent)
    : QPushButton(text, parent), _spin(new QVariantAnimation(this)) {
  setProperty("pqRole", "primary");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  setIconSize(QSize(kIconSize, kIconSize));
  setCursor(Qt::PointingHandCursor);
  // Connected only when a callback is given, since calling an empty std::function throws.
  if (onPressed) connect(this, &QPushButton::clicked, this, [f = std::move(onPressed)] { f(); });

  _spin->setStartValue(0.0);
  _spin->setEndValue(360.0);
  _spin->setDuration(900);
  _spin->setLoopCount(-1);
  connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _angle = v.toReal();
    update();
  });
}

void PqPrimaryButton::setBusy(bool busy) {
  // A repeated setBusy(true) must stop here: it would record the button's busy, disabled state as
  // its idle one, and the button would stay disabled afterwards.
  if (busy == _busy) return;
  if (busy) _enabledWhenIdle = isEnabled();
  _busy = busy;
  // Busy means no second press: the work it started is still running.
  setEnabled(busy ? false : _enabledWhenIdle);
  if (busy) {
    _spin->start();
  } else {
    _spin->stop();
    _angle = 0;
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
  if (_busy) {
    const qreal pen = 2.5;
    // The pen straddles the outline, so a 17.5 square with a 2.5 stroke comes out 20 across.
    QRectF r(0, 0, kSpinnerSize - pen, kSpinnerSize - pen);
    r.moveCenter(centre);
    p.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and grow anticlockwise, hence the minus sign: 90
    // degrees gives -1440.
    p.drawArc(r, qRound(-_angle * 16), 270 * 16);  // a three-quarter arc turning clockwise
    return;
  }
  const bool hasIcon = !icon().isNull();
  const int textWidth = fontMetrics().horizontalAdvance(label);
  const int total = textWidth + (hasIcon ? kIconSize + kIconGap : 0);
  // A 60 wide text with an icon takes 60 + 18 + 8 = 86; in a 200 wide button the icon starts at 57
  // and the text at 83.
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
