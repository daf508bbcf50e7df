/*
 * Stands in for the server side of the sign-in screens. A test sets the answer fields, lets a page
 * call the gateway, then reads the counters and lists. Requests are recorded before any error is
 * thrown, so failed attempts count too. Errors leave as UserFacingError, and an unset optional
 * means the call does not throw. The connection state and its generation are plain fields, which
 * lets a test drop or renew the connection behind a page's back.
 */
#pragma once

#include "core/util/completer.h"
#include "data/socket/user_facing_error.h"
#include "support/toast_log.h"
#include "ui/auth/auth_gateway.h"

#include <QBuffer>
#include <QEvent>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <ostream>
#include <vector>

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) {
  *os << '"' << s.toStdString() << '"';
}

namespace pqtest {

// A small PNG as the server sends captchas: base64 text.
inline QString captchaBase64() {
  // Built in memory on each call, so no image file is needed.
  QImage image(60, 24, QImage::Format_RGB32);
  image.fill(Qt::yellow);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(png.toBase64());
}

// A scripted gateway: records what the screens ask and answers as set.
class FakeAuthGateway : public pq::AuthGateway {
 public:
  struct Registration {
    QString phone, password, smsCode, inviteCode;
  };

  bool isConnected = true;
  int generation = 1;
  bool inviteRequired = false;
  QString image = captchaBase64();
  std::optional<QString> imageError, smsError, loginError, registerError;
  bool smsResult = true;
  // When set, sign-ins wait for it.
  std::optional<pq::Completer<bool>> loginGate;

  int connects = 0;
  int imageFetches = 0;
  QStringList smsPhones;
  std::vector<QStringList> logins;
  std::vector<Registration> registrations;

  bool connected() const override { return isConnected; }
  QCoro::Task<bool> connect() override {
    ++connects;
    // Each connect opens a new generation, which is how a page can tell that a captcha it holds
    // came from an earlier connection.
    ++generation;
    isConnected = true;
    co_return true;
  }
  int connectGeneration() const override { return generation; }
  bool requireInviteCode() const override { return inviteRequired; }
  QCoro::Task<QString> getImageCode() override {
    ++imageFetches;
    if (imageError) throw pq::UserFacingError(*imageError);
    co_return image;
  }
  QCoro::Task<bool> sendSmsCode(QString phone) override {
    smsPhones << phone;
    // Checked before the result, so a set error wins even when smsResult is true.
    if (smsError) throw pq::UserFacingError(*smsError);
    co_return smsResult;
  }
  QCoro::Task<void> login(QString phone, QString password, QString captcha) override {
    // Recorded before the gate, so a test can count sign-ins that are still waiting.
    logins.push_back({phone, password, captcha});
    // While the gate is open-ended the caller stays busy; loginError, if set, is thrown only once
    // the gate completes.
    if (loginGate) co_await *loginGate;
    if (loginError) throw pq::UserFacingError(*loginError);
  }
  QCoro::Task<void> registerAccount(QString phone, QString password, QString smsCode,
                                    QString inviteCode) override {
    registrations.push_back({phone, password, smsCode, inviteCode});
    if (registerError) throw pq::UserFacingError(*registerError);
    co_return;
  }
};

}  // namespace pqtest
