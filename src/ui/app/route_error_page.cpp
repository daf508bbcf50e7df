#include "ui/app/route_error_page.h"

#include "ui/theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pq {

RouteErrorPage::RouteErrorPage(const QString &error, QWidget *parent)
    : QWidget(parent),
      _title(new QLabel(QStringLiteral("页面不存在"), this)),
      _message(new QLabel(QStringLiteral("路由错误: ") + error, this)) {
  setObjectName(QStringLiteral("routeErrorPage"));
  _title->setProperty(kTextStyleProperty, "titleLarge");
  _title->setAlignment(Qt::AlignCenter);
  _title->setContentsMargins(16, 14, 16, 14);
  _message->setProperty(kTextStyleProperty, "bodyLarge");
  _message->setAlignment(Qt::AlignCenter);
  _message->setWordWrap(true);
  _message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _message->setContentsMargins(24, 0, 24, 0);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_title);
  layout->addStretch(1);
  layout->addWidget(_message);
  layout->addStretch(1);
}

QString RouteErrorPage::noRouteError(const QString &location) {
  return QStringLiteral("no routes for location: ") + location;
}

}  // namespace pq
