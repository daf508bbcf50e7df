/*
 * Ties together the theme, the socket callbacks, the window, the router and the push registration.
 * Socket events become dialogs over the navigator's view. Sign-ins, changes of person, returns to
 * the foreground and requests from the push service all lead to _requestPushInstallationSync(),
 * which keeps one run in flight and remembers that another is wanted. No run starts before the
 * first frame has led to _initPush() and that has set _pushOn. Work that may finish late holds a
 * QPointer to the root and checks it after each wait.
 */
#include "ui/app/skelda_app.h"

#include "core/process_clock.h"
#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "data/socket/socket_connection_notifier.h"
#include "ui/app/app_registry.h"
#include "ui/app/app_router.h"
#include "ui/app/connection_status_bar.h"
#include "ui/app/download_link.h"
#include "ui/app/emas_push_service.h"
#include "ui/app/main_window.h"
#include "ui/app/session_redirect.h"
#include "ui/app/shell_dialog.h"
#include "ui/market/market_broadcast_page.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/widgets/pq_toast.h"
#include "wire/log.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>

#include <qcoro/qcorotimer.h>

namespace pq {

namespace {

// Needs a non-null pointer, since std::rethrow_exception requires one; autoConnect() tests for
// that first.
QString errorText(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// _initSocket() drops the returned task, so a failure has to be caught and reported here or nobody
// would see it. The client must outlive the attempt, as it is held by reference.
QCoro::Task<void> autoConnect(SocketClient &client) {
  std::exception_ptr error;
  try {
    co_await client.connect();
  } catch (...) {
    error = std::current_exception();
  }
  // Only logged: the reconnect monitor and the restore screen take it from here.
  if (error) logLine(QStringLiteral("[App] socket auto-connect failed: ") + errorText(error));
}

}  // namespace

SkeldaApp::SkeldaApp(AppRegistry &registry, SkeldaAppOptions options, QObject *parent)
    : QObject(parent), _registry(registry), _options(std::move(options)) {
  auto &theme = _registry.themeController();
  theme.restore();
  // Applied by hand after restore(), because the listener is only added on the next line and the
  // window built below needs the theme in place.
  _handleThemeChanged();
  _themeListener = theme.addListener([this] { _handleThemeChanged(); });

  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          &SkeldaApp::_onApplicationStateChanged);

  // Registered before _initSocket() starts connecting, so a sign-in during that first connection
  // is not missed. Even while push is off, the call stores the person id for later.
  _authenticationListener = _registry.socketClient().addAuthenticationSucceededListener(
      [this](std::optional<std::int64_t> personId) { _requestPushInstallationSync(personId); });

  _initSocket();

