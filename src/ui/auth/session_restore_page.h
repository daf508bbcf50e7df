#pragma once

#include "data/session/user_state.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace pq {

class PqPrimaryButton;
class UserNotifier;

// "/startup": shown while a saved session is re-established; when that
// fails, offers to try again or to sign in afresh.
class SessionRestorePage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString restoringText = QStringLiteral("正在恢复登录状态…");
  static inline const QString failedTitle = QStringLiteral("登录状态恢复失败");
  static inline const QString failedText =
      QStringLiteral("服务器暂时不可用或登录凭据已失效。可以重试，或返回登录页重新登录。");

  explicit SessionRestorePage(UserNotifier &user, QWidget *parent = nullptr);

  bool showsFailure() const;
  QLabel *messageLabel() const { return _message; }
  PqPrimaryButton *retryButton() const { return _retry; }
  QPushButton *signInButton() const { return _signIn; }

 private:
  void _show(const UserState &state);

  UserNotifier &_user;
  QWidget *_restoring;
  QWidget *_failed;
  QLabel *_message;
  PqPrimaryButton *_retry;
  QPushButton *_signIn;
};

}  // namespace pq
