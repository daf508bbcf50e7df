#pragma once

#include "ui/auth/auth_form_page.h"
#include "wire/version.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace pq {

class CaptchaBox;
class PqPrimaryButton;
class PqTextField;
class UserNotifier;

// "/login": phone, password and image captcha. A captcha is only accepted on
// the connection that issued it.
class LoginPage : public AuthFormPage {
  Q_OBJECT
 public:
  static inline const QString versionLine =
      QStringLiteral("版本 v%1+%2").arg(kAppVersion, kAppBuildNumber);

  explicit LoginPage(UserNotifier &user, QWidget *parent = nullptr);
  explicit LoginPage(std::shared_ptr<AuthGateway> gateway, QWidget *parent = nullptr);

  PqTextField *phoneField() const { return _phone; }
  PqTextField *passwordField() const { return _password; }
  PqTextField *captchaField() const { return _captcha; }
  CaptchaBox *captchaBox() const { return _captchaBox; }
  PqPrimaryButton *loginButton() const { return _loginButton; }
  QPushButton *registerButton() const { return _registerButton; }
  QPushButton *forgotButton() const { return _forgotButton; }

  QCoro::Task<void> fetchCaptcha();

 protected:
  // An empty phone field takes the phone last used (to sign in, register or
  // reset the password) whenever the screen is shown again.
  void showEvent(QShowEvent *event) override;

 private:
  QCoro::Task<void> _onLogin();
  QCoro::Task<void> _login(QString phone, QString password, QString captcha);

  PqTextField *_phone;
  PqTextField *_password;
  PqTextField *_captcha;
  CaptchaBox *_captchaBox;
  PqPrimaryButton *_loginButton;
  QPushButton *_registerButton;
  QPushButton *_forgotButton;
  // The connection the shown captcha came from; none before the first one.
  std::optional<int> _captchaGeneration;
  bool _fetchingCaptcha = false;
};

}  // namespace pq