  _window = std::make_unique<MainWindow>();
  // Every screen follows the connection state it reads when it is built.
  _window->setTopBar(
      new ConnectionStatusBar(_registry.socketClient(), _registry.socketConnection()));
  UserNotifier &user = _registry.user();
  connect(&user, &UserNotifier::stateChanged, this, &SkeldaApp::_onUserStateChanged);
  _registry.router().attach(_window->screens());
  connect(_window.get(), &MainWindow::firstFrameShown, this, [this] {
    logLine(QStringLiteral("[App] first frame at %1 ms, cpu %2 ms")
                .arg(msSinceProcessStart())
                .arg(cpuMsSinceProcessStart()));
    Q_EMIT firstFrameShown();
    // The exchange lets push start once, even if the window reports a first frame again.
    if (!std::exchange(_pushStarted, true)) _initPush();
  });
}

// The client is reached through the registry and is not owned here, so the callbacks set by
// _initSocket() are taken off it again.
SkeldaApp::~SkeldaApp() {
  auto &client = _registry.socketClient();
  client.onTwoLogin = nullptr;
  client.onVersionMismatch = nullptr;
  client.onAppUpdate = nullptr;
}

void SkeldaApp::show() {
  _window->show();
}

void SkeldaApp::_handleThemeChanged() {
  const bool light = _registry.themeController().isLight();
  applyAppTheme(buildAppTheme(light ? Brightness::light : Brightness::dark));
}

// Installs the callbacks before connecting, so that an event arriving early in the connection
// finds its handler. Each one checks the guarded pointer before it touches the root.
void SkeldaApp::_initSocket() {
  auto &client = _registry.socketClient();
  QPointer<SkeldaApp> self(this);
  client.onTwoLogin = [self] {
    if (self) self->_onTwoLogin();
  };
  client.onVersionMismatch = [self](const QString &clientVersion, const QString &serverVersion) {
    if (self) self->_showDialog(versionMismatchMessage(clientVersion, serverVersion));
  };
  client.onAppUpdate = [self](const AppUpdateInfo &info) {
    if (self) self->_onAppUpdate(info);
  };
  autoConnect(client);
}

void SkeldaApp::_onTwoLogin() {
  Navigator *navigator = _registry.navigator();
  if (!navigator || !navigator->view()) {
    logLine(QStringLiteral("[app] onTwoLogin: navigatorKey.currentContext is null"));
    return;
  }
  QPointer<SkeldaApp> self(this);
  showTwoLoginDialog(navigator->view()->window(), [self] {
    if (!self) return;
    // logout() is called before the move, since resolveUserSessionRedirect() maps the login path
    // to home for an authenticated session. The navigator is looked up afresh because the dialog
    // may have been open for a long time.
    self->_registry.user().logout();
    if (Navigator *root = self->_registry.navigator()) root->go(routes::login);
  });
}

void SkeldaApp::_showDialog(const QString &message) {
  Navigator *navigator = _registry.navigator();
  if (!navigator || !navigator->view()) return;
  showVersionDialog(navigator->view()->window(), message);
}

void SkeldaApp::_onAppUpdate(const AppUpdateInfo &info) {
  Navigator *navigator = _registry.navigator();
  if (!navigator || !navigator->view()) return;
  QPointer<SkeldaApp> self(this);
  // The info is captured by value: the button may be pressed long after the socket callback and
  // its reference are gone.
  showAppUpdateDialog(navigator->view()->window(), info, [self, info] {
    if (self) self->_openDownloadUrl(info);
  });
}

void SkeldaApp::_openDownloadUrl(const AppUpdateInfo &info) {
  const QString link = chosenDownloadLink(info);
  const auto url = openableDownloadUrl(link);
  // A link that does not yield an openable URL is not put on the clipboard either; the user only
  // gets the notice.
  if (!url) {
    _showSnackBar(QStringLiteral("下载链接不可用，请联系客服"));
    return;
  }
  // Only the browser is asked; nothing is downloaded or run here.
  const bool opened = _options.openUrl ? _options.openUrl(*url) : QDesktopServices::openUrl(*url);
  if (!opened) {
    QGuiApplication::clipboard()->setText(link);
    _showSnackBar(QStringLiteral("无法打开浏览器，下载链接已复制到剪贴板"));
  }
}

void SkeldaApp::_showSnackBar(const QString &message) {
  Navigator *navigator = _registry.navigator();
  if (!navigator || !navigator->view()) return;
  showToast(navigator->view(), message, kShellToastMs);
}

// Asks for a sync on sign-in and when the person changes during a session. Going from person 7 to
// 8 syncs, as does an id that only becomes known after sign-in; another change to person 7 does
// nothing.
void SkeldaApp::_onUserStateChanged(const UserState &previous, const UserState &next) {
  const auto personOf = [](const UserState &s) {
    return s.userInfo() ? s.userInfo()->personId : std::nullopt;
  };
  if (next.isAuthenticated() &&
      (!previous.isAuthenticated() || personOf(previous) != personOf(next))) {
    _requestPushInstallationSync();
  } else if (previous.isAuthenticated() && !next.isAuthenticated()) {
    // _personId() prefers the remembered id, so keeping it would carry the old person into the
    // next session.
    _rememberedPersonId.reset();
    // Not awaited: nothing waits for the push service to hear of it.
    _registry.push().notifySignedOut();
  }
}

// Any state other than active sets the flag, so inactive followed by active gives one sync, and a
// repeated active gives none.
void SkeldaApp::_onApplicationStateChanged(Qt::ApplicationState state) {
  // The first activation at start is not a return to the foreground.
  if (state != Qt::ApplicationActive) {
    _wasInBackground = true;
    return;
  }
  if (std::exchange(_wasInBackground, false)) _requestPushInstallationSync();
}

bool SkeldaApp::_signedIn() const {
  return _options.signedIn ? _options.signedIn() : _registry.socketClient().loggedIn();
}

// The id reported with the authentication wins; the user info is the fallback and may be absent.
std::optional<std::int64_t> SkeldaApp::_personId() const {
  if (_rememberedPersonId) return _rememberedPersonId;
  const auto &user = _registry.user().state().userInfo();
  return user ? user->personId : std::nullopt;
}

QCoro::Task<void> SkeldaApp::_initPush() {
  QPointer<SkeldaApp> self(this);
  EmasPushService::SyncRequested onSync = [self] {
    if (self) self->_requestPushInstallationSync();
  };
  EmasPushService::NotificationTapped onBroadcast = [self](const QVariantMap &payload) {
    if (self) self->_openMarketBroadcastFromNotification(payload);
  };
  EmasPushService::NotificationTapped onMessage = [self](const QVariantMap &payload) {
    if (self) self->_openMessageReplyFromNotification(payload);
  };
  EmasPushService &push = _registry.push();
  auto initializing =
      push.initialize(std::move(onSync), std::move(onBroadcast), std::move(onMessage));
  const bool on = co_await std::move(initializing);
  if (!on || !self) co_return;
  // Must be set before the request below, which otherwise returns false at once. That request also
  // makes up for those turned away while push was still off.
  self->_pushOn = true;
  Completer<bool> run = self->_requestPushInstallationSync();
  co_await run;
}

Completer<bool> SkeldaApp::_requestPushInstallationSync(
    std::optional<std::int64_t> authenticatedPersonId) {
  if (authenticatedPersonId && *authenticatedPersonId > 0)
    _rememberedPersonId = authenticatedPersonId;
  // With push off (every desktop build) there is no installation to register:
  // no attempts, no retries and no log lines for ever after.
  if (!_pushOn) {
    Completer<bool> off;
    off.complete(false);
    return off;
  }
  // Requests made during a run collapse into one rerun: three of them set the same flag, and each
  // caller gets the result of the run already under way. The empty factory is enough because no
  // new run is started.
  if (_pushSync.isRunning()) {
    _pushSyncAgain = true;
    return _pushSync.join({});
  }
  _pushSyncAgain = false;
  QPointer<SkeldaApp> self(this);
  Completer<bool> run = _pushSync.join([self] { return _runPushInstallationSync(self); });
  _afterPushSync(self, run);
  return run;
}

// Waits for the run to end before starting the rerun, since a request made earlier would only set
// the flag again. A run that threw is logged and still leads on to the rerun.
QCoro::Task<void> SkeldaApp::_afterPushSync(QPointer<SkeldaApp> self, Completer<bool> run) {
  try {
    co_await run;
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[EMAS] 安装实例登记出错: ") + QString::fromUtf8(e.what()));
  }
  if (self && std::exchange(self->_pushSyncAgain, false)) self->_requestPushInstallationSync();
}

// Makes one attempt per schedule entry and stops at the first success. The default waits of 0, 1,
// 2, 5, 10, 20 and 30 seconds give seven attempts with 68 seconds of waiting. The schedule is
// copied so that the loop does not read the options of a root destroyed during a wait.
QCoro::Task<bool> SkeldaApp::_runPushInstallationSync(QPointer<SkeldaApp> self) {
  if (!self) co_return false;
  const auto schedule = self->_options.pushSyncSchedule;
  for (const auto wait : schedule) {
    if (!self) co_return false;
    if (wait.count() > 0) {
      co_await QCoro::sleepFor(wait);
      if (!self) co_return false;
    }
    // Checked again before each attempt, because the user may sign out during a wait. Ending here
    // skips the log line about failed attempts.
    if (!self->_signedIn()) co_return false;
    const auto personId = self->_personId();
    if (!personId || *personId < 1) co_return false;
    EmasPushService &push = self->_registry.push();
    if (co_await push.syncAuthenticatedInstallation()) co_return true;
  }
  logLine(QStringLiteral("[EMAS] 安装实例多次登记未成功，将在下次前台恢复时继续"));
  co_return false;
}

// Waits only between tries: 30 tries at the default 200 ms span 29 waits, about 5.8 seconds, and
// 20 tries span 3.8. The interval is read before the first wait, while the root is known to exist.
QCoro::Task<void> SkeldaApp::_retryWhileMounted(QPointer<SkeldaApp> self, int tries,
                                                std::function<bool(SkeldaApp &)> attempt) {
  if (!self) co_return;
  const auto interval = self->_options.notificationRetryInterval;
  for (int n = 0; n < tries; ++n) {
    if (n > 0) co_await QCoro::sleepFor(interval);
    if (!self) co_return;
    if (attempt(*self)) co_return;
  }
}

QCoro::Task<void> SkeldaApp::_openMessageReplyFromNotification(QVariantMap) {
  // The payload is not needed: the messages screen lists every thread.
  return _retryWhileMounted(this, kMessageTapTries, [](SkeldaApp &app) {
    Navigator *navigator = app._registry.navigator();
    // A tap can come before the navigator exists or the session is authenticated; returning false
    // asks for another try.
    if (!navigator || !app._registry.user().state().isAuthenticated()) return false;
    navigator->go(routes::message);
    return true;
  });
}

QCoro::Task<void> SkeldaApp::_openMarketBroadcastFromNotification(QVariantMap) {
  return _retryWhileMounted(this, kBroadcastTapTries, [](SkeldaApp &app) {
    Navigator *navigator = app._registry.navigator();
    if (!navigator) return false;
    if (app._options.openMarketBroadcast) {
      app._options.openMarketBroadcast(*navigator);
      return true;
    }
    // No page shown counts as a failed try, whereas the replacement from the options counts as
    // done after one call.
    return MarketBroadcastPage::show(navigator->view()) != nullptr;
  });
}

}  // namespace pq
