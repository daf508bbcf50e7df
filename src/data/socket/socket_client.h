#pragma once

#include "core/util/completer.h"
#include "core/util/single_flight.h"
#include "data/models/login.h"
#include "data/models/service_records.h"
#include "data/socket/app_update_info.h"
#include "data/socket/authentication_succeeded_notifier.h"
#include "data/socket/data_channel_state.h"
#include "data/socket/focus_codes.h"
#include "data/socket/socket_timings.h"
#include "data/socket/subscription_snapshot.h"
#include "data/store/chan_data_store.h"
#include "data/store/chart_update_merger.h"
#include "wire/chunk_accumulator.h"
#include "wire/models/futures.h"
#include "wire/net_socket_message.h"
#include "wire/util/listener_list.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace pq {

// The data endpoint is the control endpoint's server with the path "/data".
struct SocketClientOptions {
  QUrl controlUrl;                // empty: the client settings' server + "/ws"
  std::optional<QString> caFile;  // none: the client settings' CA file
  SocketTimings timings;
};

enum class SocketSessionMode { user };

// The one client of the server: the control channel with its numbered
// requests, pushes, heartbeat, reconnect monitor and version check, the
// sign-in protocol riding on it, and the data channel with the stock focus
// handshake. Lives on the UI thread.
class SocketClient : public QObject {
  Q_OBJECT

 public:
  // The process-wide instance, created on first use with the client settings.
  static SocketClient &instance();

  explicit SocketClient(SocketClientOptions options = {}, QObject *parent = nullptr);
  ~SocketClient() override;

  // Whether registration needs an invitation code, as last announced.
  static inline bool requireInviteCode = false;

  // ---- control channel ----
  QCoro::Task<bool> connect();
  QCoro::Task<NetSocketMessage> request(NetSocketMessage message,
                                        std::optional<int> timeoutMs = std::nullopt);
  [[nodiscard]] ListenerRemover onPush(std::function<void(const NetSocketMessage &)> handler);
  // Closes both channels for good. onDisconnected is not called here; the
  // closed listeners are, after the client has marked itself down.
  void disconnect();
  [[nodiscard]] ListenerRemover addClosedListener(std::function<void()> handler);

  bool connected() const { return _connected; }
  bool loggedIn() const { return _loggedIn; }
  bool manuallyClosed() const { return _manuallyClosed; }
  int connectGeneration() const { return _connectGeneration; }
  // Down after at least one attempt, and not closed on purpose: what the
  // user is told about while it lasts.
  bool connectionLost() const { return !_connected && !_manuallyClosed && _attemptEnded; }
  // When the reconnect monitor tries next, while the connection is lost and
  // the monitor runs; none otherwise.
  std::optional<QDateTime> nextReconnectAttempt() const;
  // Reconnects (and signs in again) at once instead of waiting for the
  // monitor, whose next tick then comes a full interval later.
  QCoro::Task<bool> reconnectNow();
  // The current data-channel generation is authenticated.
  bool dataChannelConnected() const { return _dataState.authenticated(); }
  const DataChannelConnectionState &dataChannelState() const { return _dataState; }
  const QUrl &controlUrl() const { return _controlUrl; }
  const QUrl &dataUrl() const { return _dataUrl; }

  ChanDataStore &store() { return _store; }
  ChartUpdateMerger &merger() { return _merger; }

  std::function<void()> onConnected;
  std::function<void()> onDisconnected;
  std::function<void()> onTwoLogin;
  std::function<void(const QString &client, const QString &server)> onVersionMismatch;
  std::function<void(const AppUpdateInfo &)> onAppUpdate;

  // ---- session and sign-in ----
  QCoro::Task<QString> getImageCode();
  QCoro::Task<bool> sendSmsCode(QString phone);
  QCoro::Task<LoginResponseBody> login(QString phone, QString password, QString imageCode);
  QCoro::Task<QString> registerAccount(QString phone, QString password, QString smsCode,
                                       QString inviteCode = {});
  QCoro::Task<bool> reLogin(QString token);
  QCoro::Task<bool> ensureLoggedIn();
  // Why the last silent re-sign-in ended as it did: a caller that reports a
  // failure must not guess it from the state after the fact (the connection
  // may have dropped in between).
  enum class SessionRestore { restored, noStoredSession, refused, unreachable };
  SessionRestore lastSessionRestore() const { return _lastSessionRestore; }
  QCoro::Task<bool> recoverConnection(bool probeCurrentConnection = false);
  void configureSessionMode() { _sessionMode = SocketSessionMode::user; }
  // While off, the silent re-sign-in leaves the stored session alone, so an
  // interactive sign-in can run on the first connection and the stored
  // session stays usable until that sign-in has succeeded.
  void setStoredSessionUse(bool enabled) { _useStoredSession = enabled; }

