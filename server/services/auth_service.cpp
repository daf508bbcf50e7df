#include "server/services/auth_service.h"

#include "server/services/code_announcer.h"
#include "server/services/image_code.h"
#include "server/services/request_body.h"
#include "server/store/subscription_store.h"
#include "wire/log.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace pqs {
namespace {

using Kind = ClientConnection::Kind;

boost::json::string jsonText(const QString &s) {
  const QByteArray utf8 = s.toUtf8();
  return boost::json::string(utf8.constData(), size_t(utf8.size()));
}

bool validPhone(const QString &phone) {
  static const QRegularExpression re(QStringLiteral("^1\\d{10}$"));
  return re.match(phone).hasMatch();
}

QString randomHex(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  QRandomGenerator::system()->generate(raw.begin(), raw.end());
  return QString::fromLatin1(raw.toHex());
}

QString passwordProblem(const QString &password) {
  if (password.size() < 6 || password.size() > 32) return QStringLiteral("密码长度需为6-32位");
  return {};
}

}  // namespace

AuthService::AuthService(ChannelServer &server, AccountStore &accounts,
                         SubscriptionStore &subscriptions, const ServerOptions &options,
                         QObject *parent)
    : QObject(parent),
      _server(server),
      _accounts(accounts),
      _subscriptions(subscriptions),
      _options(options) {
  connect(&_server, &ChannelServer::connectionOpened, this, &AuthService::_onOpened);
  auto on = [this](Kind kind, const char *action,
                   void (AuthService::*fn)(ClientConnection &, const pq::NetSocketMessage &)) {
    _server.handle(
        kind, QString::fromLatin1(action),
        [this, fn](ClientConnection &c, const pq::NetSocketMessage &m) { (this->*fn)(c, m); });
  };
  on(Kind::Control, "GetImageCode", &AuthService::_getImageCode);
  on(Kind::Control, "SendPhoneCode", &AuthService::_sendPhoneCode);
  on(Kind::Control, "Login", &AuthService::_login);
  on(Kind::Control, "Reg", &AuthService::_reg);
  on(Kind::Control, "ReLogin", &AuthService::_reLogin);
  on(Kind::Data, "DataAuth", &AuthService::_dataAuth);
  auto heart = [](ClientConnection &c, const pq::NetSocketMessage &m) {
    c.reply(m, boost::json::string(""), true);
  };
  _server.handle(Kind::Control, QStringLiteral("Heart"), heart);
  _server.handle(Kind::Data, QStringLiteral("Heart"), heart);
  _server.handle(Kind::Control, QStringLiteral("ClientExit"),
                 [this](ClientConnection &c, const pq::NetSocketMessage &) {
                   pq::logLine(QStringLiteral("[server] connection #%1 signed off").arg(c.id()));
                   _endSession(c);
                 });
  connect(&_server, &ChannelServer::connectionClosed, this, [this](ClientConnection *c) {
    if (c->kind() == Kind::Control) _endSession(*c);
  });
}

void AuthService::_endSession(ClientConnection &control) {
  const qint64 personId = std::exchange(control.personId, 0);
  const QString sessionId = std::exchange(control.sessionId, QString());
  if (personId == 0 || sessionId.isEmpty()) return;
  // Only this connection's own session: a newer sign-in elsewhere keeps its.
  if (_sessions.value(personId) != sessionId) return;
  _sessions.remove(personId);
  for (ClientConnection *data : _server.dataConnectionsOf(personId))
    if (data->sessionId == sessionId) data->close(1000, QStringLiteral("signed off"));
}

boost::json::value AuthService::_versionBody() const {
  if (!_options.announceProtocol.isEmpty()) return jsonText(_options.announceProtocol);
  boost::json::object o;
  o["appVersion"] = jsonText(_options.announceAppVersion);
  o["minVersion"] = jsonText(_options.announceMinVersion);
  o["requireInviteCode"] = _options.requireInviteCode;
  o["forceUpdate"] = _options.forceUpdate;
  o["downloadUrl"] = "https://pelloq.example/download";
  o["downloadUrlWindows"] = "https://pelloq.example/download/windows";
  o["updateMessage"] =
      jsonText(QStringLiteral("新版本 %1 已发布").arg(_options.announceAppVersion));
  return o;
}

void AuthService::_onOpened(ClientConnection *c) {
  c->push(QStringLiteral("OpenSuccess"), boost::json::string(""));
  if (c->kind() == Kind::Control) c->push(QStringLiteral("GetVersion"), _versionBody());
}

