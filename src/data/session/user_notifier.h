#pragma once

#include "data/models/login.h"
#include "data/session/user_state.h"
#include "wire/util/listener_remover.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>

namespace pq {

class SocketClient;

// A membership level code ("free", "basic", "pro", "ultimate") and its label.
struct MembershipLevel {
  QString level;
  QString label;
  bool operator==(const MembershipLevel &) const = default;
};

// Holds the session for the whole application: restores a saved session at
// creation, signs in and out, rebuilds the user from every re-sign-in and
// persists "user_info" and "token". Emits stateChanged after every change.
class UserNotifier : public QObject {
  Q_OBJECT

 public:
  // Needs an initialised StorageService. Starts a restore attempt when a
  // token is stored.
  explicit UserNotifier(SocketClient &client, QObject *parent = nullptr);
  ~UserNotifier() override;

  const UserState &state() const { return _state; }
  SocketClient &client() const { return _client; }

  // Signs in; request errors reach the caller unchanged.
  QCoro::Task<void> login(QString phone, QString password, QString captcha);
  // Completes with whether the session is back.
  QCoro::Task<bool> retrySessionRestore();
  // The re-sign-in listener: rebuilds the user from the reply.
  void restoreFromServer(const ReLoginInfo &info);
  // Authenticated with that user; persists without waiting.
  void setUser(const UserInfo &userInfo);
  // Replaces the nickname of the current user; nothing without a user.
  void updateAccount(const QString &account);
  // Disconnects for good, clears the chart store and forgets the session.
  void logout();

  static MembershipLevel inferLevel(std::int64_t days);

  // Stops listening to the client; later restore attempts change nothing.
  void dispose();
  bool disposed() const { return _disposed; }

 Q_SIGNALS:
  void stateChanged(const pq::UserState &previous, const pq::UserState &next);

 private:
  void _restoreFromStorage();
  void _setState(UserState next);
  void _persist(const UserInfo &userInfo);
  static QString _storedToken();

  SocketClient &_client;
  UserState _state;
  bool _disposed = false;
  ListenerRemover _removeReLoginListener;
};

}  // namespace pq
