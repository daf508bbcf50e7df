#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace pq {

// The screen for a location no route can show: "页面不存在", a Chinese
// explanation, the routing error as detail, and a way back (button, Escape,
// Alt+Left) to the previous screen, or to the start screen when there is none.
class RouteErrorPage : public QWidget {
  Q_OBJECT
 public:
  explicit RouteErrorPage(const QString &error, QWidget *parent = nullptr);

  QLabel *titleLabel() const { return _title; }
  // "路由错误: " followed by the routing error.
  QLabel *messageLabel() const { return _message; }
  QPushButton *backButton() const { return _back; }

  // The routing error of a location without a route.
  static QString noRouteError(const QString &location);

 protected:
  void showEvent(QShowEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _goBack();

  QLabel *_title;
  QLabel *_explanation;
  QLabel *_message;
  QPushButton *_back;
};

}  // namespace pq
