// The data channel: its generations, DataAuth, heartbeat, teardown and the
// routing of the chart stream into the store.
#include "core/storage/storage_service.h"
#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "data/socket/web_socket_channel.h"
#include "data/store/code_forms.h"
#include "wire/log.h"
#include "wire/models/json_read.h"

#include <algorithm>

// Calls whose arguments are objects are made before their co_await, never
// inside it: g++ 12 may destroy temporaries of a co_await expression twice.

namespace pq {
namespace {

// A missing key reads as an empty string, so callers need just one test, isEmpty(), before they go
// on.
QString storedToken() {
  return StorageService::get<QString>(StorageService::tokenKey).value_or(QString());
}

// The number is the key under which _addPending files the request; the reply must carry it back to
// be matched.
NetSocketMessage numbered(const QString &action, boost::json::value body, qint64 number) {
  NetSocketMessage m;
  m.doAction = action;
  m.body = std::move(body);
  m.clientRequestID = number;
  return m;
}

}  // namespace

ListenerRemover SocketClient::onDataChannelReady(std::function<void()> handler) {
  return _dataReadyListeners.add(std::move(handler));
}

// ---------------------------------------------------------------- connecting

QCoro::Task<bool> SocketClient::_connectDataChannel() {
  // The order of the checks matters: a caller arriving during a connect joins it and gets its
  // result, without the stored token being looked at again. Without a sign-in or a token the
  // answer is false, and no generation is begun.
  if (dataChannelConnected()) co_return true;
  if (!_loggedIn) co_return false;
  if (_dataConnectFlight.isRunning()) {
    auto running = _dataConnectFlight.join({});
    co_return co_await running;
  }
  if (storedToken().isEmpty()) co_return false;
  auto flight = _dataConnectFlight.join([this] { return _doConnectDataChannel(); });
  co_return co_await flight;
}

QCoro::Task<bool> SocketClient::_doConnectDataChannel() {
  if (dataChannelConnected()) co_return true;
  // The client can be destroyed while this coroutine is suspended, so self is tested after each
  // co_await before a member is touched.
  QPointer<SocketClient> self(this);
  // A socket left from an earlier generation goes first. _disconnectDataChannel would not do here:
  // it also forgets the flight, which is this very connect.
  if (_dataSocket) _tearDownDataChannel();

  // g tags everything that belongs to this connection. Later callbacks and coroutines compare it
  // with the current generation and give up when it has moved on.
  const int g = _dataState.beginConnection();
  _dataReady = Completer<bool>();
  _dataReadyGeneration = g;
  // The local copy shares its completion with _dataReady, and it still refers to this generation's
  // waiter after a later connect has put a new one into the member.
  Completer<bool> ready = _dataReady;
  _dataAccumulator.clear();
  const QString address = _dataUrl.toString();
  logLine(QStringLiteral("[socket-data] 正在连接 %1，代际=%2").arg(address).arg(g));

  const WebSocketChannelOptions channelOptions{_timings.connectTimeout, _timings.pingInterval,
                                               _caFile};
  auto opening = openWebSocketChannel(_dataUrl, channelOptions);
  auto [channel, error] = co_await opening;
  if (!self) co_return false;
  // Closing by generation also completes the waiter with false, so nothing is left waiting on a
  // socket that never opened.
  if (!channel.socket) {
    logLine(
        QStringLiteral("[socket-data] 连接失败 (%1)，代际=%2: %3").arg(address).arg(g).arg(error));
    _closeCurrentDataChannel(g, QStringLiteral("连接或认证失败"));
    co_return false;
  }
  // A teardown during the opening may have ended this generation. The new socket is then retired
  // without ever being stored in _dataSocket, so a newer connection is not disturbed.
  if (!_dataState.isCurrent(g)) {
    retireWebSocket(channel.socket.release(), QWebSocketProtocol::CloseCodeNormal,
                    QStringLiteral("stale generation"));
    co_return false;
  }

  // Ownership passes from the channel to the client here. From now on the socket is given up
  // through _forgetDataSocket or _closeCurrentDataChannel, which both hand it to retireWebSocket.
  _dataSocket = channel.socket.release();
  QWebSocket *ws = _dataSocket;
  // The handlers capture the socket and its generation, not the members, so a late signal is
  // recognised as stale and ignored.
  QObject::connect(ws, &QWebSocket::binaryMessageReceived, this,
                   [this, ws, g](const QByteArray &frame) { _onDataChannelData(ws, g, frame); });
  QObject::connect(
      ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this, ws, g] {
        _handleDataChannelTermination(ws, g, QStringLiteral("流异常: ") + ws->errorString());
      });
  QObject::connect(ws, &QWebSocket::disconnected, this, [this, ws, g] {
    _handleDataChannelTermination(ws, g, QStringLiteral("连接已关闭"));
  });
  // Frames received before the handlers were connected are replayed now. This has to come after
  // _dataSocket is set, or _isCurrentDataChannel would reject them; an OpenSuccess among them
  // would be lost and DataAuth never sent.
  for (const auto &frame : channel.earlyFrames) _onDataChannelData(ws, g, frame);

