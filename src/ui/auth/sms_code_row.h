#pragma once

#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QPushButton;

namespace pq {

class AuthGateway;
class PqTextField;

// "短信验证码": the code input and the button that sends a code to the phone
// and then counts down 120 seconds before it can send again.
class SmsCodeRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCountdownSeconds = 120;
  static inline const QString idleText = QStringLiteral("获取验证码");

  // `phone` gives the phone as typed at the moment of sending.
  SmsCodeRow(AuthGateway &gateway, std::function<QString()> phone, QWidget *parent = nullptr);

  PqTextField *field() const { return _field; }
  QPushButton *button() const { return _button; }
  int remainingSeconds() const { return _remaining; }
  // One countdown step; a second unless a test shortens it.
  void setTickInterval(std::chrono::milliseconds interval) { _ticker.setInterval(interval); }

  QCoro::Task<void> sendCode();

 private:
  void _tick();
  void _refreshButton();

  AuthGateway &_gateway;
  std::function<QString()> _phone;
  PqTextField *_field;
  QPushButton *_button;
  QTimer _ticker;
  int _remaining = 0;
  bool _sending = false;
};

}  // namespace pq
