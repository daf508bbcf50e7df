#pragma once

#include <QWidget>

class QLabel;

namespace pq {

// The screen for a location no route can show: the title "页面不存在" and,
// centred, "路由错误: " followed by the routing error.
class RouteErrorPage : public QWidget {
  Q_OBJECT
 public:
  explicit RouteErrorPage(const QString &error, QWidget *parent = nullptr);

  QLabel *titleLabel() const { return _title; }
  QLabel *messageLabel() const { return _message; }

  // The routing error of a location without a route.
  static QString noRouteError(const QString &location);

 private:
  QLabel *_title;
  QLabel *_message;
};

}  // namespace pq