  [[nodiscard]] ListenerRemover addReLoginListener(
      std::function<void(const ReLoginInfo &)> handler);
  [[nodiscard]] ListenerRemover addAuthenticationSucceededListener(
      AuthenticationSucceededNotifier::Handler handler);

  const QString &sessionId() const { return _sessionId; }
  const ServerSubscriptionSnapshot &subscription() const { return _subscription; }
  const QString &serverCodes() const { return _subscription.serverCodes; }
  const QHash<QString, QString> &serverStockNames() const { return _subscription.serverStockNames; }
  const QHash<QString, qint64> &serverSubscriptionTimes() const {
    return _subscription.serverSubscriptionTimes;
  }
  bool hasServerSubscriptionSnapshot() const { return _subscription.hasServerSubscriptionSnapshot; }

  // ---- data channel and stock focus ----
  // "SyncComplete" notices kept for a focus that has not started waiting.
  static constexpr std::size_t kEarlySyncIdLimit = 32;
  // Debounced focus: a newer call within the debounce replaces this one,
  // whose wait then ends without error. Fails with the focus's error after
  // one retry with a full checkpoint.
  QCoro::Task<void> focusCode(QString code);
  // Immediate focus with a full checkpoint; no retry.
  QCoro::Task<void> focusCodeForce(QString code);
  // Runs each time a data-channel generation becomes authenticated.
  [[nodiscard]] ListenerRemover onDataChannelReady(std::function<void()> handler);
  // "InitCode" / "DeleteCode"; both keep serverCodes() current. `kind` is
  // "gp" for a stock, "qh" for a futures code.
  QCoro::Task<NetSocketMessage> subscribe(QString code, QString kind);
  QCoro::Task<NetSocketMessage> unsubscribe(QString code);
  // The store's call when an increment cannot be applied: at most one full
  // resend per code and spacing, and only for the code on screen.
  void onResyncNeeded(const QString &code, const QString &reason);
  // Futures codes are not focused: their resync goes to these handlers (the
  // futures chart reloads its queries) instead of a stock focus.
  [[nodiscard]] ListenerRemover onFuturesResyncNeeded(
      std::function<void(const QString &code)> handler);
  const QString &latestFocusCode() const { return _latestFocusCode; }

  // ---- service requests (one operation per server action) ----
  // Each fails with a UserFacingError carrying the server's message or a
  // fixed text; a missing reply fails with RequestTimeoutError.

  // Favourites: these first make sure of the sign-in (recoverConnection).
  // A favourites body that is not a list fails like a refusal.
  QCoro::Task<std::vector<FavoriteItem>> getFavorites();
  QCoro::Task<void> setFavoriteOrder(QStringList codes);
  QCoro::Task<void> setFavoritePinned(QString code, bool pinned);

  // Lists never fail on a malformed reply; they give the empty result.
  QCoro::Task<std::vector<HotStock>> getHotStocks(QString kind = QStringLiteral("gp"));
  QCoro::Task<RankingResult> getRanking();
  QCoro::Task<std::vector<StockSearchResult>> searchStocks(QString keyword);
  QCoro::Task<std::vector<MarketBroadcastItem>> getMarketBroadcast();
  // The broadcast screen's read: fails when the server refuses or the reply
  // is not a readable list, so the screen can tell a failure from no
  // broadcasts and keep what it shows.
  QCoro::Task<std::vector<MarketBroadcastItem>> getMarketBroadcastChecked();

