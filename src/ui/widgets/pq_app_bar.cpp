#include "ui/widgets/pq_app_bar.h"

#include "ui/theme/app_theme.h"

#include <QLabel>
#include <QToolButton>

namespace pq {

QToolButton *makeIconButton(PqIconKind icon, const QString &tooltip, QWidget *parent, int size,
                            const QColor &color) {
  auto *button = new QToolButton(parent);
  button->setIcon(pqIcon(icon, color));
  button->setIconSize(QSize(size * 3 / 5, size * 3 / 5));
  button->setFixedSize(size, size);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(
      QStringLiteral("QToolButton { border: none; background: transparent; border-radius: %1px; }"
                     "QToolButton:hover { background: palette(midlight); }"
                     "QToolButton:pressed { background: palette(mid); }")
          .arg(size / 2));
  return button;
}

PqAppBar::PqAppBar(const QString &title, Leading leading, QWidget *parent)
    : QWidget(parent), _title(new QLabel(this)) {
  setFixedHeight(kHeight);
  if (leading != Leading::none) {
    const bool back = leading == Leading::back;
    _leading = makeIconButton(back ? PqIconKind::back : PqIconKind::close,
                              back ? QStringLiteral("返回") : QStringLiteral("关闭"), this);
    connect(_leading, &QToolButton::clicked, this, &PqAppBar::leadingClicked);
  }
  _title->setProperty(kTextStyleProperty, "titleLarge");
  _title->setAlignment(Qt::AlignCenter);
  setTitle(title);
}

void PqAppBar::setTitle(const QString &title) {
  _titleText = title;
  _title->setToolTip(title);
  _layOut();
}

QToolButton *PqAppBar::addAction(PqIconKind icon, const QString &tooltip) {
  auto *button = makeIconButton(icon, tooltip, this);
  _actions << button;
  button->show();
  _layOut();
  return button;
}

void PqAppBar::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _layOut();
}

void PqAppBar::_layOut() {
  constexpr int kEdge = 8;
  const int top = (height() - kButtonSize) / 2;
  int left = kEdge;
  if (_leading) {
    _leading->move(left, top);
    left += kButtonSize;
  }
  int right = width() - kEdge;
  for (auto it = _actions.rbegin(); it != _actions.rend(); ++it) {
    right -= kButtonSize;
    (*it)->move(right, top);
  }
  // Centred on the bar, clear of the buttons on both sides.
  const int side = qMax(left, width() - right) + 8;
  const int titleWidth = qMax(0, width() - 2 * side);
  _title->setGeometry(side, 0, titleWidth, height());
  _title->ensurePolished();
  _title->setText(_title->fontMetrics().elidedText(_titleText, Qt::ElideRight, titleWidth));
}

}  // namespace pq
