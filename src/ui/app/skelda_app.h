#pragma once

#include "core/util/completer.h"
#include "core/util/single_flight.h"
#include "data/socket/app_update_info.h"
#include "wire/util/listener_remover.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pq {

class AppRegistry;
class MainWindow;
class Navigator;
class UserState;

struct SkeldaAppOptions {
  // Waits before each push installation attempt.
  std::vector<std::chrono::milliseconds> pushSyncSchedule{
      std::chrono::seconds(0), std::chrono::seconds(1),  std::chrono::seconds(2),
      std::chrono::seconds(5), std::chrono::seconds(10), std::chrono::seconds(20),
      std::chrono::seconds(30)};
  // Between the tries of a notification tap.
  std::chrono::milliseconds notificationRetryInterval{200};
  // Opens an address in the browser; none: QDesktopServices::openUrl.
  std::function<bool(const QUrl &)> openUrl;
  // Whether the client is signed in on the control channel; none: the
  // registry's SocketClient::loggedIn().
  std::function<bool()> signedIn;
  // Opens the market broadcast screen over the current one; none:
  // MarketBroadcastPage::show over the navigator's view.
  std::function<void(Navigator &)> openMarketBroadcast;
};

// The root of the application: restores the theme, owns the window and the
// router's view, reacts to the control channel (signed in elsewhere, protocol
// too old, update available) with dialogs, and keeps the push installation in
// step with the session. Lives as long as the process; "mounted" while alive.
class SkeldaApp : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMessageTapTries = 30;
  static constexpr int kBroadcastTapTries = 20;

  explicit SkeldaApp(AppRegistry &registry, SkeldaAppOptions options = {},
                     QObject *parent = nullptr);
  ~SkeldaApp() override;

  // Shows the window; push starts after its first frame.
  void show();
  MainWindow *window() const { return _window.get(); }
  AppRegistry &registry() const { return _registry; }

  // Whether push is configured and initialised; the installation sync runs
  // only then.
  bool pushEnabled() const { return _pushOn; }

 Q_SIGNALS:
  // After the window's first frame (push starts then).
  void firstFrameShown();

 private:
  friend class SkeldaAppTestPeer;

  void _initSocket();
  QCoro::Task<void> _initPush();
  Completer<bool> _requestPushInstallationSync(
      std::optional<std::int64_t> authenticatedPersonId = std::nullopt);
  static QCoro::Task<bool> _runPushInstallationSync(QPointer<SkeldaApp> self);
  void _handleThemeChanged();
  void _openDownloadUrl(const AppUpdateInfo &info);
  void _showDialog(const QString &message);
  void _showSnackBar(const QString &message);
  QCoro::Task<void> _openMarketBroadcastFromNotification(QVariantMap payload);
  QCoro::Task<void> _openMessageReplyFromNotification(QVariantMap payload);
  void _onApplicationStateChanged(Qt::ApplicationState state);
  void _onTwoLogin();
  void _onAppUpdate(const AppUpdateInfo &info);
  void _onUserStateChanged(const UserState &previous, const UserState &next);
  bool _signedIn() const;
  std::optional<std::int64_t> _personId() const;
  static QCoro::Task<void> _afterPushSync(QPointer<SkeldaApp> self, Completer<bool> run);
  // Runs `attempt` up to `tries` times, the retry interval apart, while the
  // root lives; stops at the first that succeeds.
  static QCoro::Task<void> _retryWhileMounted(QPointer<SkeldaApp> self, int tries,
                                              std::function<bool(SkeldaApp &)> attempt);

  AppRegistry &_registry;
  SkeldaAppOptions _options;
  std::unique_ptr<MainWindow> _window;
  ListenerRemover _themeListener;
  ListenerRemover _authenticationListener;
  std::optional<std::int64_t> _rememberedPersonId;
  SingleFlight<bool> _pushSync;
  bool _pushSyncAgain = false;
  bool _wasInBackground = false;
  bool _pushStarted = false;
  bool _pushOn = false;
};

}  // namespace pq
