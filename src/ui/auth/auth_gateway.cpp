/*
 * Connects the sign-in forms' gateway interface to the running session. Login goes through the
 * UserNotifier, while the other calls go straight to its socket client. The gateway keeps only a
 * reference, so the notifier must outlive every shared copy of it.
 */
#include "ui/auth/auth_gateway.h"

#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"

namespace pq {
namespace {

class SessionAuthGateway : public AuthGateway {
 public:
  explicit SessionAuthGateway(UserNotifier &user) : _user(user) {}

  bool connected() const override { return client().connected(); }
  QCoro::Task<bool> connect() override { return client().connect(); }
  int connectGeneration() const override { return client().connectGeneration(); }
  bool requireInviteCode() const override { return SocketClient::requireInviteCode; }

  QCoro::Task<QString> getImageCode() override { return client().getImageCode(); }
  QCoro::Task<bool> sendSmsCode(QString phone) override { return client().sendSmsCode(phone); }
  QCoro::Task<void> login(QString phone, QString password, QString captcha) override {
    return _user.login(phone, password, captcha);
  }
  QCoro::Task<void> registerAccount(QString phone, QString password, QString smsCode,
                                    QString inviteCode) override {
    auto sent = client().registerAccount(phone, password, smsCode, inviteCode);
    // Awaiting here drops any result of the client's call and still passes an exception on to the
    // form.
    co_await sent;
  }

 private:
  // Fetched from the notifier on each call, so no second reference has to be kept in step.
  SocketClient &client() const { return _user.client(); }

  UserNotifier &_user;
};

}  // namespace

std::shared_ptr<AuthGateway> makeSessionAuthGateway(UserNotifier &user) {
  return std::make_shared<SessionAuthGateway>(user);
}

}  // namespace pq
