#pragma once

#include "server/app/server_options.h"
#include "server/net/channel_server.h"
#include "server/store/account_store.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>

namespace pqs {

class SubscriptionStore;

// Sign-in on the control channel (image and SMS codes, Login, Reg, ReLogin,
// one device per account) and authentication of the data channel.
class AuthService : public QObject {
  Q_OBJECT
 public:
  AuthService(ChannelServer &server, AccountStore &accounts, SubscriptionStore &subscriptions,
              const ServerOptions &options, QObject *parent = nullptr);

  // The session a data connection may authenticate with, per account.
  QString currentSession(qint64 personId) const { return _sessions.value(personId); }

  // Clock used for code expiry and rate limits (tests move it).
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
  // Display name of a followed code, for the sign-in reply's "stockNames".
  std::function<QString(const QString &code)> stockName = [](const QString &) { return QString(); };

  static constexpr int kSmsCodeValiditySeconds = 300;
  static constexpr int kSmsMaxAttempts = 5;
  static constexpr int kMaxPhoneLength = 32;

 Q_SIGNALS:
  // An account signed in on a connection (Login or ReLogin).
  void signedIn(pqs::ClientConnection *connection, qint64 personId);

 private:
  struct SmsCode {
    QString code;
    QDateTime expiresAt;
    int failures = 0;
  };
  // Times of recent events per phone, kept whatever becomes of the codes,
  // so deleting a code never resets a limit.
  struct PhoneHistory {
    QList<QDateTime> codesSent;  // oldest first
    QList<QDateTime> wrongGuesses;
    int wrongPasswords = 0;  // in a row
    QDateTime lockedUntil;   // sign-in refused until then
    void forgetBefore(const QDateTime &t);
    bool isIdle(const QDateTime &now) const {
      return codesSent.isEmpty() && wrongGuesses.isEmpty() && wrongPasswords == 0 &&
             !(lockedUntil > now);
    }
  };

  void _onOpened(ClientConnection *c);
  void _getImageCode(ClientConnection &c, const pq::NetSocketMessage &m);
  void _sendPhoneCode(ClientConnection &c, const pq::NetSocketMessage &m);
  void _login(ClientConnection &c, const pq::NetSocketMessage &m);
  void _reg(ClientConnection &c, const pq::NetSocketMessage &m);
  void _reLogin(ClientConnection &c, const pq::NetSocketMessage &m);
  void _dataAuth(ClientConnection &c, const pq::NetSocketMessage &m);

  // Makes `c` the account's one signed-in device and answers with the
  // session body ("TwoLogin" goes to any other device).
  void _completeSignIn(ClientConnection &c, const pq::NetSocketMessage &m, const Account &account,
                       const QString &reloadToken);
  // Signs the control connection off: its session stops authenticating data
  // connections, and the ones it authenticated are closed.
  void _endSession(ClientConnection &control);
  bool _takeSmsCode(const QString &phone, const QString &code, QString *error);
  // The phone's history with events older than an hour dropped.
  PhoneHistory &_recentHistory(const QString &phone);
  // The refusal text while the phone is locked after wrong passwords, else empty.
  QString _lockoutText(const QString &phone);
  void _countWrongPassword(const QString &phone);
  // Drops expired codes and quiet phones once many have gathered.
  void _forgetIdlePhones();
  static constexpr int kPhonesBeforeSweep = 4096;
  boost::json::value _versionBody() const;

  ChannelServer &_server;
  AccountStore &_accounts;
  SubscriptionStore &_subscriptions;
  const ServerOptions &_options;
  QHash<QString, SmsCode> _smsCodes;  // by phone
  QHash<QString, PhoneHistory> _phoneHistory;
  QHash<qint64, QString> _sessions;  // by person id
};

}  // namespace pqs