  // `offset`: how many matches to skip (the next page starts after those shown).
  QCoro::Task<FuturesInstrumentPage> searchFutures(QString keyword = {}, int limit = 50,
                                                   int offset = 0);
  QCoro::Task<boost::json::object> getStockProfile(QString code);
  QCoro::Task<void> setFuturesSubscription(QString exchangeId, QString instrumentId, bool subscribe,
                                           QStringList periods = {
                                               QStringLiteral("15s"), QStringLiteral("1m"),
                                               QStringLiteral("5m"), QStringLiteral("30m")});
  QCoro::Task<FuturesBarsPage> getFuturesBars(QString exchangeId, QString instrumentId,
                                              QString period, QDateTime from, QDateTime to);

  // The upgrade conversation; pictures travel as their paths joined by ",".
  QCoro::Task<std::vector<boost::json::object>> userGetMessages();
  QCoro::Task<boost::json::object> userGetMessageDetail(std::int64_t messageId);
  QCoro::Task<boost::json::object> userSendMessage(QString content, QStringList pictures);
  QCoro::Task<boost::json::object> userSendReply(std::int64_t messageId, QString content,
                                                 QStringList pictures);
  QCoro::Task<boost::json::object> getOssUploadPolicy();

  // Videos: a page is an object whose "list" holds the videos.
  QCoro::Task<boost::json::object> userGetVideos(int page);
  QCoro::Task<std::optional<QString>> userGetVideoUrl(QString videoId);
  QCoro::Task<std::int64_t> userLikeVideo(std::int64_t vid);

  QCoro::Task<bool> userLikeBroadcast(std::int64_t quotesId);

  // The account name the server kept (the reply's "Code"), else `name`.
  QCoro::Task<QString> updateAccount(QString name);
  QCoro::Task<bool> deleteAccount();

  // The analysis itself arrives later as an "AIAnalysisResult" push; a
  // refused request fails with the server's text.
  QCoro::Task<void> requestAIAnalysis(QString code);
  // Today's analysis if the server has one; never fails.
  QCoro::Task<std::optional<boost::json::object>> fetchTodayAICache(QString code);
  // Handlers get each pushed AI result with its price levels normalised.
  [[nodiscard]] ListenerRemover onAIResult(
      std::function<void(const boost::json::object &)> handler);

 private:
  friend class SocketClientTestPeer;

  void _handleAIResultPush(const boost::json::value &body);
  bool _sendRaw(const NetSocketMessage &message);
  QCoro::Task<bool> _connectDataChannel();
  void _disconnectDataChannel();
  QCoro::Task<bool> _autoReLogin();

  struct PendingRequest {
    Completer<NetSocketMessage> completer;
    QTimer *timer = nullptr;
  };

  QCoro::Task<bool> _doConnect();
  void _dropSocket();
  void _onOpen();
  void _setConnected(bool value);
  void _onData(QWebSocket *socket, const QByteArray &frame);
  void _dispatchMessage(const NetSocketMessage &message);
  enum class PushChannel { control, data };
  void _applyPush(const NetSocketMessage &message, PushChannel channel);
  void _notifyPushListeners(const NetSocketMessage &message, PushChannel channel);
  qint64 _takeRequestNumber();
  // Registers a pending request that fails with `timeoutText` after `timeoutMs`.
  Completer<NetSocketMessage> _addPending(qint64 number, int timeoutMs, QString timeoutText);
  void _completePending(qint64 number, std::optional<NetSocketMessage> reply,
                        std::exception_ptr error);

  void _startHeartbeat();
  void _stopHeartbeat();
  QCoro::Task<void> _heartbeatTick();
  void _forceDown();
  void _startReconnectMonitor();
  void _stopReconnectMonitor();
  QCoro::Task<void> _reconnectTick();

  void _handleGetVersion(const NetSocketMessage &message);
  void _handleVersionMismatch(const QString &serverVersion);
  void _handleTwoLogin();

  QCoro::Task<bool> _doReLogin(QString token, int generation);
  QCoro::Task<bool> _doRecoverConnection(bool probe);
  QCoro::Task<void> _afterReLoginDataChannel();
  QCoro::Task<void> _afterLoginDataChannel(int generation);
  QCoro::Task<void> _settle(std::chrono::milliseconds pause);
  void _readSubscription(const NetSocketMessage &reply, const boost::json::object &body);
  QString _storedReloadToken();

