/*
 * Pairs a code input with a button that requests an SMS code and then counts down before it can be
 * used again. The phone comes from a callback and the request goes through the gateway, which is
 * held by reference. Two values drive the button: _sending covers the pending request and
 * _remaining the wait after a success. _refreshButton derives text and enabled state from both, so
 * it must run after either changes.
 */
#include "ui/auth/sms_code_row.h"

#include "data/session/user_state.h"
#include "ui/auth/auth_form_page.h"
#include "ui/auth/auth_gateway.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/pq_text_field.h"
#include "ui/widgets/pq_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pq {

SmsCodeRow::SmsCodeRow(AuthGateway &gateway, std::function<QString()> phone, QWidget *parent)
    : QWidget(parent), _gateway(gateway), _phone(std::move(phone)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto *label = new QLabel(QStringLiteral("短信验证码"), this);
  label->setProperty(kTextStyleProperty, "fieldLabel");
  column->addWidget(label);

  auto *row = new QHBoxLayout;
  row->setSpacing(12);
  PqTextFieldOptions o;
  o.hint = QStringLiteral("验证码");
  o.keyboard = PqKeyboardKind::number;
  o.maxLength = 6;
  _field = new PqTextField(o, this);
  _field->label()->hide();
  _button = new QPushButton(idleText, this);
  _button->setFixedHeight(48);
  _button->setMinimumWidth(112);
  _button->setCursor(Qt::PointingHandCursor);
  _button->setStyleSheet(QStringLiteral(
      "QPushButton { background: transparent; border: 1px solid #2196F3; border-radius: 8px;"
      " color: #2196F3; padding: 0 12px; }"
      "QPushButton:disabled { border-color: palette(mid); color: palette(placeholder-text); }"));
  row->addWidget(_field, 1);
  row->addWidget(_button, 0, Qt::AlignVCenter);
  column->addLayout(row);

  _ticker.setInterval(std::chrono::seconds(1));
  connect(&_ticker, &QTimer::timeout, this, &SmsCodeRow::_tick);
  connect(_button, &QPushButton::clicked, this, [this] { sendCode(); });
}

QCoro::Task<void> SmsCodeRow::sendCode() {
  // sendCode is public, so it repeats the button's conditions instead of relying on the button
  // being disabled.
  if (_remaining > 0 || _sending) co_return;
  const QString phone = _phone().trimmed();
  if (!isValidPhone(phone)) {
    showToast(this, QStringLiteral("手机号不合法"));
    co_return;
  }
  _sending = true;
  // Disabling the focused button would pass focus down the tab chain (to the
  // invitation field); the code typed next belongs in the field beside it.
  if (_button->hasFocus()) _field->lineEdit()->setFocus(Qt::OtherFocusReason);
  _refreshButton();
  QPointer<SmsCodeRow> self(this);
  QString error;
  try {
    auto sent = _gateway.sendSmsCode(phone);
    // A false result and an exception both end up as text in error, and an empty error means
    // success below.
    if (!co_await sent) error = QStringLiteral("发送失败");
  } catch (const std::exception &e) {
    error = authErrorText(e);
  }
  // The row may have been destroyed during the request, so no member is touched before this test.
  if (!self) co_return;
  _sending = false;
  if (error.isEmpty()) {
    // Only a success starts the wait; after a failure the button is usable again immediately.
    _remaining = kCountdownSeconds;
    _ticker.start();
    showToast(this, QStringLiteral("已发送"));
  } else {
    showToast(this, error);
  }
  _refreshButton();
}

void SmsCodeRow::_tick() {
  // From 2 the next ticks give 1, shown as "1s", and then 0, which stops the timer and brings back
  // the idle text.
  if (_remaining > 0) --_remaining;
  if (_remaining == 0) _ticker.stop();
  _refreshButton();
}

void SmsCodeRow::_refreshButton() {
  _button->setText(_remaining > 0 ? QStringLiteral("%1s").arg(_remaining) : idleText);
  _button->setEnabled(_remaining == 0 && !_sending);
}

}  // namespace pq
