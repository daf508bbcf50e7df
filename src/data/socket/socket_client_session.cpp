// Sign-in, registration and the silent re-sign-in on the control channel.
#include "core/storage/storage_service.h"
#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "wire/log.h"
#include "wire/models/json_read.h"

#include <qcoro/qcorotimer.h>

// Calls whose arguments are objects are made before their co_await, never
// inside it: g++ 12 may destroy temporaries of a co_await expression twice.

namespace pq {
namespace {

const QString kNotConnected = QStringLiteral("not connected");

// `code` stays unset unless the caller passes one. Login and ReLogin pass an empty QString, which
// is a present but empty code and not the same as nullopt.
NetSocketMessage makeRequest(const QString &action, boost::json::value body,
                             std::optional<QString> code = std::nullopt) {
  NetSocketMessage m;
  m.doAction = action;
  m.code = std::move(code);
  m.body = std::move(body);
  return m;
}

boost::json::string js(const QString &s) {
  return json::toJsonString(s);
}

// A reply whose action is "Timeout" counts as refused even if isFailure() is false, so callers
// raise their error in both cases.
bool refused(const NetSocketMessage &reply) {
  return reply.doAction == QLatin1String("Timeout") || reply.isFailure();
}

QString textOr(const QString &text, const char *fallback) {
  return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// Gives nullopt for a null body and for a field that optInteger throws on, so an unreadable id
// cannot turn an accepted re-login into an error.
std::optional<std::int64_t> personIdOf(const boost::json::object *body) {
  if (!body) return std::nullopt;
  try {
    return json::optInteger(*body, "personId");
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

}  // namespace

ListenerRemover SocketClient::addReLoginListener(std::function<void(const ReLoginInfo &)> handler) {
  return _reLoginListeners.add(std::move(handler));
}

ListenerRemover SocketClient::addAuthenticationSucceededListener(
    AuthenticationSucceededNotifier::Handler handler) {
  return _authListeners.add(std::move(handler));
}

// Connects if needed, then pauses, so that a request does not go out right after the channel
// opens. Whoever awaits this may use `this` afterwards: if the client is destroyed during either
// wait, the QPointer turns null and the function throws instead of returning.
QCoro::Task<void> SocketClient::_settle(std::chrono::milliseconds pause) {
  QPointer<SocketClient> self(this);
  if (!_connected) co_await connect();
  // The caller sends next; a failed connection surfaces as "not connected".
  if (!self) throw NotConnectedError(kNotConnected);
  // The pause also runs when the channel was already open, since it may have opened only a moment
  // ago.
  co_await QCoro::sleepFor(pause);
  if (!self) throw NotConnectedError(kNotConnected);
}

// Returns the reply's body text unchanged. After the request only locals are used, so no check for
// a destroyed client is needed there.
QCoro::Task<QString> SocketClient::getImageCode() {
  co_await _settle(_timings.requestSettle);
  auto sent = request(makeRequest(QStringLiteral("GetImageCode"), ""));
  const auto reply = co_await sent;
  if (refused(reply)) throw UserFacingError(textOr(reply.bodyString(), "获取验证码失败"));
  co_return reply.bodyString();
}

// The body is the bare phone string, not an object. The result is only ever true; a failure
// arrives as an exception.
QCoro::Task<bool> SocketClient::sendSmsCode(QString phone) {
  co_await _settle(_timings.requestSettle);
  auto sent = request(makeRequest(QStringLiteral("SendPhoneCode"), js(phone)));
  const auto reply = co_await sent;
  if (reply.isFailure()) throw UserFacingError(textOr(reply.bodyString(), "发送失败"));
  co_return true;
}

// Signs in interactively, connecting first if needed. The texts are taken by value because the
// coroutine frame must own them across its suspensions.
QCoro::Task<LoginResponseBody> SocketClient::login(QString phone, QString password,
                                                   QString imageCode) {
  QPointer<SocketClient> self(this);
  // Cleared before the first wait, so a sign-in that fails leaves no snapshot of the previous
  // account behind.
  _subscription.clear();
  // A signed-in connection is dropped rather than reused for another account; _settle() below then
  // connects again if the channel is down.
  if (_loggedIn) {
    logLine(QStringLiteral("[socket] login: 已登录, 断开重连以切换账号"));
    disconnect();
    co_await QCoro::sleepFor(_timings.accountSwitchPause);
    if (!self) throw NotConnectedError(kNotConnected);
  }
  co_await _settle(_timings.requestSettle);
  const boost::json::object body{{"UserPhone", js(phone)},
                                 {"UserPass", js(password)},
                                 {"ImageCode", js(imageCode)},
                                 {"ClientType", "app"},
                                 {"Platform", "windows"}};
  auto sent = request(makeRequest(QStringLiteral("Login"), body, QString()));
  const auto reply = co_await sent;
  if (!self) throw NotConnectedError(kNotConnected);
  if (refused(reply)) throw UserFacingError(textOr(reply.bodyString(), "登录失败"));

  const auto parsed = reply.parsedBody();
  // `object` is a reference into `parsed` or to `empty`, so both must live as long as it is used.
  // A body that is not an object is read as an empty one, and fromJson decides whether that is
  // acceptable.
  const boost::json::object empty;
  const auto &object = parsed.is_object() ? parsed.as_object() : empty;
  LoginResponseBody result;
  try {
    result = LoginResponseBody::fromJson(object);
  } catch (const std::exception &e) {
    // An accepted reply the client cannot read does not count as signed in.
    logLine(QStringLiteral("[socket] Login reply unreadable: ") + errorText(e));
    throw UserFacingError(QStringLiteral("登录失败"));
  }

  // The flag, the snapshot and the session id are all set before the listeners are notified, so a
  // listener sees the finished sign-in.
  _loggedIn = true;
  _readSubscription(reply, object);
  _sessionId = json::anyText(object, "sessionId");
  logLine(QStringLiteral("[socket] Login 成功, loggedIn=true, serverCodes=") +
          (_subscription.serverCodes.isEmpty()
               ? QStringLiteral("无")
               : QStringLiteral("%1只").arg(_subscription.codeCount())));
  _authListeners.notify(result.personId);

  const int generation = _connectGeneration;
  // Login returns without waiting for the data channel. With `this` as context the timer dies with
  // the client, and _loggedIn is read again when it fires, so a sign-out within the delay (1000 ms
  // by default) leaves the data channel closed.
  QTimer::singleShot(_timings.dataChannelDelay, this, [this, generation] {
    if (_loggedIn) _afterLoginDataChannel(generation);
  });
  co_return result;
}

// The outcome is only logged: a data channel that does not open leaves the sign-in in force.
QCoro::Task<void> SocketClient::_afterLoginDataChannel(int) {
  QPointer<SocketClient> self(this);
  const bool ok = co_await _connectDataChannel();
  if (!self) co_return;
  logLine(QStringLiteral("[socket] 数据通道 ") +
          (ok ? QStringLiteral("✅ 已连接") : QStringLiteral("❌ 连接失败")));
}

// Registering does not sign in: _loggedIn and the subscription stay as they are. The result is the
// server's text, or a fixed one if that is empty.
QCoro::Task<QString> SocketClient::registerAccount(QString phone, QString password, QString smsCode,
                                                   QString inviteCode) {
  co_await _settle(_timings.requestSettle);
  const boost::json::object body{{"UserPhone", js(phone)},
                                 {"UserPass", js(password)},
                                 {"UserCode", js(smsCode)},
                                 {"InviteCode", js(inviteCode)},
                                 {"Platform", "windows"}};
  auto sent = request(makeRequest(QStringLiteral("Reg"), body));
  const auto reply = co_await sent;
  if (refused(reply)) throw UserFacingError(textOr(reply.bodyString(), "注册失败"));
  co_return textOr(reply.bodyString(), "注册成功");
}

// The codes come from the reply's `code` field, names and times from its body. The flag is set
// even when all three are empty, which tells "nothing subscribed" apart from "no reply yet".
void SocketClient::_readSubscription(const NetSocketMessage &reply,
                                     const boost::json::object &body) {
  _subscription.serverCodes = reply.code.value_or(QString());
  _subscription.serverStockNames = parseStockNames(body);
  _subscription.serverSubscriptionTimes = parseSubscriptionTimes(body);
  _subscription.hasServerSubscriptionSnapshot = true;
}

// Unlike login() this does not connect by itself but throws when the channel is down. It returns
// false for a refusal or an outdated reply, while errors of the request pass through; _doReLogin()
// relies on that difference.
QCoro::Task<bool> SocketClient::reLogin(QString token) {
  if (!_connected) throw UserFacingError(QStringLiteral("未连接"));
  QPointer<SocketClient> self(this);
  // Taken before sending, to be compared once the reply is in. If the request leaves at generation
  // 3 and the client is at 4 when it resumes, the reply is dropped before any state is written.
  const int generation = _connectGeneration;
  const bool wasLoggedIn = _loggedIn;
  _subscription.clear();
  const boost::json::object body{
      {"token", js(token)}, {"ClientType", "app"}, {"Platform", "windows"}};
  auto sent = request(makeRequest(QStringLiteral("ReLogin"), body, QString()));
  const auto reply = co_await sent;
  // A reply for a connection that is gone says nothing about the current one.
  if (!self || generation != _connectGeneration) co_return false;
  // _loggedIn is not touched on a refusal; _doReLogin() sets it from the result.
  if (reply.isFailure()) {
    logLine(QStringLiteral("[socket] ReLogin 被拒绝: ") + reply.bodyString());
    co_return false;
  }

  _loggedIn = true;
  const auto parsed = reply.parsedBody();
  // A body that is not an object does not undo the acceptance, but it leaves the session id empty
  // and the re-login listeners uncalled.
  const auto *object = parsed.is_object() ? &parsed.as_object() : nullptr;
  _sessionId = object ? json::anyText(*object, "sessionId") : QString();
  logLine(QStringLiteral("[socket] ReLogin 成功, loggedIn=true"));

  // The old data channel is closed before the timer below starts a new one for the renewed
  // session.
  _disconnectDataChannel();
  // Not awaited: the data channel comes up (or fails) after this reply is handled.
  QTimer::singleShot(0, this, [this] { _afterReLoginDataChannel(); });

  // Set here as well because _readSubscription() runs only when the body is an object, while the
  // codes do not depend on the body.
  _subscription.serverCodes = reply.code.value_or(QString());
  if (object) {
    _readSubscription(reply, *object);
    // A body that ReLoginInfo cannot read is only logged; the re-login still counts as successful.
    try {
      const ReLoginInfo info = ReLoginInfo::fromJson(*object);
      _reLoginListeners.notifyContained(
          [](const char *error) {
            logLine(QStringLiteral("[socket] relogin listener err: ") + QString::fromUtf8(error));
          },
          info);
    } catch (const std::exception &e) {
      logLine(QStringLiteral("[socket] relogin listener err: ") + errorText(e));
    }
  }
  _subscription.hasServerSubscriptionSnapshot = true;

  if (!wasLoggedIn) {
    const int count = _subscription.codeCount();
    logLine(QStringLiteral("[socket] ReLogin 成功, 已恢复订阅列表") +
            (_subscription.serverCodes.isEmpty() ? QString()
                                                 : QStringLiteral(": %1 只股票").arg(count)));
  }
  // Runs for every accepted re-login, with nullopt when the body has no usable id.
  _authListeners.notify(personIdOf(object));
  co_return true;
}

// Started from a timer with nobody awaiting it, so an exception from the connection attempt is
// caught and logged here.
QCoro::Task<void> SocketClient::_afterReLoginDataChannel() {
  QPointer<SocketClient> self(this);
  bool ok = false;
  QString error;
  try {
    ok = co_await _connectDataChannel();
  } catch (const std::exception &e) {
    error = errorText(e);
  }
  if (!self) co_return;
  if (!error.isEmpty()) {
    logLine(QStringLiteral("[socket] 数据通道连接异常: ") + error);
    co_return;
  }
  logLine(QStringLiteral("[socket] 数据通道 ") +
          (ok ? QStringLiteral("✅ 已连接") : QStringLiteral("❌ 连接失败（图表数据暂停）")));
}

// Looks under tokenKey first, then for "token" inside the stored user info. A token found there is
// copied to tokenKey, so the next call finds it in the first step. Empty means there is no stored
// session.
QString SocketClient::_storedReloadToken() {
  QString token = StorageService::get<QString>(StorageService::tokenKey).value_or(QString());
  if (!token.isEmpty()) return token;
  const auto userInfo = StorageService::getJson(StorageService::userInfoKey);
  const auto *inside = userInfo ? userInfo->if_contains("token") : nullptr;
  if (!inside || inside->is_null()) return {};
  token = json::valueToText(*inside);
  if (token.isEmpty()) return {};
  StorageService::set(StorageService::tokenKey, token);
  logLine(QStringLiteral("[socket] migrated reload token from user_info"));
  return token;
}

// Restores the stored session at most once at a time and records the outcome in
// _lastSessionRestore. The running attempt is checked before storage is read, so later callers
// share its result instead of sending a second ReLogin.
QCoro::Task<bool> SocketClient::_autoReLogin() {
  if (_loggedIn) {
    _lastSessionRestore = SessionRestore::restored;
    co_return true;
  }
  if (_reLoginFlight.isRunning()) {
    // The empty function is enough because an attempt is already running and nothing has to be
    // started.
    auto running = _reLoginFlight.join({});
    co_return co_await running;
  }
  if (!_useStoredSession) {
    logLine(QStringLiteral("[socket] _autoReLogin: 存储的会话暂不使用"));
    _lastSessionRestore = SessionRestore::noStoredSession;
    co_return false;
  }
  const QString token = _storedReloadToken();
  if (token.isEmpty()) {
    logLine(QStringLiteral("[socket] _autoReLogin: 无存储 token, 需要重新登录"));
    _lastSessionRestore = SessionRestore::noStoredSession;
    co_return false;
  }
  const int generation = _connectGeneration;
  auto flight =
      _reLoginFlight.join([this, token, generation] { return _doReLogin(token, generation); });
  co_return co_await flight;
}

// Turns the outcome of reLogin() into _lastSessionRestore: accepted gives restored, a refusal
// gives refused, and an exception or a changed connection gives unreachable.
QCoro::Task<bool> SocketClient::_doReLogin(QString token, int generation) {
  QPointer<SocketClient> self(this);
  logLine(QStringLiteral("[socket] _autoReLogin: 发送 ReLogin 恢复会话..."));
  bool accepted = false;
  QString error;
  bool failed = false;
  try {
    auto sent = reLogin(token);
    accepted = co_await sent;
  } catch (const std::exception &e) {
    failed = true;
    error = errorText(e);
  }
  if (!self) co_return false;
  // Begun on an earlier connection: its outcome must not touch this one; the
  // connection it was begun on is gone.
  if (generation != _connectGeneration) {
    _lastSessionRestore = SessionRestore::unreachable;
    co_return false;
  }
  if (failed) {
    logLine(QStringLiteral("[socket] _autoReLogin 异常: ") + error);
    _loggedIn = false;
    // No answer (the connection dropped or timed out) says nothing of the session.
    _lastSessionRestore = SessionRestore::unreachable;
    co_return false;
  }
  _loggedIn = accepted;
  _lastSessionRestore = accepted ? SessionRestore::restored : SessionRestore::refused;
  logLine(QStringLiteral("[socket] _autoReLogin: ") +
          (accepted ? QStringLiteral("✅ 登录会话已恢复") : QStringLiteral("❌ ReLogin 失败")));
  co_return accepted;
}

// Uses an existing sign-in, or else connects and tries the stored session. It never asks for
// credentials; false leaves the reason in _lastSessionRestore.
QCoro::Task<bool> SocketClient::ensureLoggedIn() {
  if (_loggedIn) {
    _lastSessionRestore = SessionRestore::restored;
    co_return true;
  }
  QPointer<SocketClient> self(this);
  if (!_connected) co_await connect();
  if (!self) co_return false;
  if (!_connected) {
    _lastSessionRestore = SessionRestore::unreachable;
    co_return false;
  }
  co_return co_await _autoReLogin();
}

// A call made while a recovery is running joins it and gets its result; its own probe flag then
// has no effect.
QCoro::Task<bool> SocketClient::recoverConnection(bool probeCurrentConnection) {
  auto flight = _recoverFlight.join(
      [this, probeCurrentConnection] { return _doRecoverConnection(probeCurrentConnection); });
  co_return co_await flight;
}

// True means connected and signed in. A connection closed on purpose is not reopened.
QCoro::Task<bool> SocketClient::_doRecoverConnection(bool probe) {
  if (_manuallyClosed) co_return false;
  QPointer<SocketClient> self(this);
  if (probe && _connected) {
    bool answered = false;
    try {
      // Any reply proves the channel alive, as its content is not examined; only an exception,
      // such as a time-out, counts as no answer.
      auto probe = request(makeRequest(QStringLiteral("Heart"), ""), _timings.heartbeatTimeoutMs);
      co_await probe;
      answered = true;
    } catch (const std::exception &) {
      // A dead channel is handled below.
    }
    if (!self) co_return false;
    // The probe replaces the heartbeat's count, so earlier misses do not add up with later ones.
    _heartbeatFailures = 0;
    if (!answered) {
      logLine(QStringLiteral("[socket] 连接探测失败, 关闭僵尸通道并立即恢复"));
      _forceDown();
    }
  }
  if (!_connected) {
    const bool opened = co_await connect();
    if (!self || !opened) co_return false;
  }
  // A channel that answered the probe and is still signed in needs no ReLogin.
  if (_loggedIn) co_return true;
  co_return co_await _autoReLogin();
}

}  // namespace pq