  // Data channel (socket_client_data.cpp).
  QCoro::Task<bool> _doConnectDataChannel();
  QCoro::Task<void> _sendDataAuth(QWebSocket *socket, int generation);
  void _startDataHeartbeat(int generation);
  void _stopDataHeartbeat();
  QCoro::Task<void> _dataHeartbeatTick();
  void _onDataChannelData(QWebSocket *socket, int generation, const QByteArray &frame);
  void _dispatchDataChannelMessage(QWebSocket *socket, int generation,
                                   const NetSocketMessage &message);
  void _handleSyncComplete(const NetSocketMessage &message);
  void _handleDataChannelTermination(QWebSocket *socket, int generation, const QString &reason);
  void _closeCurrentDataChannel(int generation, const QString &reason);
  // _disconnectDataChannel without forgetting the connect in flight.
  void _tearDownDataChannel();
  void _forgetDataSocket(const QString &closeReason);
  void _completeDataChannelReady(int generation, bool ok);
  bool _isCurrentDataChannel(QWebSocket *socket, int generation) const;
  bool _sendDataRaw(const NetSocketMessage &message);
  bool _sendDataRawForGeneration(QWebSocket *socket, int generation,
                                 const NetSocketMessage &message);
  void _restoreStockFocus();

  // Focus (socket_client_focus.cpp).
  QCoro::Task<void> _doFocusCode(QString code, bool full);
  QCoro::Task<void> _runDebouncedFocus(QString code, Completer<bool> waiter);
  void _cancelPendingFocus();
  QCoro::Task<void> _waitForSyncApplied(QString syncId);
  // Nobody waits for these: a failure is logged as `failureLine` + error.
  QCoro::Task<void> _focusForceLoggingFailure(QString code, QString failureLine);

  QUrl _controlUrl;
  std::optional<QString> _caFile;
  SocketTimings _timings;

  QWebSocket *_socket = nullptr;
  bool _connected = false;
  bool _loggedIn = false;
  bool _manuallyClosed = false;
  int _connectGeneration = 0;
  bool _attemptEnded = false;
  bool _useStoredSession = true;
  SessionRestore _lastSessionRestore = SessionRestore::noStoredSession;
  SingleFlight<bool> _connectFlight;
  qint64 _nextRequestNumber = 1;
  std::map<qint64, PendingRequest> _pending;
  ListenerList<const NetSocketMessage &> _pushListeners;
  ListenerList<> _closedListeners;
  QTimer _heartbeatTimer;
  int _heartbeatFailures = 0;
  QTimer _reconnectMonitor;
  ChunkAccumulator _controlAccumulator;

  ChanDataStore _store;
  ChartUpdateMerger _merger;

  SocketSessionMode _sessionMode = SocketSessionMode::user;
  QString _sessionId;
  SingleFlight<bool> _reLoginFlight;
  SingleFlight<bool> _recoverFlight;
  ListenerList<const ReLoginInfo &> _reLoginListeners;
  AuthenticationSucceededNotifier _authListeners;
  ServerSubscriptionSnapshot _subscription;

  QUrl _dataUrl;
  DataChannelConnectionState _dataState;
  QWebSocket *_dataSocket = nullptr;
  // Cleared with each new data connection: package ids restart with it.
  ChunkAccumulator _dataAccumulator;
  Completer<bool> _dataReady;
  int _dataReadyGeneration = 0;
  int _dataClosedGeneration = 0;  // a generation is closed once
  SingleFlight<bool> _dataConnectFlight;
  QTimer _dataHeartbeatTimer;
  int _dataHeartbeatGeneration = 0;
  int _dataHeartbeatFailures = 0;
  ListenerList<> _dataReadyListeners;
  ListenerList<const QString &> _futuresResyncListeners;
  // true: "SyncComplete" arrived; false: the wait timed out.
  std::map<QString, Completer<bool>> _syncWaiters;
  std::deque<QString> _earlySyncIdList;
  QElapsedTimer _clock;
  QHash<QString, qint64> _resyncTimes;  // code as given -> _clock ms
  QString _latestFocusCode;
  QTimer _focusDebounceTimer;
  QString _focusPendingCode;
  std::optional<Completer<bool>> _focusWaiter;

  // Service requests: handlers of pushed AI results.
  ListenerList<const boost::json::object &> _aiResultListeners;
};

}  // namespace pq