void AuthService::_getImageCode(ClientConnection &c, const pq::NetSocketMessage &m) {
  const ImageCode image = ImageCode::generate();
  c.imageCode = image.code;
  announceLine(QStringLiteral("pelloq-server code kind=image code=%1").arg(image.code));
  c.reply(m, boost::json::string(image.png.toBase64().toStdString()));
}

void AuthService::PhoneHistory::forgetBefore(const QDateTime &t) {
  for (QList<QDateTime> *events : {&codesSent, &wrongGuesses})
    while (!events->isEmpty() && events->front() <= t) events->removeFirst();
}

AuthService::PhoneHistory &AuthService::_recentHistory(const QString &phone) {
  PhoneHistory &h = _phoneHistory[phone];
  h.forgetBefore(now().addSecs(-3600));
  return h;
}

void AuthService::_forgetIdlePhones() {
  if (_phoneHistory.size() < kPhonesBeforeSweep) return;
  const QDateTime t = now();
  for (auto it = _smsCodes.begin(); it != _smsCodes.end();)
    it = it->expiresAt <= t ? _smsCodes.erase(it) : std::next(it);
  for (auto it = _phoneHistory.begin(); it != _phoneHistory.end();) {
    it->forgetBefore(t.addSecs(-3600));
    it = it->isIdle(t) ? _phoneHistory.erase(it) : std::next(it);
  }
}

void AuthService::_sendPhoneCode(ClientConnection &c, const pq::NetSocketMessage &m) {
  const QString phone = m.bodyString().trimmed();
  if (!validPhone(phone)) {
    c.reply(m, jsonText(QStringLiteral("手机号格式不正确")), false);
    return;
  }
  const QDateTime t = now();
  PhoneHistory &history = _recentHistory(phone);
  if (!history.codesSent.isEmpty() &&
      history.codesSent.back().secsTo(t) < _options.smsResendSeconds) {
    c.reply(m, jsonText(QStringLiteral("发送过于频繁，请稍后再试")), false);
    return;
  }
  if (history.codesSent.size() >= _options.limits.smsCodesPerPhoneHour ||
      c.smsCodesSent >= _options.limits.smsCodesPerConnection) {
    c.reply(m, jsonText(QStringLiteral("验证码发送次数过多，请一小时后再试")), false);
    return;
  }
  history.codesSent.append(t);
  ++c.smsCodesSent;
  _forgetIdlePhones();
  SmsCode code;
  code.code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10,
                                       QLatin1Char('0'));
  code.expiresAt = t.addSecs(kSmsCodeValiditySeconds);
  _smsCodes.insert(phone, code);
  announceLine(
      QStringLiteral("pelloq-server code kind=sms phone=%1 code=%2").arg(phone, code.code));
  c.reply(m, jsonText(QStringLiteral("验证码已发送")));
}

bool AuthService::_takeSmsCode(const QString &phone, const QString &code, QString *error) {
  PhoneHistory &history = _recentHistory(phone);
  if (history.wrongGuesses.size() >= _options.limits.smsGuessesPerPhoneHour) {
    *error = QStringLiteral("验证码错误次数过多，请一小时后再试");
    return false;
  }
  auto it = _smsCodes.find(phone);
  if (it == _smsCodes.end() || it->expiresAt <= now()) {
    *error = QStringLiteral("短信验证码已过期，请重新获取");
    return false;
  }
  if (it->code != code) {
    history.wrongGuesses.append(now());
    // A guessed code dies after a few tries.
    if (++it->failures >= kSmsMaxAttempts) _smsCodes.erase(it);
    *error = QStringLiteral("短信验证码错误");
    return false;
  }
  _smsCodes.erase(it);
  return true;
}

QString AuthService::_lockoutText(const QString &phone) {
  const auto it = _phoneHistory.constFind(phone);
  if (it == _phoneHistory.constEnd() || !it->lockedUntil.isValid()) return {};
  const qint64 left = now().secsTo(it->lockedUntil);
  if (left <= 0) return {};
  return QStringLiteral("密码错误次数过多，请%1分钟后再试").arg((left + 59) / 60);
}

