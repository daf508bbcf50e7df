#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>

class QLabel;
class QPushButton;

namespace pq {

class ApiService;
class PqPrimaryButton;
class PqTextField;
class UserNotifier;

// "账号设置": the sheet in which the signed-in user changes the nickname,
// changes the password with an SMS code, or deletes the account. It rises
// from the bottom of the window over a dimmed screen and is window-modal;
// it closes by itself when the session ends.
class AccountSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  enum Tab { nicknameTab = 0, passwordTab = 1, deleteTab = 2 };
  static constexpr int kNicknameMaxLength = 16;
  static constexpr int kCountdownSeconds = 120;
  static constexpr int kMinPasswordLength = 6;
  static constexpr int kMaxWidth = 640;
  static constexpr int kCornerRadius = 16;
  static inline const QString title = QStringLiteral("账号设置");
  static inline const QString sendCodeText = QStringLiteral("发送验证码");

  AccountSettingsDialog(UserNotifier &user, ApiService &api, QWidget *parent);
  ~AccountSettingsDialog() override;

  // Opens the sheet over context's window and gives it (it deletes itself
  // when closed).
  static AccountSettingsDialog *show(QWidget *context, UserNotifier &user, ApiService &api);

  int selectedTab() const;
  void selectTab(int tab);
  QPushButton *tabButton(int tab) const { return _tabs.value(tab); }

  QLabel *currentNicknameLabel() const { return _currentNickname; }
  PqTextField *nicknameField() const { return _nickname; }
  PqPrimaryButton *saveNicknameButton() const { return _saveNickname; }

  QLabel *phoneLabel() const { return _phone; }
  PqTextField *smsCodeField() const { return _smsCode; }
  QPushButton *sendCodeButton() const { return _sendCode; }
  PqTextField *newPasswordField() const { return _newPassword; }
  PqTextField *confirmPasswordField() const { return _confirmPassword; }
  PqPrimaryButton *changePasswordButton() const { return _changePassword; }
  int countdown() const { return _countdown; }
  // One countdown step; a second unless a test shortens it.
  void setTickInterval(std::chrono::milliseconds interval) { _ticker.setInterval(interval); }

  PqPrimaryButton *deleteButton() const { return _delete; }

  QCoro::Task<void> saveNickname();
  QCoro::Task<void> sendCode();
  QCoro::Task<void> changePassword();
  QCoro::Task<void> deleteAccount();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QWidget *_buildNicknameTab();
  QWidget *_buildPasswordTab();
  QWidget *_buildDeleteTab();
  void _refreshUser();
  void _refreshSendButton();
  void _tick();
  void _toast(const QString &text);
  void _place();
  QString _sessionPhone() const;

  UserNotifier &_user;
  ApiService &_api;
  QPointer<QWidget> _host;   // the window the sheet rises over
  QPointer<QWidget> _scrim;  // dims that window while the sheet is open
  QList<QPushButton *> _tabs;
  // One page per tab; only the selected one is shown, so the sheet takes
  // its height.
  QList<QWidget *> _pages;
  int _selected = -1;

  QLabel *_currentNickname = nullptr;
  PqTextField *_nickname = nullptr;
  PqPrimaryButton *_saveNickname = nullptr;

  QLabel *_phone = nullptr;
  PqTextField *_smsCode = nullptr;
  QPushButton *_sendCode = nullptr;
  PqTextField *_newPassword = nullptr;
  PqTextField *_confirmPassword = nullptr;
  PqPrimaryButton *_changePassword = nullptr;
  QTimer _ticker;
  int _countdown = 0;
  bool _sendingCode = false;

  PqPrimaryButton *_delete = nullptr;
};

}  // namespace pq
