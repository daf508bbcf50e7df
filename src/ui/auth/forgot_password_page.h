#pragma once

#include "ui/auth/auth_form_page.h"

#include <qcoro/qcorotask.h>

#include <chrono>

namespace pq {

class PqPrimaryButton;
class PqTextField;
class SmsCodeRow;
class UserNotifier;

// "/forgot-password": a new password confirmed by an SMS code.
class ForgotPasswordPage : public AuthFormPage {
  Q_OBJECT
 public:
  explicit ForgotPasswordPage(UserNotifier &user, QWidget *parent = nullptr);
  explicit ForgotPasswordPage(std::shared_ptr<AuthGateway> gateway, QWidget *parent = nullptr);

  PqTextField *phoneField() const { return _phone; }
  PqTextField *passwordField() const { return _password; }
  PqTextField *confirmField() const { return _confirm; }
  SmsCodeRow *smsRow() const { return _sms; }
  PqPrimaryButton *submitButton() const { return _submitButton; }
  // How long the success message stays before the screen closes.
  void setCloseDelay(std::chrono::milliseconds delay) { _closeDelay = delay; }

  QCoro::Task<void> _onSubmit();

 private:
  PqTextField *_phone;
  PqTextField *_password;
  PqTextField *_confirm;
  SmsCodeRow *_sms;
  PqPrimaryButton *_submitButton;
  std::chrono::milliseconds _closeDelay{1500};
};

}  // namespace pq