void AuthService::_countWrongPassword(const QString &phone) {
  PhoneHistory &h = _recentHistory(phone);
  if (++h.wrongPasswords < _options.limits.passwordFailures) return;
  h.wrongPasswords = 0;
  h.lockedUntil = now().addSecs(_options.limits.lockoutSeconds);
  _forgetIdlePhones();
  pq::logLine(QStringLiteral("[server] sign-in locked for a phone after %1 wrong passwords")
                  .arg(_options.limits.passwordFailures));
}

void AuthService::_login(ClientConnection &c, const pq::NetSocketMessage &m) {
  const auto body = bodyObject(m);
  const QString phone = fieldText(body, "UserPhone");
  const std::optional<QString> password = fieldSecret(body, "UserPass");
  const QString imageCode = fieldText(body, "ImageCode");
  // An image code is good for one attempt on the connection that fetched it.
  const QString expected = std::exchange(c.imageCode, QString());
  if (expected.isEmpty() || imageCode.compare(expected, Qt::CaseInsensitive) != 0) {
    c.reply(m, jsonText(QStringLiteral("图形验证码错误，请重新获取")), false);
    return;
  }
  if (phone.size() > kMaxPhoneLength) {  // no account has one; nothing to remember
    c.reply(m, jsonText(QStringLiteral("手机号或密码错误")), false);
    return;
  }
  // Checked after the image code, so each try still costs a picture.
  if (const QString locked = _lockoutText(phone); !locked.isEmpty()) {
    c.reply(m, jsonText(locked), false);
    return;
  }
  if (!password || !_accounts.checkPassword(phone, *password)) {
    pq::logLine(QStringLiteral("[server] Login refused on #%1").arg(c.id()));
    _countWrongPassword(phone);
    c.reply(m, jsonText(QStringLiteral("手机号或密码错误")), false);
    return;
  }
  _recentHistory(phone).wrongPasswords = 0;
  const auto account = _accounts.findByPhone(phone);
  if (!account) {
    c.reply(m, jsonText(QStringLiteral("手机号或密码错误")), false);
    return;
  }
  _completeSignIn(c, m, *account, _accounts.issueReloadToken(account->personId));
}

void AuthService::_reLogin(ClientConnection &c, const pq::NetSocketMessage &m) {
  const auto body = bodyObject(m);
  const auto token = fieldSecret(body, "token");
  const auto account = token ? _accounts.findByReloadToken(*token) : std::nullopt;
  if (!account) {
    pq::logLine(QStringLiteral("[server] ReLogin refused on #%1").arg(c.id()));
    c.reply(m, jsonText(QStringLiteral("登录已失效，请重新登录")), false);
    return;
  }
  _completeSignIn(c, m, *account, QString());
}

void AuthService::_completeSignIn(ClientConnection &c, const pq::NetSocketMessage &m,
                                  const Account &account, const QString &reloadToken) {
  // One device per account: every other signed-in control connection of the
  // account is told and loses its session, with its data channel.
  for (ClientConnection *other : _server.controlConnectionsOf(account.personId)) {
    if (other == &c) continue;
    other->push(QStringLiteral("TwoLogin"), jsonText(QStringLiteral("您的账号已在其他设备登录")));
    other->personId = 0;
    other->sessionId.clear();
  }
  for (ClientConnection *data : _server.dataConnectionsOf(account.personId))
    data->close(1000, QStringLiteral("session replaced"));

  c.personId = account.personId;
  c.sessionId = randomHex(16);
  _sessions.insert(account.personId, c.sessionId);

  const QDate today = now().toLocalTime().date();
  boost::json::object body;
  body["days"] = account.daysLeft(today);
  body["count"] = account.maxCodes;
  if (!reloadToken.isEmpty()) body["reloadtoken"] = jsonText(reloadToken);
  body["closeDate"] = jsonText(account.closeDate.toString(Qt::ISODate));
  body["phone"] = jsonText(account.phone);
  body["personId"] = account.personId;
  body["account"] = jsonText(account.account);
  body["yaoqin"] = account.yaoqin;
  body["vip"] = account.vip;
  body["sessionId"] = jsonText(c.sessionId);
  boost::json::object names, times;
  QStringList codes;
  for (const auto &e : _subscriptions.list(account.personId)) {
    codes << e.code;
    const QString name = stockName(e.code);
    if (!name.isEmpty()) names[jsonText(e.code).c_str()] = jsonText(name);
    times[jsonText(e.code).c_str()] = e.addedAt;
  }
  body["stockNames"] = std::move(names);
  body["subscriptionTimes"] = std::move(times);
  pq::logLine(QStringLiteral("[server] %1 accepted on #%2 for account %3")
                  .arg(m.doAction)
                  .arg(c.id())
                  .arg(account.personId));
  c.reply(m, std::move(body), true, codes.join(QLatin1Char(',')));
  Q_EMIT signedIn(&c, account.personId);
}