  // The limit runs from the start of the wait; it only decides when the
  // generation is still waiting (a closed one has completed the waiter).
  auto timedOut = std::make_shared<bool>(false);
  // The flag is shared because the timer can fire after this coroutine has finished. With this as
  // context object, the timer does not fire once the client is destroyed.
  QTimer::singleShot(_timings.dataAuthWait, this, [ready, timedOut]() mutable {
    if (ready.isCompleted()) return;
    *timedOut = true;
    ready.complete(false);
  });
  // Resumes with true once DataAuth is accepted, and with false when the generation is closed or
  // torn down or the limit above runs out.
  const bool ok = co_await ready;
  if (!self) co_return false;
  // Just the timeout leaves the channel open, so it is closed here; the other ways to false have
  // already done that.
  if (*timedOut) {
    logLine(QStringLiteral("[socket-data] 连接失败 (%1)，代际=%2: 等待认证超时 %3 ms")
                .arg(address)
                .arg(g)
                .arg(_timings.dataAuthWait.count()));
    _closeCurrentDataChannel(g, QStringLiteral("连接或认证失败"));
  }
  co_return ok;
}

// ---------------------------------------------------------------- receiving

bool SocketClient::_isCurrentDataChannel(QWebSocket *socket, int generation) const {
  // The null test is needed: after a close _dataSocket is null, and a null argument would
  // otherwise compare equal to it.
  return socket && socket == _dataSocket && _dataState.isCurrent(generation);
}

void SocketClient::_onDataChannelData(QWebSocket *socket, int generation, const QByteArray &frame) {
  if (!_isCurrentDataChannel(socket, generation)) return;
  // A frame shorter than the header cannot be decoded and is dropped without closing the channel.
  if (frame.size() < kFrameHeaderLength) return;
  for (const auto &message : _dataAccumulator.feed(frame)) {
    // Routing may have closed the channel.
    if (!_isCurrentDataChannel(socket, generation)) return;
    _dispatchDataChannelMessage(socket, generation, message);
  }
}

void SocketClient::_dispatchDataChannelMessage(QWebSocket *socket, int generation,
                                               const NetSocketMessage &message) {
  const QString &action = message.doAction;
  // Replies are matched by number before the action is looked at. A message with no number, a
  // number of zero or less, or one that is no longer pending goes on to be handled by its action.
  if (message.clientRequestID && *message.clientRequestID > 0 &&
      _pending.count(*message.clientRequestID)) {
    _completePending(*message.clientRequestID, message, nullptr);
    return;
  }
  if (action == QLatin1String("SyncComplete")) {
    _handleSyncComplete(message);
    return;
  }
  if (action == QLatin1String("OpenSuccess")) {
    logLine(
        QStringLiteral("[socket-data] 收到 OpenSuccess，代际=%1，发送 DataAuth").arg(generation));
    // Not awaited: the authentication runs on by itself and reports through _dataReady, so the
    // remaining messages of the frame are still routed.
    _sendDataAuth(socket, generation);
    return;
  }
  _applyPush(message, PushChannel::data);
  _notifyPushListeners(message, PushChannel::data);
}

