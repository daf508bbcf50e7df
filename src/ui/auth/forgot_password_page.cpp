/*
 * Builds the password-reset form and runs its submission as a coroutine. The input is checked
 * locally, then the new password goes to the gateway with the SMS code; on success the phone is
 * stored, a message appears and the screen pops itself after a delay. The button's busy state
 * blocks a second submission while the request is pending. The page may be destroyed at any
 * suspension, so a QPointer is tested before its members are used again.
 */
#include "ui/auth/forgot_password_page.h"

#include "core/storage/storage_service.h"

#include "data/session/user_state.h"
#include "ui/auth/sms_code_row.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace pq {

ForgotPasswordPage::ForgotPasswordPage(UserNotifier &user, QWidget *parent)
    : ForgotPasswordPage(makeSessionAuthGateway(user), parent) {}

ForgotPasswordPage::ForgotPasswordPage(std::shared_ptr<AuthGateway> gateway, QWidget *parent)
    : AuthFormPage(std::move(gateway), QStringLiteral("找回密码"), parent) {
  QVBoxLayout *f = form();
  _phone = makePhoneField(this);
  _password =
      makePasswordField(QStringLiteral("新密码"), QStringLiteral("6-20位字母数字组合"), this);
  _confirm =
      makePasswordField(QStringLiteral("确认新密码"), QStringLiteral("再次输入新密码"), this);
  // The row calls this back when a code is requested, so it gets the phone as typed by then, not
  // as it was at construction.
  _sms = new SmsCodeRow(
      this->gateway(), [this] { return _phone->text(); }, this);
  f->addWidget(_phone);
  f->addWidget(_password);
  f->addWidget(_confirm);
  f->addWidget(_sms);
  f->addSpacing(8);
  _submitButton = new PqPrimaryButton(
      QStringLiteral("确定"), [this] { _onSubmit(); }, this);
  f->addWidget(_submitButton);

  auto *back = new QHBoxLayout;
  auto *remembered = new QLabel(QStringLiteral("想起密码？"), this);
  remembered->setProperty(kTextStyleProperty, "bodyMedium");
  auto *toLogin = makeTextButton(QStringLiteral("去登录"), this);
  connect(toLogin, &QPushButton::clicked, this, [] { popLocation(); });
  back->addStretch();
  back->addWidget(remembered);
  back->addWidget(toLogin);
  back->addStretch();
  f->addLayout(back);
  f->addStretch();

  // Enter reaches the handler without going through the button, which is why _onSubmit tests the
  // busy state itself.
  submitOnEnter({_phone, _password, _confirm, _sms->field()}, [this] { _onSubmit(); });
  setTabOrder(_phone->lineEdit(), _password->lineEdit());
  setTabOrder(_password->lineEdit(), _confirm->lineEdit());
  setTabOrder(_confirm->lineEdit(), _sms->field()->lineEdit());
  setTabOrder(_sms->field()->lineEdit(), _sms->button());
  setTabOrder(_sms->button(), _submitButton);
  setFocusProxy(_phone->lineEdit());
}

QCoro::Task<void> ForgotPasswordPage::_onSubmit() {
  if (_submitButton->isBusy()) co_return;
  const QString phone = _phone->text().trimmed();
  const QString password = _password->text();
  const QString smsCode = _sms->field()->text().trimmed();
  QString refusal;
  // The first check that fails decides the message. Both ends of the length range pass: 6 and 20
  // characters are accepted, 5 and 21 are refused.
  if (!isValidPhone(phone))
    refusal = QStringLiteral("手机号不合法");
  else if (password.size() < 6 || password.size() > 20)
    refusal = QStringLiteral("密码需6-20位");
  else if (_confirm->text() != password)
    refusal = QStringLiteral("两次密码不一致");
  else if (smsCode.isEmpty())
    refusal = QStringLiteral("请输入验证码");
  if (!refusal.isEmpty()) {
    toast(refusal);
    co_return;
  }

  _submitButton->setBusy(true);
  QPointer<ForgotPasswordPage> self(this);
  // Held in the coroutine frame, so the gateway outlives the page if the user leaves during the
  // request.
  const auto keep = gatewayRef();
  try {
    // The server resets the password of a known phone through registration.
    auto reset = keep->registerAccount(phone, password, smsCode, {});
    co_await reset;
    // The sign-in screen this returns to is filled from it.
    StorageService::set(QStringLiteral("last_phone"), phone);
    if (!self) co_return;
    _submitButton->setBusy(false);
    toast(QStringLiteral("密码重置成功"));
  } catch (const std::exception &e) {
    if (!self) co_return;
    _submitButton->setBusy(false);
    toast(authErrorText(e));
    co_return;
  }
  co_await QCoro::sleepFor(_closeDelay);
  // The user may have left during the delay; popping then would act on some other screen.
  if (!self) co_return;
  popLocation();
}

}  // namespace pq
