// The whole client shell against the stand-in: sign in through the real
// sign-in screen, quit, start again and land on the home route without it.
#include "core/client_settings.h"
#include "core/storage/storage_service.h"
#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"
#include "ui/app/app_registry.h"
#include "ui/app/app_router.h"
#include "ui/app/app_routes.h"
#include "ui/app/main_window.h"
#include "ui/app/skelda_app.h"
#include "ui/auth/captcha_box.h"
#include "ui/auth/login_page.h"
#include "ui/home/index_page.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_text_field.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

using pqtest::spinUntil;

// One run of the client: its storage, connection, registry and root.
class ClientRun {
 public:
  // The order matters: storage is opened and waited for before the registry exists, so a saved
  // session can be read from the start. Storage is shared by the whole process, hence the close
  // before init. The registry receives a bare pointer to the client, which this object keeps
  // alive.
  ClientRun(pqtest::StandInProcess &server, const QString &dataDir) {
    pq::ClientSettings settings;
    settings.server = server.url().toString();
    settings.caFile = server.caPath();
    settings.dataDir = dataDir;
    pq::setClientSettings(settings);
    pq::StorageService::close();
    QCoro::waitFor(pq::StorageService::init(dataDir));
    pq::SocketClientOptions options;
    options.controlUrl = settings.controlUrl();
    options.caFile = settings.caFile;
    client = std::make_unique<pq::SocketClient>(options);
    client->configureSessionMode();
    registry = std::make_unique<pq::AppRegistry>(
        pq::buildAppRouteTable, pq::AppRegistryOverrides{client.get(), nullptr, {}});
    app = std::make_unique<pq::SkeldaApp>(*registry);
    QObject::connect(&registry->router(), &pq::Navigator::locationChanged,
                     [this](const QString &l) { visited << l; });
    // The router already has a location before the signal is connected, so the first entry is
    // added by hand.
    visited << registry->router().currentLocation();
    app->show();
  }
  // Takes things down in reverse: the root uses the registry and the registry uses the client, so
  // each goes before what it depends on. Storage closes last, which frees it for the next run.
  ~ClientRun() {
    app.reset();
    registry.reset();
    client.reset();
    pq::StorageService::close();
  }
  pq::AppRouter &router() { return registry->router(); }

  std::unique_ptr<pq::SocketClient> client;
  std::unique_ptr<pq::AppRegistry> registry;
  std::unique_ptr<pq::SkeldaApp> app;
  QStringList visited;
};

// Both runs share one server and one data folder. That folder is what carries the session from the
// first run to the second.
TEST(ShellEndToEnd, SignsInThroughTheScreenAndRestoresTheSessionNextTime) {
  pqtest::LogCapture log;
  pqtest::StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  QTemporaryDir dataDir;
  ASSERT_TRUE(dataDir.isValid());

  {
    // The inner scope ends this run completely before the next one opens the same storage.
    ClientRun run(server, dataDir.path());
    ASSERT_EQ(run.router().currentLocation(), QStringLiteral("/login"));
    auto *login = qobject_cast<pq::LoginPage *>(run.router().currentPage());
    ASSERT_NE(login, nullptr);
    login->phoneField()->lineEdit()->setText(QStringLiteral("13800000000"));
    login->passwordField()->lineEdit()->setText(server.demoPassword());
    // The click requests a captcha, and the server then prints the code that waitForCode reads.
    // Reading it before the click would find nothing to wait for.
    login->captchaBox()->click();
    const QString code = server.waitForCode(QStringLiteral("image"), 15000);
    ASSERT_FALSE(code.isEmpty());
    // The screen accepts the code once the picture from that connection is shown.
    ASSERT_TRUE(spinUntil([&] { return login->captchaBox()->hasImage(); }, 10000));
    login->captchaField()->lineEdit()->setText(code);
    login->loginButton()->click();
    ASSERT_TRUE(
        spinUntil([&] { return run.router().currentLocation() == QStringLiteral("/"); }, 20000))
        << qPrintable(log.lines().join(QLatin1Char('\n')));
    EXPECT_TRUE(run.registry->user().state().isAuthenticated());
    auto *home = qobject_cast<pq::IndexPage *>(run.router().currentPage());
    ASSERT_NE(home, nullptr) << "signed in, the trader lands on the home screen";
    EXPECT_EQ(run.app->window()->windowTitle(), QStringLiteral("首页 — Pelloq"));
  }

  ClientRun again(server, dataDir.path());
  // Checked before the test spins the event loop again, while the restore is still pending;
  // afterwards the startup route would be gone.
  EXPECT_EQ(again.registry->user().state().sessionStatus(), pq::UserSessionStatus::restoring);
  EXPECT_EQ(again.router().currentLocation(), QStringLiteral("/startup"));
  ASSERT_TRUE(
      spinUntil([&] { return again.router().currentLocation() == QStringLiteral("/"); }, 20000))
      << qPrintable(log.lines().join(QLatin1Char('\n')));
  EXPECT_TRUE(again.registry->user().state().isAuthenticated());
  EXPECT_NE(qobject_cast<pq::IndexPage *>(again.router().currentPage()), nullptr);
  // The final location would not reveal a brief detour through the sign-in screen, so the whole
  // trail is searched.
  EXPECT_FALSE(again.visited.contains(QStringLiteral("/login")))
      << again.visited.join(' ').toStdString();
}

}  // namespace