void SocketClient::_handleSyncComplete(const NetSocketMessage &message) {
  // Everything of the focus has arrived: queued tail pushes land before
  // the focus reports success.
  _merger.flushNow();
  // A body that is not an object, or a syncId that is absent, null or empty, ends here; the flush
  // above has still taken place.
  const boost::json::value body = message.parsedBody();
  const auto *object = body.if_object();
  const auto *raw = object ? object->if_contains("syncId") : nullptr;
  const QString syncId = raw && !raw->is_null() ? json::valueToText(*raw) : QString();
  if (syncId.isEmpty()) return;
  const auto waiter = _syncWaiters.find(syncId);
  // A waiter that has already completed, for example by timing out, does not take the notice; the
  // id is then kept in the early list like one nobody waits for.
  if (waiter != _syncWaiters.end() && !waiter->second.isCompleted()) {
    waiter->second.complete(true);
    return;
  }
  // An id is kept once, so repeated notices cannot push other ids out of the list.
  if (std::find(_earlySyncIdList.begin(), _earlySyncIdList.end(), syncId) != _earlySyncIdList.end())
    return;
  // The oldest id goes first: with 32 kept, a 33rd drops the one at the front.
  _earlySyncIdList.push_back(syncId);
  while (_earlySyncIdList.size() > kEarlySyncIdLimit) _earlySyncIdList.pop_front();
}

// ---------------------------------------------------------------- authenticating

bool SocketClient::_sendDataRawForGeneration(QWebSocket *socket, int generation,
                                             const NetSocketMessage &message) {
  // A current socket may already be closing, so its state is tested too. False means that nothing
  // was sent.
  if (!_isCurrentDataChannel(socket, generation) ||
      socket->state() != QAbstractSocket::ConnectedState)
    return false;
  socket->sendBinaryMessage(encodeMessage(message));
  return true;
}

bool SocketClient::_sendDataRaw(const NetSocketMessage &message) {
  // Ordinary messages need an authenticated channel. DataAuth itself calls
  // _sendDataRawForGeneration directly, since it is sent before that state is reached.
  if (!_dataState.authenticated()) return false;
  return _sendDataRawForGeneration(_dataSocket, _dataState.generation(), message);
}

