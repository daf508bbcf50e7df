#pragma once

#include "ui/ui_fixture.h"

#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"
#include "ui/app/app_registry.h"
#include "ui/app/app_router.h"
#include "ui/app/emas_push_service.h"
#include "ui/app/route_table.h"
#include "ui/app/skelda_app.h"
#include "ui/app/skelda_app_test_peer.h"

#include <QLabel>

#include <memory>

namespace pqtest {

// A push service that is "configured": counts installation attempts and
// answers each one when the test says so (or at once with `answer`).
class FakePushService : public pq::EmasPushService {
 public:
  QCoro::Task<bool> initialize(SyncRequested, NotificationTapped, NotificationTapped) override {
    ++initializeCalls;
    co_return initializeResult;
  }
  QCoro::Task<void> notifySignedOut() override {
    ++signOutNotices;
    co_return;
  }
  QCoro::Task<bool> syncAuthenticatedInstallation() override {
    ++attempts;
    if (answer) co_return *answer;
    pending = pq::Completer<bool>();
    pq::Completer<bool> waiting = *pending;
    co_return co_await waiting;
  }
  // Answers the attempt in flight.
  void release(bool ok) {
    if (auto p = std::exchange(pending, std::nullopt)) p->complete(ok);
  }

  int initializeCalls = 0;
  bool initializeResult = true;
  int signOutNotices = 0;
  int attempts = 0;
  std::optional<bool> answer;  // none: wait for release()
  std::optional<pq::Completer<bool>> pending;
};

// Runs the event loop for `ms` milliseconds.
inline void spinFor(int ms) {
  spinUntil([] { return false; }, ms);
}

// A signed-in user for the session holder.
inline pq::UserInfo demoUser(std::int64_t personId = 7) {
  pq::UserInfo u;
  u.phone = QStringLiteral("13800000000");
  u.personId = personId;
  u.token = QStringLiteral("reload-token");
  return u;
}

// The shell over a client whose server never answers (nothing listens on
// its port), with screens that are plain labels naming their path.
class ShellFixture : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    pq::SocketTimings timings;
    timings.connectTimeout = std::chrono::milliseconds(500);
    pq::SocketClientOptions options;
    options.controlUrl = QUrl(QStringLiteral("wss://127.0.0.1:9/ws"));
    options.timings = timings;
    client = std::make_unique<pq::SocketClient>(options);
  }
  void TearDown() override {
    app.reset();
    registry.reset();
    client.reset();
    UiFixture::TearDown();
  }

  static pq::RouteTable labelRoutes(const QStringList &paths) {
    pq::RouteTable routes;
    for (const auto &path : paths)
      routes.add(path, [](const pq::RouteLocation &l) { return new QLabel(l.location); });
    return routes;
  }

  void makeRegistry(const QString &initialLocation = {},
                    QStringList paths = {QStringLiteral("/startup"), QStringLiteral("/login"),
                                         QStringLiteral("/register")}) {
    registry = std::make_unique<pq::AppRegistry>(
        [paths](pq::AppRegistry &) { return labelRoutes(paths); },
        pq::AppRegistryOverrides{client.get(), &push, initialLocation});
  }
  pq::SkeldaApp &makeApp(pq::SkeldaAppOptions options = fastOptions()) {
    if (!registry) makeRegistry();
    app = std::make_unique<pq::SkeldaApp>(*registry, std::move(options));
    return *app;
  }
  static pq::SkeldaAppOptions fastOptions() {
    pq::SkeldaAppOptions o;
    o.pushSyncSchedule.assign(7, std::chrono::milliseconds(0));
    o.notificationRetryInterval = std::chrono::milliseconds(5);
    o.signedIn = [] { return true; };
    return o;
  }
  // Initialises the (fake, configured) push service as the first frame would.
  void startPush() {
    pq::SkeldaAppTestPeer::initPush(*app);
    ASSERT_TRUE(spinUntil([&] { return app->pushEnabled(); }, 2000));
  }
  pq::UserNotifier &user() { return registry->user(); }
  pq::AppRouter &router() { return registry->router(); }

  LogCapture log;
  FakePushService push;
  std::unique_ptr<pq::SocketClient> client;
  std::unique_ptr<pq::AppRegistry> registry;
  std::unique_ptr<pq::SkeldaApp> app;
};

}  // namespace pqtest
