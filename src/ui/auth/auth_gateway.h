#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace pq {

class UserNotifier;

// What the sign-in screens ask of the server and the session. The screens
// hold one of these instead of the client, so they can be driven without a
// server.
class AuthGateway {
 public:
  virtual ~AuthGateway() = default;

  virtual bool connected() const = 0;
  virtual QCoro::Task<bool> connect() = 0;
  // Counts connection attempts; a captcha is only good on its own connection.
  virtual int connectGeneration() const = 0;
  virtual bool requireInviteCode() const = 0;

  // The captcha picture as base64 text.
  virtual QCoro::Task<QString> getImageCode() = 0;
  virtual QCoro::Task<bool> sendSmsCode(QString phone) = 0;
  // Signs in and makes the session authenticated.
  virtual QCoro::Task<void> login(QString phone, QString password, QString captcha) = 0;
  // An empty invite code sends none.
  virtual QCoro::Task<void> registerAccount(QString phone, QString password, QString smsCode,
                                            QString inviteCode) = 0;
};

// The gateway of the running application: the session's own client.
std::shared_ptr<AuthGateway> makeSessionAuthGateway(UserNotifier &user);

}  // namespace pq