// Runs from OpenSuccess to a ready channel. Failures while the generation is current end in
// _closeCurrentDataChannel, which completes the connect's waiter with false.
QCoro::Task<void> SocketClient::_sendDataAuth(QWebSocket *socket, int g) {
  if (!_dataState.isCurrent(g)) co_return;
  const QString token = storedToken();
  if (token.isEmpty()) {
    _closeCurrentDataChannel(g, QStringLiteral("缺少认证令牌"));
    co_return;
  }
  QPointer<SocketClient> self(this);
  boost::json::object body{{"token", json::toJsonString(token)}};
  if (!_sessionId.isEmpty()) body["sessionId"] = json::toJsonString(_sessionId);
  const qint64 number = _takeRequestNumber();
  // Registered before sending, so that the reply finds its entry and the timeout covers the whole
  // exchange.
  const auto reply =
      _addPending(number, _timings.dataAuthTimeoutMs, QStringLiteral("DataAuth timeout"));
  if (!_sendDataRawForGeneration(socket, g, numbered(QStringLiteral("DataAuth"), body, number))) {
    // Nobody will await this reply, so the entry is completed at once instead of staying pending
    // until its timeout.
    _completePending(number, std::nullopt,
                     std::make_exception_ptr(NotConnectedError(QStringLiteral("not connected"))));
    logLine(QStringLiteral("[socket-data] DataAuth 发送失败: 数据通道未连接"));
    _closeCurrentDataChannel(g, QStringLiteral("DataAuth 发送失败"));
    co_return;
  }

  NetSocketMessage answer;
  QString error;
  // The error is carried out of the handler as text, so one test of self covers both outcomes
  // before any member is used.
  try {
    answer = co_await reply;
  } catch (const std::exception &e) {
    error = errorText(e);
  }
  if (!self) co_return;
  if (!error.isEmpty()) {
    logLine(QStringLiteral("[socket-data] DataAuth 请求异常: ") + error);
    _closeCurrentDataChannel(g, QStringLiteral("DataAuth 请求异常"));
    co_return;
  }
  // The reply of a socket that is gone says nothing about the current one.
  if (!_isCurrentDataChannel(socket, g)) co_return;
  // Unlike control requests, only an explicit "Success": true accepts.
  const bool accepted = answer.success == true;
  logLine(QStringLiteral("[socket-data] DataAuth %1，代际=%2")
              .arg(accepted ? QStringLiteral("✅ 成功") : QStringLiteral("❌ 失败"))
              .arg(g));
  if (!accepted) {
    _closeCurrentDataChannel(g, QStringLiteral("DataAuth 被服务端拒绝"));
    co_return;
  }
  // The state must be authenticated before the steps below: _sendDataRaw, which the heartbeat
  // uses, refuses to send until then. The waiter is completed first, then the listeners are told,
  // and the stock focus is restored last.
  if (!_dataState.markAuthenticated(g)) co_return;
  _completeDataChannelReady(g, true);
  _startDataHeartbeat(g);
  // An exception from a handler is logged here and does not stop the focus from being restored.
  _dataReadyListeners.notifyContained([](const char *e) {
    logLine(QStringLiteral("[socket-data] 数据通道就绪回调异常: ") + QString::fromUtf8(e));
  });
  _restoreStockFocus();
}

void SocketClient::_completeDataChannelReady(int generation, bool ok) {
  // A late result for an older generation must not complete the waiter of a newer connect.
  if (_dataReadyGeneration == generation) _dataReady.complete(ok);
}

void SocketClient::_restoreStockFocus() {
  const QString code = _store.activeCode();
  if (shouldRestoreStockFocusAfterDataAuth(code)) {
    // Started without waiting. A failure is logged and leaves the authenticated channel open.
    _focusForceLoggingFailure(
        code, QStringLiteral("[socket-data] 认证后股票快照恢复失败，保持数据通道: "));
  } else if (normalizeCode(code).startsWith(QLatin1String("qh:"))) {
    logLine(QStringLiteral("[socket-data] 当前为期货，跳过股票 FocusCode，交由期货页面恢复"));
  }
}

// ---------------------------------------------------------------- heartbeat

void SocketClient::_startDataHeartbeat(int generation) {
  _dataHeartbeatGeneration = generation;
  // Misses of the previous connection do not count against the new one.
  _dataHeartbeatFailures = 0;
  _dataHeartbeatTimer.start();
}

void SocketClient::_stopDataHeartbeat() {
  _dataHeartbeatTimer.stop();
}

