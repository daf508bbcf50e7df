#pragma once

#include "ui/auth/auth_form_page.h"

#include <qcoro/qcorotask.h>

class QCheckBox;

namespace pq {

class PqPrimaryButton;
class PqTextField;
class SmsCodeRow;
class UserNotifier;

// "/register": a new account with an SMS code and, when the server asks for
// one, an invitation code. Registering does not sign in.
class RegisterPage : public AuthFormPage {
  Q_OBJECT
 public:
  explicit RegisterPage(UserNotifier &user, QWidget *parent = nullptr);
  explicit RegisterPage(std::shared_ptr<AuthGateway> gateway, QWidget *parent = nullptr);

  PqTextField *phoneField() const { return _phone; }
  PqTextField *passwordField() const { return _password; }
  PqTextField *confirmField() const { return _confirm; }
  SmsCodeRow *smsRow() const { return _sms; }
  PqTextField *inviteField() const { return _invite; }
  QCheckBox *agreeBox() const { return _agree; }
  PqPrimaryButton *registerButton() const { return _registerButton; }

  QCoro::Task<void> _onRegister();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  // The invitation code's label and hint follow the server's latest notice.
  void _refreshInviteRule();

  PqTextField *_phone;
  PqTextField *_password;
  PqTextField *_confirm;
  SmsCodeRow *_sms;
  PqTextField *_invite;
  QCheckBox *_agree;
  PqPrimaryButton *_registerButton;
};

}  // namespace pq
