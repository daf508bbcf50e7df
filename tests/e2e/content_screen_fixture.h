#pragma once

// A signed-in client of the stand-in for the content screens (AI analysis,
// the upgrade conversation): its own preferences, the real request facade,
// the stand-in's CA for uploads and pictures, and the operator's commands.
#include "core/client_settings.h"
#include "core/storage/storage_service.h"
#include "data/api/api_service.h"
#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"
#include "support/theme_test_peer.h"
#include "support/toast_log.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/widgets/pq_toast.h"

#include <QApplication>
#include <QChildEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) {
  *os << '"' << s.toStdString() << '"';
}

namespace pqtest {

inline void spinFor(int ms) {
  spinUntil([] { return false; }, ms);
}

template <typename T>
bool waitTask(QCoro::Task<T> task, T *out = nullptr, QString *error = nullptr, int ms = 15000) {
  bool done = false, ok = false;
  [](QCoro::Task<T> t, bool *done, bool *ok, T *out, QString *error) -> QCoro::Task<void> {
    try {
      T v = co_await t;
      if (out) *out = std::move(v);
      *ok = true;
    } catch (const std::exception &e) {
      if (error) *error = pq::errorText(e);
    }
    *done = true;
  }(std::move(task), &done, &ok, out, error);
  spinUntil([&] { return done; }, ms);
  return ok;
}

class ContentScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new StandInProcess();
    ASSERT_TRUE(server->start()) << qPrintable(server->stderrText());
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(prefs.isValid());
    pq::ClientSettings settings;
    settings.server = server->url().toString();
    settings.caFile = server->caPath();
    settings.mediaUrl = server->mediaUrl();
    settings.dataDir = prefs.path();
    pq::setClientSettings(settings);
    pq::StorageService::close();
    QCoro::waitFor(
        pq::StorageService::init(prefs.path(), std::make_unique<pq::MemorySecretStore>()));
    useTheme(false);
    pq::SocketClientOptions options;
    options.controlUrl = settings.controlUrl();
    options.caFile = settings.caFile;
    options.timings.requestSettle = std::chrono::milliseconds(20);
    client = std::make_unique<pq::SocketClient>(options);
    api = std::make_unique<pq::ApiService>(*client);
  }
  void TearDown() override {
    api.reset();
    client.reset();
    qApp->setStyleSheet({});
    pq::ClientThemeControllerTestPeer::setLight(false);
    pq::StorageService::close();
  }

  static void useTheme(bool light) {
    pq::ClientThemeControllerTestPeer::setLight(light);
    pq::applyAppTheme(pq::buildAppTheme(light ? pq::Brightness::light : pq::Brightness::dark));
  }

  // Interactive sign-in with the image code the stand-in prints.
  bool signIn(const QString &phone = QStringLiteral("13800000000"), QString password = {}) {
    if (password.isEmpty()) password = server->demoPassword();
    QString image;
    if (!waitTask(client->getImageCode(), &image)) return false;
    const QString code = server->waitForCode(QStringLiteral("image"));
    pq::LoginResponseBody body;
    QString error;
    const bool ok = waitTask(client->login(phone, password, code), &body, &error);
    EXPECT_TRUE(ok) << qPrintable(error);
    return ok && client->loggedIn();
  }

  // A fresh account, registered with the SMS code the stand-in prints.
  bool registerAndSignIn(const QString &phone) {
    bool sent = false;
    if (!waitTask(client->connect(), &sent)) return false;
    if (!waitTask(client->sendSmsCode(phone), &sent)) return false;
    const QString sms = server->waitForCode(QStringLiteral("sms"));
    QString text, error;
    const bool ok =
        waitTask(client->registerAccount(phone, QStringLiteral("trader-pass-1"), sms, QString()),
                 &text, &error);
    EXPECT_TRUE(ok) << qPrintable(error);
    return ok && signIn(phone, QStringLiteral("trader-pass-1"));
  }

  // `pelloq-server admin ...` on the running stand-in's data.
  static int admin(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral(PELLOQ_SERVER_BINARY),
            QStringList{QStringLiteral("admin"), args.first(), QStringLiteral("--data-dir"),
                        server->dataDir()} +
                args.mid(1));
    if (!p.waitForFinished(20000)) return -1;
    return p.exitCode();
  }

  static inline StandInProcess *server = nullptr;
  QTemporaryDir prefs;
  LogCapture log;
  std::unique_ptr<pq::SocketClient> client;
  std::unique_ptr<pq::ApiService> api;
};

}  // namespace pqtest
