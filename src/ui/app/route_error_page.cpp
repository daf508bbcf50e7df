/*
 * Shows a routing error and leads the user back. The button's click, a key press reaching the page
 * and a key press caught on the focused button all end in _goBack, which leaves the choice of
 * target to navigateBack. The back keys are handled in two places because the button sees them
 * before the page does.
 */
#include "ui/app/route_error_page.h"

#include "ui/app/navigator.h"
#include "ui/app/session_redirect.h"
#include "ui/theme/app_theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pq {

RouteErrorPage::RouteErrorPage(const QString &error, QWidget *parent)
    : QWidget(parent),
      _title(new QLabel(QStringLiteral("页面不存在"), this)),
      _explanation(new QLabel(QStringLiteral("抱歉，您要打开的页面不存在或暂未开放。"), this)),
      _message(new QLabel(QStringLiteral("路由错误: ") + error, this)),
      _back(new QPushButton(QStringLiteral("返回"), this)) {
  setObjectName(QStringLiteral("routeErrorPage"));
  setWindowTitle(QStringLiteral("页面不存在"));
  _title->setProperty(kTextStyleProperty, "titleLarge");
  _title->setAlignment(Qt::AlignCenter);
  _title->setContentsMargins(16, 14, 16, 14);
  _explanation->setProperty(kTextStyleProperty, "bodyLarge");
  _explanation->setAlignment(Qt::AlignCenter);
  _explanation->setWordWrap(true);
  _explanation->setContentsMargins(24, 0, 24, 0);
  // The router's own words stay available as a detail for support.
  _message->setProperty(kTextStyleProperty, "bodySmall");
  _message->setAlignment(Qt::AlignCenter);
  _message->setWordWrap(true);
  _message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _message->setContentsMargins(24, 0, 24, 0);
  _back->setProperty("pqRole", "primary");
  _back->setCursor(Qt::PointingHandCursor);
  _back->setFixedWidth(200);
  connect(_back, &QPushButton::clicked, this, &RouteErrorPage::_goBack);
  // The filter lets the page see the button's key presses first; it needs the button to exist and
  // goes with the focus set in showEvent.
  _back->installEventFilter(this);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(_title);
  layout->addStretch(1);
  layout->addWidget(_explanation);
  layout->addWidget(_message);
  layout->addSpacing(12);
  layout->addWidget(_back, 0, Qt::AlignHCenter);
  layout->addStretch(1);
}

void RouteErrorPage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Enter, Space, Escape and Alt+Left all lead back from here.
  _back->setFocus(Qt::OtherFocusReason);
}

namespace {
// Alt must be the only modifier with Left, so Ctrl+Alt+Left does not count, while Escape counts
// with any modifiers.
bool isBackKey(const QKeyEvent &event) {
  return event.key() == Qt::Key_Escape ||
         (event.key() == Qt::Key_Left && event.modifiers() == Qt::AltModifier);
}
}  // namespace

// Reached when the page itself has the focus or the focused child leaves the key unhandled, for
// example after the focus has moved off the button.
void RouteErrorPage::keyPressEvent(QKeyEvent *event) {
  if (isBackKey(*event)) {
    _goBack();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool RouteErrorPage::eventFilter(QObject *watched, QEvent *event) {
  // The focused button would take Alt+Left as a move to the previous button.
  if (watched == _back && event->type() == QEvent::KeyPress &&
      isBackKey(*static_cast<QKeyEvent *>(event))) {
    _goBack();
    // Returning true ends the event here, so neither the button nor keyPressEvent acts on the same
    // press and goes back a second time.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Pops one screen if the navigator can, else goes to "/"; without a root navigator nothing
// happens.
void RouteErrorPage::_goBack() {
  navigateBack();
}

// The location goes in unchanged: "/foo" gives "no routes for location: /foo", which the
// constructor then prefixes for the label.
QString RouteErrorPage::noRouteError(const QString &location) {
  return QStringLiteral("no routes for location: ") + location;
}

}  // namespace pq
