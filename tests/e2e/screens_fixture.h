#pragma once

// The real shell (registry, router, root window) over a client signed in to
// the stand-in, for the account, ranking, video and broadcast screens.
#include "core/client_settings.h"
#include "core/storage/storage_service.h"
#include "data/api/api_service.h"
#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"
#include "support/theme_test_peer.h"
#include "support/toast_log.h"
#include "ui/app/app_registry.h"
#include "ui/app/app_router.h"
#include "ui/app/app_routes.h"
#include "ui/app/main_window.h"
#include "ui/app/skelda_app.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) {
  *os << '"' << s.toStdString() << '"';
}

namespace pqtest {

// Runs a coroutine to its end on the event loop; the error text, if any.
template <typename T>
std::optional<QString> finish(QCoro::Task<T> task) {
  try {
    QCoro::waitFor(std::move(task));
    return std::nullopt;
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
}

// One stand-in for the whole suite; each test gets its own client run.
class ScreensEndToEnd : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // Flows here send a second code to a phone right after registering it;
    // the resend interval is the stand-in's own tests' concern.
    server = new StandInProcess({QStringLiteral("--sms-resend-seconds"), QStringLiteral("0")});
    if (!server->start()) {
      startError = server->stderrText();
      delete server;
      server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

 protected:
  void SetUp() override {
    ASSERT_NE(server, nullptr) << qPrintable(startError);
    ASSERT_TRUE(dataDir.isValid());
    pq::ClientSettings settings;
    settings.server = server->url().toString();
    settings.caFile = server->caPath();
    settings.dataDir = dataDir.path();
    pq::setClientSettings(settings);
    pq::StorageService::close();
    QCoro::waitFor(pq::StorageService::init(dataDir.path()));
    pq::ClientThemeControllerTestPeer::setLight(false);
    pq::SocketClientOptions options;
    options.controlUrl = settings.controlUrl();
    options.caFile = settings.caFile;
    client = std::make_unique<pq::SocketClient>(options);
    client->configureSessionMode();
  }
  void TearDown() override {
    app.reset();
    registry.reset();
    client.reset();
    pq::StorageService::close();
    pq::ClientThemeControllerTestPeer::setLight(false);
  }

  // The shell at `location` (after the redirect), its window shown.
  void startShell(const QString &location = {}) {
    registry = std::make_unique<pq::AppRegistry>(
        pq::buildAppRouteTable, pq::AppRegistryOverrides{client.get(), nullptr, location});
    app = std::make_unique<pq::SkeldaApp>(*registry);
    app->window()->resize(pq::MainWindow::kDefaultWidth, pq::MainWindow::kDefaultHeight);
    app->show();
    toasts = std::make_unique<ToastLog>(app->window());
  }

  // Signs in through the session holder with the code the stand-in prints.
  bool signIn(const QString &phone = QStringLiteral("13800000000"), QString password = {}) {
    if (password.isEmpty()) password = server->demoPassword();
    if (!client->connected() && !QCoro::waitFor(client->connect())) return false;
    if (finish(client->getImageCode())) return false;
    const QString code = server->waitForCode(QStringLiteral("image"));
    const auto error = finish(registry->user().login(phone, password, code));
    if (error) lastError = *error;
    return !error && registry->user().state().isAuthenticated();
  }

  // A new account of `phone` registered with an SMS code; signed out.
  bool registerAccount(const QString &phone, const QString &password) {
    if (!client->connected() && !QCoro::waitFor(client->connect())) return false;
    if (finish(client->sendSmsCode(phone))) return false;
    const QString code = server->waitForCode(QStringLiteral("sms"));
    const auto error = finish(client->registerAccount(phone, password, code));
    if (error) lastError = *error;
    return !error;
  }

  // The body of a sign-in with `phone` and `password` on a connection of
  // its own, or none when the server refuses it.
  std::optional<boost::json::object> serverLogin(const QString &phone, const QString &password) {
    WireClient wire;
    if (!wire.open(QUrl(server->url().toString() + QStringLiteral("/ws")), server->caPath())) {
      lastError = QStringLiteral("no connection");
      return std::nullopt;
    }
    if (!wire.request(QStringLiteral("GetImageCode"), "", QString())) {
      lastError = QStringLiteral("no image code");
      return std::nullopt;
    }
    const QString code = server->waitForCode(QStringLiteral("image"));
    const auto reply = wire.request(QStringLiteral("Login"),
                                    boost::json::object{{"UserPhone", phone.toStdString()},
                                                        {"UserPass", password.toStdString()},
                                                        {"ImageCode", code.toStdString()},
                                                        {"ClientType", "app"},
                                                        {"Platform", "windows"}},
                                    QString());
    if (!reply || reply->success != true) {
      lastError = reply ? reply->bodyString() : QStringLiteral("no reply");
      return std::nullopt;
    }
    const auto body = reply->parsedBody();
    return body.is_object() ? std::optional(body.get_object()) : boost::json::object{};
  }

  static void useTheme(bool light) {
    pq::ClientThemeControllerTestPeer::setLight(light);
    pq::applyAppTheme(pq::buildAppTheme(light ? pq::Brightness::light : pq::Brightness::dark));
  }

  pq::UserNotifier &user() { return registry->user(); }
  pq::AppRouter &router() { return registry->router(); }

  static inline StandInProcess *server = nullptr;
  static inline QString startError;
  LogCapture log;
  QTemporaryDir dataDir;
  std::unique_ptr<pq::SocketClient> client;
  std::unique_ptr<pq::AppRegistry> registry;
  std::unique_ptr<pq::SkeldaApp> app;
  std::unique_ptr<ToastLog> toasts;
  QString lastError;
};

}  // namespace pqtest
