#include "ui/widgets/pq_app_bar.h"

#include "ui/app/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace pq {
QToolButton *barIconButton(const QString &toolTip, QWidget *parent, const QString &objectName) {
  auto *b = new QToolButton(parent);
  b->setObjectName(objectName);
  b->setAutoRaise(true);
  b->setToolTip(toolTip);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(22, 22));
  b->setFixedSize(40, 40);
  b->setStyleSheet(
      QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 8px; }"
                     "QToolButton:hover { background: palette(midlight); }"
                     "QToolButton:disabled { background: transparent; }"
                     "QToolButton::menu-indicator { image: none; }"));
  return b;
}

PqAppBar::PqAppBar(const QString &title, QWidget *parent)
    : QWidget(parent), _row(new QHBoxLayout(this)) {
  setFixedHeight(kHeight);
  _row->setContentsMargins(8, 0, 12, 0);
  _row->setSpacing(4);
  _back = barIconButton(QStringLiteral("返回"), this);
  _back->setObjectName(QStringLiteral("appBarBack"));
  _leadingIcon = PqIconName::back;
  connect(_back, &QToolButton::clicked, this, [this] {
    if (_leadingAction)
      _leadingAction();
    else
      goBack();
  });
  _title = new QLabel(title, this);
  _title->setProperty(kTextStyleProperty, "titleLarge");
  _title->setObjectName(QStringLiteral("appBarTitle"));
  _row->addWidget(_back);
  _row->addSpacing(4);
  _row->addWidget(_title, 1);
  _refreshIcons();
}

void PqAppBar::setTitle(const QString &title) {
  _title->setText(title);
}

QToolButton *PqAppBar::addAction(PqIconName icon, const QString &toolTip) {
  auto *b = barIconButton(toolTip, this);
  _actions.append({b, icon});
  _row->addWidget(b);
  _refreshIcons();
  return b;
}

void PqAppBar::addTrailingWidget(QWidget *widget) {
  _row->addWidget(widget);
}

void PqAppBar::setLeading(PqIconName icon, const QString &toolTip, std::function<void()> action) {
  _leadingIcon = icon;
  _leadingAction = std::move(action);
  _back->setToolTip(toolTip);
  _refreshIcons();
}

void PqAppBar::setForeground(const QColor &color) {
  _foreground = color;
  _title->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  _refreshIcons();
}

void PqAppBar::setBackground(const QColor &color) {
  _background = color;
  update();
}

void PqAppBar::goBack() {
  navigateBack();
}

void PqAppBar::changeEvent(QEvent *event) {
  // The theme is applied as a new palette and style sheet.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
    _refreshIcons();
  QWidget::changeEvent(event);
}

void PqAppBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), _background.isValid() ? _background : PqColors::bgDark());
  if (!_background.isValid()) p.fillRect(QRect(0, height() - 1, width(), 1), PqColors::border());
}

void PqAppBar::_refreshIcons() {
  const QColor color = _foreground.isValid() ? _foreground : PqColors::textPrimary();
  _back->setIcon(pqIcon(_leadingIcon, color));
  for (const auto &[button, icon] : _actions) button->setIcon(pqIcon(icon, color));
}

}  // namespace pq
