/*
 * Runs the control connection: connecting, matching replies to requests, routing pushes,
 * heartbeats and recovery. A frame passes through _controlAccumulator to _dispatchMessage, which
 * either completes the waiting request of the same number or treats the message as a push for the
 * store, the merger and the listeners. Opening a socket starts the heartbeat and the reconnect
 * monitor. A loss ends in _setConnected(false), and the monitor, still running, connects and signs
 * in again. disconnect and TwoLogin set _manuallyClosed, which holds recovery back until the next
 * connect. Coroutines that touch members after a wait check a QPointer first, as the client may be
 * gone.
 */
#include "data/socket/socket_client.h"

#include "core/client_settings.h"
#include "data/socket/user_facing_error.h"
#include "data/socket/web_socket_channel.h"
#include "wire/json_error.h"
#include "wire/log.h"
#include "wire/models/json_read.h"
#include "wire/version.h"

#include <boost/json/parse.hpp>

namespace pq {
namespace {

const QString kHeart = QStringLiteral("Heart");

// The request number stays unset here; request() gives each beat its own.
NetSocketMessage heartMessage() {
  NetSocketMessage m;
  m.doAction = kHeart;
  m.body = "";
  return m;
}

// Used for log lines, where a missing value should look different from an empty one.
QString nullableText(const std::optional<QString> &v) {
  return v ? *v : QStringLiteral("null");
}

QString boolText(bool v) {
  return v ? QStringLiteral("true") : QStringLiteral("false");
}

// Explicit addresses (tests, tools) reach both channels on the same server.
QUrl dataUrlFor(const SocketClientOptions &options) {
  // With an explicit control address the host and port are kept and only the path changes, so
  // "/ws" would become "/data".
  if (options.controlUrl.isEmpty()) return clientSettings().dataUrl();
  QUrl url = options.controlUrl;
  url.setPath(QStringLiteral("/data"));
  return url;
}

// The first four are matched by prefix because the action can carry further parts after a '-';
// UpdateBuyALL has to match whole.
bool isChanPush(const QString &action) {
  return action.startsWith(QLatin1String("AllChanBars")) ||
         action.startsWith(QLatin1String("FenXing")) ||
         action.startsWith(QLatin1String("ZhongShu")) ||
         action.startsWith(QLatin1String("LastWGHT")) || action == QLatin1String("UpdateBuyALL");
}

}  // namespace

SocketClient &SocketClient::instance() {
  // Never destroyed: the client lives as long as the process.
  static SocketClient *client = new SocketClient();
  return *client;
}

SocketClient::SocketClient(SocketClientOptions options, QObject *parent)
    : QObject(parent),
      _controlUrl(options.controlUrl.isEmpty() ? clientSettings().controlUrl()
                                               : options.controlUrl),
      _caFile(std::move(options.caFile)),
      _timings(options.timings),
      _merger(_store),
      _dataUrl(dataUrlFor(options)) {
  _heartbeatTimer.setInterval(_timings.heartbeatInterval);
  QObject::connect(&_heartbeatTimer, &QTimer::timeout, this, [this] { _heartbeatTick(); });
  _reconnectMonitor.setInterval(_timings.reconnectInterval);
  QObject::connect(&_reconnectMonitor, &QTimer::timeout, this, [this] { _reconnectTick(); });
  _dataHeartbeatTimer.setInterval(_timings.dataHeartbeatInterval);
  QObject::connect(&_dataHeartbeatTimer, &QTimer::timeout, this, [this] { _dataHeartbeatTick(); });
  _focusDebounceTimer.setSingleShot(true);
  QObject::connect(&_focusDebounceTimer, &QTimer::timeout, this, [this] {
    // When nobody waits, a fresh completer stands in, so the debounced focus runs the same way
    // with or without a waiter.
    auto waiter = _focusWaiter.value_or(Completer<bool>());
    _runDebouncedFocus(_focusPendingCode, waiter);
  });
  _clock.start();
  _store.onResyncNeeded = [this](const QString &code, const QString &reason) {
    onResyncNeeded(code, reason);
  };
}

SocketClient::~SocketClient() {
  // The callback captures this client, so it is removed before anything is torn down.
  _store.onResyncNeeded = nullptr;
  _dropSocket();
  _forgetDataSocket(QStringLiteral("client close"));
  // Whoever still waits for a reply hears that none will come, rather than
  // waiting for ever.
  for (auto &[number, pending] : std::exchange(_pending, {})) {
    // The exchange has already emptied the map, so a waiter that resumes on the failure cannot
    // disturb this loop. The timer goes first, so it can no longer fire for this request.
    delete pending.timer;
    pending.completer.fail(
        std::make_exception_ptr(NotConnectedError(QStringLiteral("client closed"))));
  }
}

// ---------------------------------------------------------------- connecting

QCoro::Task<bool> SocketClient::connect() {
  // Overlapping callers share one attempt through _connectFlight, so that they do not each open a
  // socket.
  if (_connected) co_return true;
  auto attempt = _connectFlight.join([this] { return _doConnect(); });
  co_return co_await attempt;
}

QCoro::Task<bool> SocketClient::_doConnect() {
  if (_connected) co_return true;
  QPointer<SocketClient> self(this);
  // Connecting on purpose lifts the block that disconnect or TwoLogin has set.
  _manuallyClosed = false;
  // Tells this attempt from later ones. If attempt 3 is still opening when disconnect and a new
  // connect start attempt 4, then 3 no longer equals the member on return, and attempt 3 closes
  // its own socket without touching the state.
  const int generation = ++_connectGeneration;
  const QString address = _controlUrl.toString();
  logLine(QStringLiteral("[socket] connecting to %1 (gen=%2)").arg(address).arg(generation));

  _dropSocket();
  // Package ids restart with the server's new connection; a half-received
  // package of the old one must never be joined with them.
  _controlAccumulator.clear();

  // Arguments are built outside the co_await expression: g++ 12 may destroy
  // temporaries of such an expression twice.
  const WebSocketChannelOptions channelOptions{_timings.connectTimeout, _timings.pingInterval,
                                               _caFile};
  auto opening = openWebSocketChannel(_controlUrl, channelOptions);
  auto [channel, error] = co_await opening;
  // The client was destroyed during the wait, so no member may be read from here on.
  if (!self) co_return false;
  _attemptEnded = true;
  auto &socket = channel.socket;
  if (!socket) {
    logLine(QStringLiteral("[socket] connect error (%1): %2").arg(address, error));
    // A later attempt (after disconnect) owns the state now.
    if (generation == _connectGeneration) _setConnected(false);
    co_return false;
  }
  if (_manuallyClosed || generation != _connectGeneration) {
    // disconnect() ran while this socket was opening: it must not stay open.
    retireWebSocket(socket.release(), QWebSocketProtocol::CloseCodeNormal,
                    QStringLiteral("client close"));
    co_return false;
  }

  logLine(QStringLiteral("[socket] WebSocket 连接完成 (%1)").arg(address));
  // Ownership moves from the channel to _socket here; from now on the pointer has to end in
  // retireWebSocket.
  _socket = socket.release();
  QWebSocket *ws = _socket;
  // The handlers keep the socket they were made for and compare it with _socket, so a late event
  // of a replaced socket changes nothing.
  QObject::connect(ws, &QWebSocket::binaryMessageReceived, this,
                   [this, ws](const QByteArray &frame) { _onData(ws, frame); });
  QObject::connect(ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                   [this, ws] {
                     if (ws != _socket) return;
                     logLine(QStringLiteral("[socket] stream onError: ") + ws->errorString());
                     _setConnected(false);
                   });
  QObject::connect(ws, &QWebSocket::disconnected, this, [this, ws] {
    if (ws != _socket) return;
    logLine(QStringLiteral("[socket] stream onDone (closed) code=%1 reason=%2")
                .arg(int(ws->closeCode()))
                .arg(ws->closeReason()));
    _setConnected(false);
  });
  _onOpen();
  // These frames arrived before the handlers above were connected. They are replayed after _onOpen
  // because an OpenSuccess among them starts a sign-in, and _sendRaw refuses to send until
  // _connected is set. If one of them closes the connection, _onData ignores the rest, as ws is no
  // longer _socket.
  for (const auto &frame : channel.earlyFrames) _onData(ws, frame);
  co_return true;
}

void SocketClient::_dropSocket() {
  if (!_socket) return;
  // Cut off first, so that closing our own socket is not taken for a lost connection.
  QObject::disconnect(_socket, nullptr, this, nullptr);
  retireWebSocket(std::exchange(_socket, nullptr), QWebSocketProtocol::CloseCodeNormal, {});
}

void SocketClient::_onOpen() {
  logLine(QStringLiteral("[socket] onOpen"));
  // Comes first because the steps below, and whatever onConnected does, may send requests.
  _setConnected(true);
  _startHeartbeat();
  _startReconnectMonitor();
  // Sign-in normally starts when OpenSuccess arrives. This covers a connection that is still not
  // signed in when the delay ends, so the state is tested when the timer fires and not when it is
  // set.
  QTimer::singleShot(_timings.signInFallback, this, [this] {
    if (!_connected || _loggedIn) return;
    logLine(QStringLiteral("[socket] onOpen 兜底: 1秒后仍未登录, 触发 _autoReLogin"));
    _autoReLogin();
  });
  if (onConnected) onConnected();
}

// Going down stops the heartbeat, drops the login and forgets a running re-login, but leaves the
// reconnect monitor alone, since its tick brings the connection back. There is no check for an
// unchanged value: a second call with false runs onDisconnected again, so that handler has to bear
// repeats.
void SocketClient::_setConnected(bool value) {
  _connected = value;
  if (value) return;
  _stopHeartbeat();
  _loggedIn = false;
  _reLoginFlight.forget();
  if (onDisconnected) onDisconnected();
}

// ---------------------------------------------------------------- requests

qint64 SocketClient::_takeRequestNumber() {
  const qint64 number = ++_nextRequestNumber;
  // Keeps numbers positive and within a signed 32-bit integer. 2147483647 is still handed out,
  // then the counter is set to 1 and the next call returns 2.
  if (_nextRequestNumber > 2147483646) _nextRequestNumber = 1;
  return number;
}

Completer<NetSocketMessage> SocketClient::_addPending(qint64 number, int timeoutMs,
                                                      QString timeoutText) {
  PendingRequest pending;
  pending.timer = new QTimer(this);
  pending.timer->setSingleShot(true);
  QObject::connect(pending.timer, &QTimer::timeout, this, [this, number, timeoutText] {
    // A timeout ends the request the same way as a reply does, which also removes its entry. A
    // reply that comes later finds no entry and is routed like a push.
    _completePending(number, std::nullopt,
                     std::make_exception_ptr(RequestTimeoutError(timeoutText)));
  });
  pending.timer->start(timeoutMs);
  _pending.emplace(number, pending);
  // The caller waits on this copy while _completePending completes the one in the map, so the two
  // must share their state.
  return pending.completer;
}

QCoro::Task<NetSocketMessage> SocketClient::request(NetSocketMessage message,
                                                    std::optional<int> timeoutMs) {
  const qint64 number = _takeRequestNumber();
  message.clientRequestID = number;
  // A message taken over from elsewhere must not carry an old result out with the request.
  message.success.reset();
  // Registered before sending, so that the reply finds its entry however soon it comes.
  const auto reply = _addPending(number, timeoutMs.value_or(_timings.requestTimeoutMs),
                                 QStringLiteral("request timeout: ") + message.doAction);

  // A failed send completes the entry at once, so the wait below throws NotConnectedError and does
  // not last until the timeout.
  if (!_sendRaw(message)) {
    _completePending(number, std::nullopt,
                     std::make_exception_ptr(NotConnectedError(QStringLiteral("not connected"))));
  }
  co_return co_await reply;
}

void SocketClient::_completePending(qint64 number, std::optional<NetSocketMessage> reply,
                                    std::exception_ptr error) {
  const auto it = _pending.find(number);
  // Reply, timeout and failed send can all end a request. The first one takes the entry; a later
  // one finds nothing and returns.
  if (it == _pending.end()) return;
  PendingRequest pending = it->second;
  // Erased before completing, because a resumed waiter may send a new request and change the map.
  _pending.erase(it);
  pending.timer->stop();
  // Not deleted directly, since this may be running inside the timer's own timeout signal.
  pending.timer->deleteLater();
  if (reply)
    pending.completer.complete(std::move(*reply));
  else
    pending.completer.fail(error);
}

bool SocketClient::_sendRaw(const NetSocketMessage &message) {
  // The pointer alone is not enough: after a loss _socket can stay set until the next attempt
  // drops it, while _connected is already false.
  if (!_socket || !_connected) {
    logLine(QStringLiteral("[socket] not connected"));
    return false;
  }
  _socket->sendBinaryMessage(encodeMessage(message));
  return true;
}

ListenerRemover SocketClient::onPush(std::function<void(const NetSocketMessage &)> handler) {
  return _pushListeners.add(std::move(handler));
}

// ---------------------------------------------------------------- routing

void SocketClient::_onData(QWebSocket *socket, const QByteArray &frame) {
  if (socket != _socket) return;
  if (frame.size() < kFrameHeaderLength) {
    logLine(QStringLiteral("[socket] onMessage: 数据过短 len=%1").arg(frame.size()));
    return;
  }
  // A package can be spread over several frames, so one frame may yield no message at all.
  for (const auto &message : _controlAccumulator.feed(frame)) _dispatchMessage(message);
}

void SocketClient::_dispatchMessage(const NetSocketMessage &message) {
  const QString &action = message.doAction;
  // Replies are known by their number, not their action, and are taken out first, so the push
  // handling below does not see them. A number nobody waits for falls through and is treated as a
  // push.
  if (message.clientRequestID && *message.clientRequestID > 0 &&
      _pending.count(*message.clientRequestID)) {
    _completePending(*message.clientRequestID, message, nullptr);
    return;
  }
  if (action == QLatin1String("OpenSuccess")) {
    logLine(QStringLiteral("[socket] 收到 OpenSuccess, 触发用户自动 ReLogin"));
    _autoReLogin();
    return;
  }
  if (action == QLatin1String("TwoLogin")) {
    _handleTwoLogin();
    return;
  }
  if (action == QLatin1String("GetVersion")) {
    _handleGetVersion(message);
    return;
  }
  if (action == QLatin1String("SyncComplete")) {
    // Without an authenticated data channel the server streams a focus on
    // this channel, its end notice included; a waiting focus must see it.
    _handleSyncComplete(message);
    return;
  }
  // Applied before the listeners are told, so that a listener reading the store finds what was
  // written directly. Tail rows may still be waiting in the merger at that point.
  _applyPush(message, PushChannel::control);
  if (action == QLatin1String("AIAnalysisResult")) {
    logLine(QStringLiteral("[socket] AI分析结果推送: Code=") + nullableText(message.code));
    _handleAIResultPush(message.body);
  }
  _notifyPushListeners(message, PushChannel::control);
}

// The chart rows of both channels' routing; the signal batches are read on
// the data channel only.
void SocketClient::_applyPush(const NetSocketMessage &message, PushChannel channel) {
  const QString &action = message.doAction;
  // A malformed push must not escape the frame handler (that would end the
  // process); the store keeps what it had and routing goes on.
  try {
    // On the control channel the two signal batches match none of the branches, so the store
    // ignores them there, though push listeners still receive them.
    if (channel == PushChannel::data && action == QLatin1String("ChanSignalBatchV2")) {
      _store.handleChanSignalBatchV2(message.body, message.code);
    } else if (channel == PushChannel::data &&
               action == QLatin1String("ChanStrategySignalBatchV1")) {
      _store.handleChanStrategySignalBatchV1(message.body, message.code);
    } else if (action == QLatin1String("FuturesChanBatch")) {
      _store.handleFuturesChanBatch(message.body, message.code);
    } else if (action.startsWith(QLatin1String("LastChangedKLine"))) {
      // Queued in the merger, not handed to the store here; this is why a full series has to clear
      // the queue below.
      _merger.enqueue(action, message.body, message.code);
    } else if (isChanPush(action)) {
      if (action.startsWith(QLatin1String("AllChanBars"))) {
        // A queued tail push is older than this full series and must not land on it.
        const QStringList parts = action.split(QLatin1Char('-'));
        // The part after the first '-' selects the queue along with the code: "AllChanBars-5"
        // passes "5". An action without a '-' clears nothing.
        if (parts.size() >= 2) _merger.clearForCode(message.code, parts.at(1));
      }
      _store.handleChanPush(action, message.body, message.code);
    }
  } catch (const std::exception &e) {
    logLine(QStringLiteral("%1 push apply error: %2: %3")
                .arg(channel == PushChannel::data ? QStringLiteral("[socket-data]")
                                                  : QStringLiteral("[socket]"),
                     action, errorText(e)));
  }
}

void SocketClient::_notifyPushListeners(const NetSocketMessage &message, PushChannel channel) {
  const QString prefix =
      channel == PushChannel::data ? QStringLiteral("[socket-data] ") : QStringLiteral("[socket] ");
  _pushListeners.notifyContained(
      [&prefix](const char *error) {
        logLine(prefix + QStringLiteral("push handler err: ") + QString::fromUtf8(error));
      },
      message);
}

// ---------------------------------------------------------------- heartbeat and monitor

void SocketClient::_startHeartbeat() {
  // Failures counted on an earlier connection must not shorten the life of the new one.
  _heartbeatFailures = 0;
  _heartbeatTimer.start();
}

void SocketClient::_stopHeartbeat() {
  _heartbeatTimer.stop();
}

QCoro::Task<void> SocketClient::_heartbeatTick() {
  if (!_connected || _manuallyClosed) co_return;
  QPointer<SocketClient> self(this);
  bool answered = false;
  try {
    // The beat is an ordinary request with its own timeout, so a timeout and a failed send count
    // alike.
    auto heart = request(heartMessage(), _timings.heartbeatTimeoutMs);
    co_await heart;
    answered = true;
  } catch (const std::exception &) {
    // Counted below; the text adds nothing to the failure line.
  }
  if (!self) co_return;
  if (answered) {
    // Only failures in a row count: with a limit of 3, two failures, an answer and another failure
    // leave the count at 1.
    _heartbeatFailures = 0;
    co_return;
  }
  const int limit = _timings.heartbeatFailureLimit;
  ++_heartbeatFailures;
  logLine(QStringLiteral("[socket] 心跳失败 %1/%2").arg(_heartbeatFailures).arg(limit));
  if (_heartbeatFailures >= limit) {
    logLine(QStringLiteral("[socket] ★ 心跳连续失败 %1 次, 强制断开重连").arg(_heartbeatFailures));
    _heartbeatFailures = 0;
    _forceDown();
  }
}

// The state goes down at once, without waiting for the socket's own signal, which a dead link may
// deliver late. The monitor keeps running and its next tick reconnects.
void SocketClient::_forceDown() {
  if (_socket) _socket->close();
  _setConnected(false);
}

std::optional<QDateTime> SocketClient::nextReconnectAttempt() const {
  // Without a running monitor no attempt is planned, so there is no time to give. Otherwise the
  // time is worked out afresh from what remains on the timer.
  if (!connectionLost() || !_reconnectMonitor.isActive()) return std::nullopt;
  return QDateTime::currentDateTimeUtc().addMSecs(_reconnectMonitor.remainingTime());
}

QCoro::Task<bool> SocketClient::reconnectNow() {
  if (_manuallyClosed) co_return false;
  // Starting an active timer again gives it a full interval, so the regular tick does not fire on
  // top of this attempt.
  if (_reconnectMonitor.isActive()) _reconnectMonitor.start();
  logLine(QStringLiteral("[socket] 立即重连"));
  co_return co_await recoverConnection();
}

void SocketClient::_startReconnectMonitor() {
  _reconnectMonitor.start();
}

void SocketClient::_stopReconnectMonitor() {
  _reconnectMonitor.stop();
}

QCoro::Task<void> SocketClient::_reconnectTick() {
  if (_manuallyClosed) co_return;
  QPointer<SocketClient> self(this);
  // A tick repairs one thing at a time: the control connection with its sign-in first, and the
  // data channel only when the control side is up and signed in.
  if (!_connected) {
    logLine(QStringLiteral("[socket] reconnecting..."));
    const bool opened = co_await connect();
    // After a failed attempt the monitor is still running, so the next tick tries again.
    if (!self || !opened) co_return;
    const bool signedIn = co_await _autoReLogin();
    if (!self) co_return;
    logLine(QStringLiteral("[socket] 重连后 ") +
            (signedIn ? QStringLiteral("✅ ReLogin 成功") : QStringLiteral("❌ ReLogin 失败")));
  } else if (_loggedIn && !dataChannelConnected()) {
    logLine(QStringLiteral("[socket-data] 数据通道断开, 尝试重连..."));
    co_await _connectDataChannel();
  }
}

// ---------------------------------------------------------------- version check

void SocketClient::_handleGetVersion(const NetSocketMessage &message) {
  // A body that is already an object is read as it stands: its plain text
  // rendering is not JSON and would lose the announcement.
  const bool objectBody = message.body.is_object();
  // The text decides how the push is read: a JSON object announces application versions, while
  // other text is compared with the protocol version at the end.
  const QString text =
      (objectBody ? json::valueToText(message.body) : message.bodyString()).trimmed();
  logLine(QStringLiteral("[socket] 收到 GetVersion 推送: ") + text.left(120));

  boost::system::error_code ec;
  const std::string utf8 = text.toStdString();
  // An object body skips the parser, which leaves ec clear for the test below.
  const auto parsed = objectBody ? message.body : boost::json::parse(utf8, ec);
  if (!ec && parsed.is_object()) {
    const auto &o = parsed.as_object();
    try {
      const auto minVersion = json::optText(o, "minVersion");
      const auto appVersion = json::optText(o, "appVersion");
      AppUpdateInfo info;
      info.appVersion = appVersion;
      info.downloadUrl = json::optText(o, "downloadUrl");
      info.downloadUrlWindows = json::optText(o, "downloadUrlWindows");
      info.updateMessage = json::optText(o, "updateMessage");
      json::optText(o, "downloadUrlAndroid");  // accepted, not used on the desktop

      const auto *invite = o.if_contains("requireInviteCode");
      // A field that is absent or not a boolean counts as false, so each version object sets this
      // anew.
      requireInviteCode = invite && invite->is_bool() && invite->as_bool();
      logLine(QStringLiteral("[socket] 邀请码必填: ") + boolText(requireInviteCode));

      // A negative result is read as this application being older than the given version. Below
      // the minimum the update is forced; below the latest it is merely offered.
      const bool forced = minVersion && compareVersion(*minVersion) < 0;
      const bool newer = appVersion && compareVersion(*appVersion) < 0;
      if (forced || newer) {
        logLine(QStringLiteral("[socket] APP 需要更新: 当前=%1 最新=%2 最低=%3 强制=%4")
                    .arg(QString(kAppVersion), nullableText(appVersion), nullableText(minVersion),
                         boolText(forced)));
        if (onAppUpdate) {
          const auto *force = o.if_contains("forceUpdate");
          // The server's flag can make an offered update compulsory, but it does not cause one: an
          // application that is up to date never gets here, whatever the flag says.
          info.forceUpdate = forced || (force && force->is_bool() && force->as_bool());
          onAppUpdate(info);
        }
      }
      // Leaves even when no update is due, so that a version object is not compared with the
      // protocol version.
      return;
    } catch (const JsonTypeError &) {
      // Handled below like any text that is not a version object.
    }
  }
  // Text that looks like an object but could not be used is only logged. Passed on, it would count
  // as a protocol mismatch and take the client offline.
  if (text.startsWith(QLatin1Char('{'))) {
    logLine(QStringLiteral("[socket] GetVersion JSON 解析失败: ") + text);
    return;
  }
  if (!text.isEmpty() && text != kProtocolVersion) _handleVersionMismatch(text);
}

void SocketClient::_handleVersionMismatch(const QString &serverVersion) {
  _setConnected(false);
  _stopHeartbeat();
  // With the monitor stopped there are no further automatic attempts, which would meet the same
  // protocol version again.
  _stopReconnectMonitor();
  _stopDataHeartbeat();
  logLine(QStringLiteral("[socket] 协议版本不匹配: 客户端=%1 服务端=%2")
              .arg(QString(kProtocolVersion), serverVersion));
  if (onVersionMismatch) onVersionMismatch(QString(kProtocolVersion), serverVersion);
}

// ---------------------------------------------------------------- closing

void SocketClient::disconnect() {
  // Set before anything else, so that an attempt still opening sees it on return and recovery
  // calls give up.
  _manuallyClosed = true;
  _loggedIn = false;
  _sessionId.clear();
  _reLoginFlight.forget();
  // An attempt still opening ends with false and closes its socket itself.
  _connectFlight.forget();

  _stopHeartbeat();
  _stopReconnectMonitor();
  _stopDataHeartbeat();
  // Tail rows still queued belong to the session being closed and must not reach the store
  // afterwards.
  _merger.clear();
  _disconnectDataChannel();

  if (_socket) {
    // The goodbye can only go out on an open socket, and before that socket is retired. It is sent
    // directly because _sendRaw refuses once _connected is false, even if the socket itself is
    // still open.
    if (_socket->state() == QAbstractSocket::ConnectedState) {
      NetSocketMessage exit;
      exit.doAction = QStringLiteral("ClientExit");
      exit.code = QString();
      exit.body = "";
      _socket->sendBinaryMessage(encodeMessage(exit));
    }
    QObject::disconnect(_socket, nullptr, this, nullptr);
    retireWebSocket(std::exchange(_socket, nullptr), QWebSocketProtocol::CloseCodeNormal,
                    QStringLiteral("client close"));
  }
  // Written directly, since _setConnected(false) would run onDisconnected and report a chosen
  // close as a loss.
  _connected = false;
  // Whoever mirrors the connection state must hear of a close that skips
  // onDisconnected, or a signed-out client still shows as connected.
  _closedListeners.notifyContained([](const char *error) {
    logLine(QStringLiteral("[socket] closed listener error: ") + QString::fromUtf8(error));
  });
}

ListenerRemover SocketClient::addClosedListener(std::function<void()> handler) {
  return _closedListeners.add(std::move(handler));
}

// Closes both channels after the account has signed in elsewhere. Unlike disconnect, it sends no
// ClientExit, runs onDisconnected and does not tell the closed listeners.
void SocketClient::_handleTwoLogin() {
  _loggedIn = false;
  // Set before _setConnected, so that an onDisconnected handler calling reconnectNow gets false
  // and does not fight the other sign-in.
  _manuallyClosed = true;
  _setConnected(false);
  _stopHeartbeat();
  _stopReconnectMonitor();
  _stopDataHeartbeat();
  _disconnectDataChannel();
  if (_socket) {
    QObject::disconnect(_socket, nullptr, this, nullptr);
    retireWebSocket(std::exchange(_socket, nullptr), QWebSocketProtocol::CloseCodeNormal,
                    QStringLiteral("TwoLogin kicked"));
  }
  logLine(QStringLiteral("[socket] 收到 TwoLogin 推送: 异地登录被踢, WebSocket已关闭"));
  // Called last, when timers and sockets are already down, so the handler finds a finished close
  // and may start a new connection.
  if (onTwoLogin) onTwoLogin();
}

}  // namespace pq
