// The stock focus handshake, integrity resyncs and the subscription requests
// that keep the server's subscription snapshot current.
#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "data/store/code_forms.h"
#include "wire/log.h"
#include "wire/models/json_read.h"
#include "wire/models/kline_period.h"

#include <qcoro/qcorotimer.h>

// Calls whose arguments are objects are made before their co_await, never
// inside it: g++ 12 may destroy temporaries of a co_await expression twice.

namespace pq {
namespace {

// Failure text for a coroutine that wakes to find the client destroyed. Each one holds a QPointer
// across its co_await and throws this before it touches a member again.
const QString kNotConnected = QStringLiteral("not connected");
// Compared with the whole trimmed body, so a longer text that merely contains it does not keep the
// focus polling.
const QString kLoading = QStringLiteral("正在加载");

NetSocketMessage codeRequest(const QString &action, const QString &serverCode,
                             boost::json::value body) {
  NetSocketMessage m;
  m.doAction = action;
  m.code = serverCode;
  m.body = std::move(body);
  return m;
}

// An exception_ptr can only be read by rethrowing it. The pointer must not be null, and the
// catch-all turns exceptions outside std::exception into text as well.
QString exceptionText(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return errorText(e);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// The server's refusal in the words of the watchlist screen.
QString favouriteText(QString body, const char *fallback) {
  // A refusal "已经订阅" is shown as "已经收藏"; the fallback is used as it stands.
  if (body.isEmpty()) return QString::fromUtf8(fallback);
  return body.replace(QStringLiteral("订阅"), QStringLiteral("收藏"));
}

}  // namespace

// ---------------------------------------------------------------- focus

QCoro::Task<void> SocketClient::focusCode(QString code) {
  // Recorded before the debounce, so an older focus still polling a loading server sees at once
  // that it has been overtaken.
  _latestFocusCode = code;
  _cancelPendingFocus();
  // Copies of a Completer share one state: finishing the copy in _focusWaiter resumes the co_await
  // below.
  Completer<bool> waiter;
  _focusWaiter = waiter;
  _focusPendingCode = code;
  // Each call restarts the delay. If A is followed by B within it, A's caller returns without an
  // error and only B remains pending.
  _focusDebounceTimer.start(_timings.focusDebounce);
  co_await waiter;
}

// Skips the debounce and the retry: the full request goes out directly and its failure reaches the
// caller.
QCoro::Task<void> SocketClient::focusCodeForce(QString code) {
  _latestFocusCode = code;
  _cancelPendingFocus();
  auto focus = _doFocusCode(code, true);
  co_await focus;
}

// The waiter is taken out of the member before it is completed, so code resumed by the completion
// can install a new one without having it cleared here.
void SocketClient::_cancelPendingFocus() {
  _focusDebounceTimer.stop();
  // A newer focus replaces this one: its caller has nothing left to wait for.
  if (_focusWaiter) std::exchange(_focusWaiter, std::nullopt)->complete(true);
}

// Tries an incremental focus first and, if that fails, one full focus, then passes the outcome to
// the waiter it was given.
QCoro::Task<void> SocketClient::_runDebouncedFocus(QString code, Completer<bool> waiter) {
  QPointer<SocketClient> self(this);
  // C++ forbids co_await inside a catch handler, so the failure is carried out of the handler and
  // the retry starts after it.
  std::exception_ptr error;
  try {
    auto first = _doFocusCode(code, false);
    co_await first;
  } catch (...) {
    error = std::current_exception();
  }
  if (error && self) {
    logLine(QStringLiteral("[socket] focusCode retry once with full snapshot: ") +
            exceptionText(error));
    // Cleared so that a successful retry leaves nothing to report.
    error = nullptr;
    try {
      auto second = _doFocusCode(code, true);
      co_await second;
    } catch (...) {
      error = std::current_exception();
    }
  }
  // A newer focusCode may have stored its own waiter during the awaits; only this run's waiter may
  // be removed.
  if (self && _focusWaiter && _focusWaiter->sameAs(waiter)) _focusWaiter.reset();
  if (!self && !error) error = std::make_exception_ptr(NotConnectedError(kNotConnected));
  if (error)
    waiter.fail(error);
  else
    waiter.complete(true);
}

// Restores the connection, then sends the focus request until the server stops answering that it
// is loading, and finally waits for the sync the reply names.
QCoro::Task<void> SocketClient::_doFocusCode(QString code, bool full) {
  QPointer<SocketClient> self(this);
  auto recovering = recoverConnection(full);
  const bool recovered = co_await recovering;
  if (!self) throw NotConnectedError(kNotConnected);
  if (!recovered) throw UserFacingError(QStringLiteral("控制通道或登录会话恢复失败"));

  const QString serverCode = ensureServerCode(code);
  // Taken after recovery, so reconnecting does not use up the loading time. One deadline covers
  // every round of the loop.
  const qint64 deadline = _clock.elapsed() + _timings.focusLoadingDeadline.count();
  int replies = 0;
  try {
    for (;;) {
      // Built anew each round, because the store can change between rounds and full becomes true
      // after the first loading reply.
      const QString checkpoint = _store.buildCheckpoint(code, full);
      logLine(QStringLiteral("[socket] focusCode: %1 checkpoint=有%2")
                  .arg(serverCode, full ? QStringLiteral(" (强制全量)") : QString()));
      auto sent = request(
          codeRequest(QStringLiteral("FocusCode"), serverCode, json::toJsonString(checkpoint)));
      const NetSocketMessage reply = co_await sent;
      if (!self) throw NotConnectedError(kNotConnected);
      if (reply.isFailure()) {
        const QString text = reply.bodyString();
        throw UserFacingError(text.isEmpty() ? QStringLiteral("K线同步失败") : text);
      }

      // Three accepted forms are told apart: the loading text asks for another round, an object
      // with a syncId leads to a wait, and anything else ends the focus at once.
      const boost::json::value body = reply.parsedBody();
      if (body.is_string() && json::fromUtf8(body.as_string()).trimmed() == kLoading) {
        // A newer focus has taken over: this one ends quietly.
        if (!_latestFocusCode.isEmpty() && !sameFocusInstrument(_latestFocusCode, code)) co_return;
        ++replies;
        if (_clock.elapsed() >= deadline)
          throw RequestTimeoutError(QStringLiteral("等待服务端完成引擎加载超时：%1，回复次数=%2")
                                        .arg(serverCode)
                                        .arg(replies));
        // The deadline is tested only when a loading reply arrives, so the total can exceed it by
        // this pause and one more request.
        co_await QCoro::sleepFor(_timings.loadingPollSpacing);
        if (!self) throw NotConnectedError(kNotConnected);
        // The engine may have rebuilt what the first checkpoint described.
        full = true;
        continue;
      }

      const auto *object = body.if_object();
      const auto *raw = object ? object->if_contains("syncId") : nullptr;
      // A missing or null id becomes empty text, which means there is nothing to wait for.
      const QString syncId = raw && !raw->is_null() ? json::valueToText(*raw) : QString();
      if (!syncId.isEmpty()) {
        auto applied = _waitForSyncApplied(syncId);
        co_await applied;
      }
      co_return;
    }
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[socket] focusCode error: ") + errorText(e));
    // Logged here but still thrown, since _runDebouncedFocus needs the failure to decide on its
    // retry.
    throw;
  }
}

// Handles both orders of arrival. If the sync finished before the reply was read, its id is
// already in the early list and is used up there; otherwise a waiter is registered under the id.
QCoro::Task<void> SocketClient::_waitForSyncApplied(QString syncId) {
  const auto early = std::find(_earlySyncIdList.begin(), _earlySyncIdList.end(), syncId);
  if (early != _earlySyncIdList.end()) {
    _earlySyncIdList.erase(early);
    co_return;
  }
  QPointer<SocketClient> self(this);
  Completer<bool> waiter;
  _syncWaiters[syncId] = waiter;
  // Not stopped when the sync arrives, so this relies on the first completion deciding the result:
  // true for arrival, false for timeout.
  QTimer::singleShot(_timings.syncAppliedWait, this,
                     [waiter]() mutable { waiter.complete(false); });
  const bool arrived = co_await waiter;
  if (self) {
    // Looked up again because the map may have changed during the wait, and a second wait for the
    // same id replaces the first one's entry.
    const auto it = _syncWaiters.find(syncId);
    if (it != _syncWaiters.end() && it->second.sameAs(waiter)) _syncWaiters.erase(it);
  }
  if (!arrived) throw RequestTimeoutError(QStringLiteral("等待 K线同步完成超时: syncId=") + syncId);
}

// ---------------------------------------------------------------- resync

void SocketClient::onResyncNeeded(const QString &code, const QString &reason) {
  // The spacing is kept per code as the caller wrote it, and the time is stored before the checks
  // below, so a report for an inactive code also counts.
  const qint64 now = _clock.elapsed();
  const auto last = _resyncTimes.constFind(code);
  if (last != _resyncTimes.constEnd() && now - *last < _timings.resyncSpacing.count()) return;
  _resyncTimes.insert(code, now);
  logLine(QStringLiteral("[socket] invalid increment, request full sync: %1 %2").arg(code, reason));
  const QString storeCode = normalizeCode(code);
  // Only the active instrument is resynced. Both codes are normalised first, so two spellings of
  // one instrument still match.
  if (storeCode.isEmpty() || normalizeCode(_store.activeCode()) != storeCode) return;
  if (isFuturesCode(storeCode)) {
    // The data stream never carries a futures contract: its screen reloads.
    _futuresResyncListeners.notifyContained(
        [](const char *e) {
          logLine(QStringLiteral("[socket] integrity resync failed: ") + QString::fromUtf8(e));
        },
        code);
    return;
  }
  // Not from inside the store's own merge: the focus runs on the next turn.
  QTimer::singleShot(0, this, [this, code] {
    _focusForceLoggingFailure(code, QStringLiteral("[socket] integrity resync failed: "));
  });
}

ListenerRemover SocketClient::onFuturesResyncNeeded(
    std::function<void(const QString &code)> handler) {
  return _futuresResyncListeners.add(std::move(handler));
}

// The timer callback drops the returned task, so a failure has to be logged here. The strings are
// taken by value because the coroutine can outlive the caller's arguments.
QCoro::Task<void> SocketClient::_focusForceLoggingFailure(QString code, QString failureLine) {
  QPointer<SocketClient> self(this);
  QString error;
  try {
    auto focus = focusCodeForce(code);
    co_await focus;
  } catch (const std::exception &e) {
    error = errorText(e);
  }
  if (self && !error.isEmpty()) logLine(failureLine + error);
}

// ---------------------------------------------------------------- subscriptions

QCoro::Task<NetSocketMessage> SocketClient::subscribe(QString code, QString kind) {
  // Unlike a focus, this does not try to restore the connection.
  if (!_connected) throw UserFacingError(QStringLiteral("未连接"));
  QPointer<SocketClient> self(this);
  const QString serverCode = ensureServerCode(code);
  logLine(QStringLiteral("[socket] subscribe: 原始=%1 → 服务端=%2").arg(code, serverCode));
  auto sent =
      request(codeRequest(QStringLiteral("InitCode"), serverCode, json::toJsonString(kind)));
  const NetSocketMessage reply = co_await sent;
  if (!self) throw NotConnectedError(kNotConnected);
  const QString text = reply.bodyString();
  // A failed reply saying "已经订阅" counts as success, so subscribing twice still records the code
  // and returns normally.
  const bool accepted = !reply.isFailure() || text.contains(QStringLiteral("订阅成功")) ||
                        text.contains(QStringLiteral("已经订阅"));
  if (!accepted) throw UserFacingError(favouriteText(text, "收藏失败"));
  // The code named in the reply is preferred; when it is absent or blank, the code that was sent
  // is recorded.
  const QString stored = reply.code.value_or(QString()).trimmed();
  _subscription.addCode(ensureServerCode(stored.isEmpty() ? serverCode : stored));
  co_return reply;
}

QCoro::Task<NetSocketMessage> SocketClient::unsubscribe(QString code) {
  if (!_connected) throw UserFacingError(QStringLiteral("未连接"));
  QPointer<SocketClient> self(this);
  const QString serverCode = ensureServerCode(code);
  auto sent = request(codeRequest(QStringLiteral("DeleteCode"), serverCode, ""));
  const NetSocketMessage reply = co_await sent;
  if (!self) throw NotConnectedError(kNotConnected);
  if (reply.isFailure()) throw UserFacingError(favouriteText(reply.bodyString(), "取消收藏失败"));
  // Reached only after the server has agreed, so a refused removal leaves the local subscription
  // as it was.
  _subscription.removeCode(serverCode);
  co_return reply;
}

}  // namespace pq