void AuthService::_reg(ClientConnection &c, const pq::NetSocketMessage &m) {
  const auto body = bodyObject(m);
  const QString phone = fieldText(body, "UserPhone");
  const std::optional<QString> password = fieldSecret(body, "UserPass");
  const QString smsCode = fieldText(body, "UserCode");
  const QString inviteCode = fieldText(body, "InviteCode");
  if (!validPhone(phone)) {
    c.reply(m, jsonText(QStringLiteral("手机号格式不正确")), false);
    return;
  }
  if (!password) {
    c.reply(m, jsonText(QStringLiteral("密码格式不正确")), false);
    return;
  }
  if (const QString problem = passwordProblem(*password); !problem.isEmpty()) {
    c.reply(m, jsonText(problem), false);
    return;
  }
  const auto existing = _accounts.findByPhone(phone);
  qint64 inviter = 0;
  if (!existing) {
    // Check the invitation before the SMS code is used up.
    if (inviteCode.isEmpty() && _options.requireInviteCode) {
      c.reply(m, jsonText(QStringLiteral("请输入邀请码")), false);
      return;
    }
    if (!inviteCode.isEmpty()) {
      bool ok = false;
      const qint64 id = inviteCode.toLongLong(&ok);
      const auto host = ok ? _accounts.findById(id) : std::nullopt;
      if (!host || host->yaoqin != 1) {
        c.reply(m, jsonText(QStringLiteral("邀请码无效")), false);
        return;
      }
      inviter = host->personId;
    }
  }
  QString error;
  if (!_takeSmsCode(phone, smsCode, &error)) {
    c.reply(m, jsonText(error), false);
    return;
  }
  if (existing) {
    _accounts.setPassword(phone, *password);
    // The owner proved the phone; the lock against guessing has done its job.
    PhoneHistory &h = _recentHistory(phone);
    h.wrongPasswords = 0;
    h.lockedUntil = {};
    // The old token died with the old password: sign the other devices out.
    for (ClientConnection *other : _server.controlConnectionsOf(existing->personId)) {
      other->personId = 0;
      other->sessionId.clear();
    }
    _sessions.remove(existing->personId);
    c.reply(m, jsonText(QStringLiteral("密码修改成功")));
    return;
  }
  const QDate trialEnd = now().toLocalTime().date().addDays(7);
  if (_accounts.create(phone, *password, trialEnd, inviter) == 0) {
    c.reply(m, jsonText(QStringLiteral("注册失败，请稍后再试")), false);
    return;
  }
  pq::logLine(QStringLiteral("[server] account registered on #%1").arg(c.id()));
  c.reply(m, jsonText(QStringLiteral("注册成功")));
}

void AuthService::_dataAuth(ClientConnection &c, const pq::NetSocketMessage &m) {
  const auto body = bodyObject(m);
  const auto token = fieldSecret(body, "token");
  const auto sessionId = fieldSecret(body, "sessionId");
  const auto account = token ? _accounts.findByReloadToken(*token) : std::nullopt;
  const bool ok = account && sessionId && !sessionId->isEmpty() &&
                  _sessions.value(account->personId) == *sessionId;
  if (!ok) {
    pq::logLine(QStringLiteral("[server] DataAuth refused on #%1").arg(c.id()));
    c.reply(m, jsonText(QStringLiteral("认证失败")), false);
    return;
  }
  // One data channel per session: a reconnecting client's new channel
  // replaces the old one, and a client that keeps opening more holds one.
  // The old one leaves the session before it closes, so nothing it still
  // does can reach the new one.
  for (ClientConnection *old : _server.dataConnectionsOf(account->personId)) {
    if (old == &c) continue;
    pq::logLine(
        QStringLiteral("[server] data connection #%1 replaced by #%2").arg(old->id()).arg(c.id()));
    old->personId = 0;
    old->sessionId.clear();
    old->authenticated = false;
    old->close(1000, QStringLiteral("replaced by a newer data channel"));
  }
  c.personId = account->personId;
  c.sessionId = *sessionId;
  c.authenticated = true;
  c.reply(m, jsonText(QStringLiteral("认证成功")), true);
}

}  // namespace pqs