QCoro::Task<void> SocketClient::_dataHeartbeatTick() {
  // The generation is read before the wait, so a reply or timeout that comes after a reconnect is
  // not counted for the new connection.
  const int g = _dataHeartbeatGeneration;
  if (!_dataState.isCurrent(g) || !_dataState.authenticated()) co_return;
  QPointer<SocketClient> self(this);
  const qint64 number = _takeRequestNumber();
  const auto reply = _addPending(number, _timings.dataHeartbeatTimeoutMs,
                                 QStringLiteral("data heartbeat timeout"));
  if (!_sendDataRaw(numbered(QStringLiteral("Heart"), "", number))) {
    // Not sent is not a missed reply.
    _completePending(number, std::nullopt,
                     std::make_exception_ptr(NotConnectedError(QStringLiteral("not connected"))));
    co_return;
  }
  bool answered = false;
  try {
    co_await reply;
    answered = true;
  } catch (const std::exception &) {
    // Counted below.
  }
  // A closed generation keeps its number until the next connection.
  if (!self || !_dataState.isCurrent(g) || _dataClosedGeneration == g) co_return;
  if (answered) {
    // An answer resets the count, so misses must be consecutive. With a limit of 3, two misses, an
    // answer and another miss give 1, and the channel stays open.
    _dataHeartbeatFailures = 0;
    co_return;
  }
  const int limit = _timings.dataHeartbeatFailureLimit;
  ++_dataHeartbeatFailures;
  logLine(QStringLiteral("[socket-data] 心跳失败 %1/%2").arg(_dataHeartbeatFailures).arg(limit));
  if (_dataHeartbeatFailures >= limit) {
    logLine(QStringLiteral("[socket-data] ★ 心跳连续失败 %1 次, 强制断开数据通道重连")
                .arg(_dataHeartbeatFailures));
    _dataHeartbeatFailures = 0;
    _closeCurrentDataChannel(g, QStringLiteral("心跳连续失败"));
  }
}

// ---------------------------------------------------------------- closing

void SocketClient::_forgetDataSocket(const QString &closeReason) {
  // The member is cleared and the signals are disconnected before the socket is retired, so its
  // closing does not come back as a termination.
  QWebSocket *socket = std::exchange(_dataSocket, nullptr);
  if (!socket) return;
  QObject::disconnect(socket, nullptr, this, nullptr);
  retireWebSocket(socket, QWebSocketProtocol::CloseCodeNormal, closeReason);
}

// Ends a generation from within: on failure, refusal, timeout or loss. Unlike _tearDownDataChannel
// it does not invalidate the state, so g can still be current afterwards, and
// _dataClosedGeneration is what stops a second close.
void SocketClient::_closeCurrentDataChannel(int g, const QString &reason) {
  if (!_dataState.isCurrent(g) || _dataClosedGeneration == g) return;
  // Set before the steps that can run other code, such as completing the waiter, so a nested call
  // for the same generation returns at once.
  _dataClosedGeneration = g;
  QWebSocket *socket = std::exchange(_dataSocket, nullptr);
  _dataState.markDisconnected(g);
  _stopDataHeartbeat();
  // Updates still queued from the lost channel are dropped, not flushed into the store.
  _merger.clear();
  _completeDataChannelReady(g, false);
  logLine(QStringLiteral("[socket-data] 当前通道失效，代际=%1，原因=%2").arg(g).arg(reason));
  if (socket) {
    QObject::disconnect(socket, nullptr, this, nullptr);
    retireWebSocket(socket, QWebSocketProtocol::CloseCodeNormal, reason);
  }
}

void SocketClient::_handleDataChannelTermination(QWebSocket *socket, int g, const QString &reason) {
  // A broken connection can signal an error and then disconnected. The first closes the channel
  // and clears _dataSocket, so the second stops here.
  if (!_isCurrentDataChannel(socket, g)) return;
  logLine(QStringLiteral("[socket-data] %1，代际=%2").arg(reason).arg(g));
  _closeCurrentDataChannel(g, reason);
}

void SocketClient::_tearDownDataChannel() {
  // Read before invalidate(), because the waiter to complete below is filed under this generation.
  const int g = _dataState.generation();
  _dataState.invalidate();
  _forgetDataSocket(QStringLiteral("client close"));
  _stopDataHeartbeat();
  _merger.clear();
  _completeDataChannelReady(g, false);
}

void SocketClient::_disconnectDataChannel() {
  // Forgotten first, so that a later _connectDataChannel starts a new connect instead of joining
  // the one being torn down.
  _dataConnectFlight.forget();
  _tearDownDataChannel();
}

}  // namespace pq
