// The root of the application: its dialogs for the control channel, the
// update link rule, the push installation sync and notification taps.
#include "support/theme_test_peer.h"
#include "ui/app/app_shell_fixture.h"

#include "data/api/api_service.h"
#include "ui/app/main_window.h"
#include "ui/app/shell_dialog.h"
#include "ui/widgets/pq_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QStackedWidget>

namespace {

using namespace std::chrono_literals;
using Peer = pq::SkeldaAppTestPeer;

// Finds dialogs and toasts through the main window's children, so its helpers need makeApp() to
// have run.
class ShellTest : public pqtest::ShellFixture {
 protected:
  // A closed dialog may still be a child of the window, so only a visible one counts.
  pq::ShellDialog *openDialog() const {
    const auto dialogs = app->window()->findChildren<pq::ShellDialog *>();
    for (auto *d : dialogs)
      if (d->isVisible()) return d;
    return nullptr;
  }
  QStringList buttonTexts(pq::ShellDialog *d) const {
    QStringList out;
    for (auto *b : d->buttons()) out << b->text();
    return out;
  }
  // The newest child is the last, so this reads the latest toast; an empty string means that none
  // was shown.
  QString toastText() const {
    const auto toasts = app->window()->findChildren<pq::PqToast *>();
    return toasts.isEmpty() ? QString() : toasts.last()->text();
  }
};

TEST_F(ShellTest, SignedInElsewhereDialogSignsOutAndOpensLogin) {
  makeApp();
  user().setUser(pqtest::demoUser());
  // The tests call these callbacks directly, in place of messages from a server.
  ASSERT_TRUE(client->onTwoLogin) << "the shell installs the control channel's callbacks";
  client->onTwoLogin();
  auto *dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("账号提醒"));
  EXPECT_EQ(dialog->messageLabel()->text(),
            QStringLiteral("您的账户在另一台设备登录，当前已自动退出"));
  EXPECT_EQ(buttonTexts(dialog), QStringList{QStringLiteral("我知道了")});
  dialog->reject();  // Escape
  EXPECT_TRUE(dialog->isVisible()) << "only its button closes it";
  // The session ends with the button and not when the dialog appears, so the user is still signed
  // in here.
  EXPECT_TRUE(user().state().isAuthenticated());

  dialog->button(QStringLiteral("我知道了"))->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(user().state().sessionStatus(), pq::UserSessionStatus::unauthenticated);
  // The saved token has to go too, or the next start would try to restore the session that was
  // just ended.
  EXPECT_FALSE(pq::StorageService::get<QString>(QStringLiteral("token")).has_value());
  EXPECT_EQ(router().currentLocation(), QStringLiteral("/login"));
}

TEST_F(ShellTest, DialogsAreSkippedWithoutARootNavigator) {
  makeApp();
  // Taken away after the shell is built, so the callbacks are installed but have no navigator to
  // show a dialog over. The three calls below must then return without opening one.
  pq::Navigator::setRoot(nullptr);
  client->onTwoLogin();
  client->onVersionMismatch(QStringLiteral("1"), QStringLiteral("2"));
  client->onAppUpdate(pq::AppUpdateInfo{});
  EXPECT_EQ(openDialog(), nullptr);
  EXPECT_TRUE(
      log.contains(QStringLiteral("[app] onTwoLogin: navigatorKey.currentContext is null")));
}

TEST_F(ShellTest, VersionTooOldDialogIsDismissible) {
  makeApp();
  // The first argument is the version in use and the second the one the server asks for, as the
  // message below spells out.
  client->onVersionMismatch(QStringLiteral("3"), QStringLiteral("5"));
  auto *dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("版本过低"));
  EXPECT_EQ(dialog->messageLabel()->text(),
            QStringLiteral("当前协议版本[3]过低，服务端要求[5]，请更新到最新版本"));
  EXPECT_EQ(buttonTexts(dialog), QStringList{QStringLiteral("确定")});
  // Unlike the dialog for a sign-in elsewhere, this one gives way to Escape.
  dialog->reject();
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ShellTest, UpdateDialogFollowsForcedFlagAndMessage) {
  struct Case {
    bool forced;
    std::optional<QString> message;
    const char *title;
    const char *text;
    QStringList buttons;
  };
  // A missing message and an empty one both fall back to the version line. A forced update has its
  // own title and loses the button for later.
  const Case cases[] = {
      {false,
       QStringLiteral("修复若干问题"),
       "发现新版本",
       "修复若干问题",
       {QStringLiteral("下次再说"), QStringLiteral("立即更新")}},
      {false,
       std::nullopt,
       "发现新版本",
       "最新版本: 2.6.0",
       {QStringLiteral("下次再说"), QStringLiteral("立即更新")}},
      {true, QString(), "版本过低，需要更新", "最新版本: 2.6.0", {QStringLiteral("立即更新")}},
  };
  makeApp();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    pq::AppUpdateInfo info;
    info.appVersion = QStringLiteral("2.6.0");
    info.updateMessage = c.message;
    info.forceUpdate = c.forced;
    client->onAppUpdate(info);
    auto *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(dialog->messageLabel()->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(buttonTexts(dialog), c.buttons);
    dialog->reject();
    // An optional update has closed by now. A forced one is still open and is closed through its
    // button, so that the next round of the loop finds only its own dialog.
    EXPECT_EQ(dialog->isVisible(), c.forced) << "a forced update cannot be dismissed";
    if (c.forced) dialog->button(QStringLiteral("立即更新"))->click();
    EXPECT_FALSE(dialog->isVisible());
  }
}

TEST_F(ShellTest, UpdateNowOpensOnlyWebAddresses) {
  struct Case {
    std::optional<QString> windowsUrl;
    std::optional<QString> url;
    bool openerSucceeds;
    const char *opened;  // nullptr: nothing opened
    const char *snack;   // nullptr: no snack bar
  };
  const char *unavailable = "下载链接不可用，请联系客服";
  const Case cases[] = {
      {QStringLiteral("https://dl.example.com/pelloq.exe"), QStringLiteral("https://x.example/a"),
       true, "https://dl.example.com/pelloq.exe", nullptr},
      {std::nullopt, QStringLiteral("http://dl.example.com/a.zip"), true,
       "http://dl.example.com/a.zip", nullptr},
      {QString(), QStringLiteral("HTTPS://dl.example.com/b"), true, "https://dl.example.com/b",
       nullptr},
      {QStringLiteral("file:///C:/Windows/System32/calc.exe"), std::nullopt, true, nullptr,
       unavailable},
      {QStringLiteral("\\\\evil-host\\share\\setup.exe"), std::nullopt, true, nullptr, unavailable},
      {QStringLiteral("ms-settings:privacy"), std::nullopt, true, nullptr, unavailable},
      {QStringLiteral("javascript:alert(1)"), std::nullopt, true, nullptr, unavailable},
      {QStringLiteral("C:\\Users\\setup.exe"), std::nullopt, true, nullptr, unavailable},
      {QStringLiteral("/relative/setup.exe"), std::nullopt, true, nullptr, unavailable},
      {std::nullopt, std::nullopt, true, nullptr, unavailable},
      {QString(), QString(), true, nullptr, unavailable},
      {std::nullopt, QStringLiteral("https://dl.example.com/c"), false, "https://dl.example.com/c",
       "无法打开浏览器，下载链接已复制到剪贴板"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.windowsUrl.value_or(c.url.value_or(QStringLiteral("<none>"))).toStdString());
    std::vector<QUrl> opened;
    bool succeed = c.openerSucceeds;
    auto options = fastOptions();
    // Stands in for the browser and notes what it was asked to open. It refers to variables of
    // this round, so the shell is rebuilt with a new one for each case; that also gives a new
    // window without old toasts.
    options.openUrl = [&](const QUrl &u) {
      opened.push_back(u);
      return succeed;
    };
    app.reset();
    makeApp(options);
    // The clipboard is shared by the whole process, so it is emptied to make sure that a match
    // below comes from this case.
    QGuiApplication::clipboard()->clear();
    pq::AppUpdateInfo info;
    info.downloadUrlWindows = c.windowsUrl;
    info.downloadUrl = c.url;
    client->onAppUpdate(info);
    auto *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->button(QStringLiteral("立即更新"))->click();
    if (c.opened) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0], QUrl(QString::fromUtf8(c.opened)));
    } else {
      EXPECT_TRUE(opened.empty());
    }
    EXPECT_EQ(toastText(), c.snack ? QString::fromUtf8(c.snack) : QString());
    if (c.opened && !c.openerSucceeds) {
      // Safe to dereference: the one case whose opener fails gives a general address.
      EXPECT_EQ(QGuiApplication::clipboard()->text(), *c.url);
    }
  }
}

// Compares addresses, not values: two calls must give the same object, and the objects passed as
// overrides must be handed back instead of new ones.
TEST_F(ShellTest, RegistryCreatesEachInstanceOnceOnFirstUse) {
  makeRegistry();
  EXPECT_EQ(&registry->socketClient(), client.get());
  EXPECT_EQ(&registry->user(), &registry->user());
  EXPECT_EQ(&registry->user().client(), client.get()) << "the session is made with the client";
  EXPECT_EQ(&registry->api(), &registry->api());
  EXPECT_EQ(&registry->api().client(), client.get());
  EXPECT_EQ(&registry->socketConnection(), &registry->socketConnection());
  EXPECT_EQ(&registry->push(), &push);
  EXPECT_EQ(pq::AppRegistry::current(), registry.get());
  // Making the registry is not enough; building the shell installs the router as the root
  // navigator.
  EXPECT_EQ(registry->navigator(), nullptr) << "no root navigator before the window";
  makeApp();
  EXPECT_EQ(registry->navigator(), &registry->router());
}

TEST_F(ShellTest, RestoresTheSavedThemeAndFollowsItsChanges) {
  // Saved before the shell is built, since the shell applies the stored mode as it starts.
  pq::StorageService::set(QStringLiteral("client_theme_mode"), QStringLiteral("light"));
  makeApp();
  EXPECT_TRUE(pq::ClientThemeController::instance().isLight());
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor::fromRgba(pq::PqPalette::light.bgDark));
  pq::ClientThemeControllerTestPeer::setLight(false);
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor::fromRgba(pq::PqPalette::dark.bgDark));
  app.reset();
  // The controller outlives the shell, so a listener left behind would turn the palette light
  // here. It must stay dark, as the last change before the reset left it.
  pq::ClientThemeControllerTestPeer::setLight(true);
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor::fromRgba(pq::PqPalette::dark.bgDark))
      << "a torn-down root no longer listens";
}

TEST_F(ShellTest, RequestsDuringOneSyncRunCauseExactlyOneMoreRun) {
  makeApp();
  startPush();
  // No answer is set on the fake service, so this attempt hangs until release() and the requests
  // below arrive in the middle of a run.
  auto first = Peer::requestPushSync(*app, 7);
  EXPECT_EQ(push.attempts, 1);
  // Three requests collapse into one pending run, because a single later sync covers them all.
  for (int i = 0; i < 3; ++i) Peer::requestPushSync(*app);
  EXPECT_EQ(push.attempts, 1) << "one run at a time";
  push.release(true);
  ASSERT_TRUE(pqtest::spinUntil([&] { return push.attempts == 2; }, 2000));
  push.release(true);
  // Gives a wrongly queued third run time to show itself.
  pqtest::spinFor(100);
  EXPECT_EQ(push.attempts, 2);
  EXPECT_TRUE(first.isCompleted());
}

TEST_F(ShellTest, SyncRunStopsWhenItCannotOrNeedNotContinue) {
  struct Case {
    const char *name;
    bool signedIn;
    std::optional<std::int64_t> personId;
    std::optional<bool> answer;
    int attempts;
    bool gaveUpLogged;
  };
  // fastOptions() has seven waits of 0 ms, so a service that keeps failing is tried seven times
  // and then the run gives up with a log line. Success stops it after one. Without a sign-in or
  // with a person id that is missing or below 1, no attempt is made and nothing is logged.
  const Case cases[] = {
      {"registered at once", true, 7, true, 1, false},
      {"seven failures", true, 7, false, 7, true},
      {"not signed in", false, 7, false, 0, false},
      {"no person id", true, std::nullopt, false, 0, false},
      {"person id below 1", true, 0, false, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto options = fastOptions();
    options.signedIn = [&] { return c.signedIn; };
    // The shell uses the registry, so it must go first. A new registry keeps a person id from
    // reaching the next case.
    app.reset();
    registry.reset();
    makeRegistry();
    makeApp(options);
    startPush();
    // Starting push already asks for a sync, so the count and the log are cleared to measure only
    // the run below.
    push.attempts = 0;
    push.answer = c.answer;
    log.clear();
    auto run = Peer::requestPushSync(*app, c.personId);
    ASSERT_TRUE(pqtest::spinUntil([&] { return run.isCompleted(); }, 2000));
    EXPECT_EQ(push.attempts, c.attempts);
    EXPECT_EQ(log.contains(QStringLiteral("[EMAS] 安装实例多次登记未成功，将在下次前台恢复时继续")),
              c.gaveUpLogged);
  }
}

TEST_F(ShellTest, SyncWaitsItsScheduleAndStopsOnceTheRootIsGone) {
  auto options = fastOptions();
  // The entries are the waits before each attempt: none before the first, 300 ms before the
  // second. 100 ms is then too short for the second attempt.
  options.pushSyncSchedule = {0ms, 300ms, 300ms};
  makeApp(options);
  startPush();
  push.answer = false;
  Peer::requestPushSync(*app, 7);
  EXPECT_EQ(push.attempts, 1) << "no wait before the first attempt";
  pqtest::spinFor(100);
  EXPECT_EQ(push.attempts, 1) << "the second waits its turn";
  // The run is in its 300 ms wait when the shell goes away. The 500 ms that follow pass the end of
  // that wait, so an attempt by a run left alive would be counted.
  app.reset();
  pqtest::spinFor(500);
  EXPECT_EQ(push.attempts, 1) << "no attempt after the root is gone";
}

TEST_F(ShellTest, SessionChangesRequestSyncOrSignOutNotice) {
  // Each sync succeeds at its first attempt, so the number of attempts equals the number of runs.
  push.answer = true;
  makeApp();
  startPush();
  user().setUser(pqtest::demoUser(7));
  pqtest::spinUntil([&] { return push.attempts == 1; }, 1000);
  EXPECT_EQ(push.attempts, 1) << "became authenticated";
  // Setting the user again is not a new sign-in; the person id decides, so 7 followed by 7 does
  // nothing and 8 starts a run.
  user().setUser(pqtest::demoUser(7));
  pqtest::spinFor(50);
  EXPECT_EQ(push.attempts, 1) << "same person: nothing new";
  user().setUser(pqtest::demoUser(8));
  pqtest::spinUntil([&] { return push.attempts == 2; }, 1000);
  EXPECT_EQ(push.attempts, 2) << "another person";
  user().logout();
  EXPECT_EQ(push.signOutNotices, 1);
}

TEST_F(ShellTest, ReturningToTheForegroundRequestsSync) {
  push.answer = true;
  makeApp();
  startPush();
  // Nobody is signed in to the session here, so this call supplies the person id that the later
  // sync needs.
  Peer::requestPushSync(*app, 7);
  pqtest::spinFor(20);
  push.attempts = 0;
  Peer::applicationStateChanged(*app, Qt::ApplicationActive);
  pqtest::spinFor(20);
  EXPECT_EQ(push.attempts, 0) << "the first activation is the start, not a return";
  // Only a change to active after an inactive state counts as a return, so the test has to leave
  // before it comes back.
  Peer::applicationStateChanged(*app, Qt::ApplicationInactive);
  Peer::applicationStateChanged(*app, Qt::ApplicationActive);
  pqtest::spinUntil([&] { return push.attempts == 1; }, 1000);
  EXPECT_EQ(push.attempts, 1);
}

TEST_F(ShellTest, DesktopPushStaysOffAndMakesNoSyncAtStart) {
  // A null push override makes the registry use the real service instead of the fake.
  registry = std::make_unique<pq::AppRegistry>(
      [](pq::AppRegistry &) { return labelRoutes({QStringLiteral("/login")}); },
      pq::AppRegistryOverrides{client.get(), nullptr, {}});
  auto options = fastOptions();
  options.signedIn = {};  // the real client: not signed in
  makeApp(options);
  pq::EmasPushService &service = pq::EmasPushService::instance();
  // Starts as true, so the false checked below must have come from the service.
  bool on = true;
  // The coroutine takes its objects as parameters, not captures: the lambda is a temporary that is
  // gone once the call returns, while the coroutine may still be suspended. Both references are to
  // objects that outlast the wait below.
  [](pq::EmasPushService &s, bool &out) -> QCoro::Task<void> {
    auto init = s.initialize({}, {}, {});
    out = co_await std::move(init);
  }(service, on);
  pqtest::spinUntil([&] { return !on; }, 1000);
  EXPECT_FALSE(on);
  EXPECT_TRUE(log.contains(QStringLiteral("未提供推送配置，推送保持关闭")));

  // Signed in and started as the application starts: push says once that it
  // is off, and no installation sync ever runs (no attempts, no retries).
  auto signedIn = fastOptions();
  signedIn.signedIn = [] { return true; };
  app.reset();
  // Drops the message from the direct call above, so the count at the end covers only the
  // application's own start.
  log.clear();
  makeApp(signedIn);
  app->show();
  ASSERT_TRUE(pqtest::spinUntil([&] { return app->window()->firstFramePainted(); }, 2000));
  ASSERT_TRUE(
      pqtest::spinUntil([&] { return log.contains(QStringLiteral("推送保持关闭")); }, 2000));
  EXPECT_FALSE(app->pushEnabled());
  auto run = Peer::requestPushSync(*app, 7);
  // With push off, the request completes on the spot instead of waiting or retrying.
  EXPECT_TRUE(run.isCompleted());
  user().setUser(pqtest::demoUser(7));
  Peer::applicationStateChanged(*app, Qt::ApplicationInactive);
  Peer::applicationStateChanged(*app, Qt::ApplicationActive);
  // Time for a late sync or retry, set off by the sign-in or the return to the foreground, to
  // leave a line in the log.
  pqtest::spinFor(1200);
  EXPECT_FALSE(log.contains(QStringLiteral("[EMAS] 安装实例")))
      << log.lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(log.lines().filter(QStringLiteral("推送保持关闭")).size(), 1);
}

TEST_F(ShellTest, StartsPushAfterTheFirstFrame) {
  push.answer = true;
  makeApp();
  // Building the shell does not start push; that waits until the window has been shown and
  // painted.
  EXPECT_EQ(push.initializeCalls, 0);
  app->show();
  ASSERT_TRUE(pqtest::spinUntil([&] { return push.initializeCalls == 1; }, 3000));
  // Initialised and "configured": one sync follows, stopped for want of a
  // person id (nobody is signed in).
  pqtest::spinFor(50);
  EXPECT_EQ(push.attempts, 0);
  EXPECT_EQ(app->window()->windowTitle(), QStringLiteral("Pelloq"));
  EXPECT_EQ(app->window()->size(), QSize(1280, 800));
  EXPECT_EQ(app->window()->minimumSize(), QSize(960, 640));
}

TEST_F(ShellTest, MessageTapOpensMessagesOnceSignedInWithinItsTries) {
  makeApp();
  app->show();
  Peer::tapMessageReply(*app);
  // With 5 ms between tries this uses up about six of the 30, so some remain for the sign-in that
  // follows.
  pqtest::spinFor(30);  // a few tries while signed out
  EXPECT_EQ(router().currentLocation(), QStringLiteral("/login"));
  user().setUser(pqtest::demoUser());
  ASSERT_TRUE(pqtest::spinUntil(
      [&] { return router().currentLocation() == QStringLiteral("/message"); }, 5000));

  // Tries run out after 30 x 5 ms; signing in later opens nothing.
  user().logout();
  Peer::tapMessageReply(*app);
  // 30 tries at 5 ms take about 150 ms, so after 400 ms the tap has expired. Signing in then gives
  // only the usual redirect from /login to "/".
  pqtest::spinFor(400);
  user().setUser(pqtest::demoUser());
  pqtest::spinFor(50);
  EXPECT_EQ(router().currentLocation(), QStringLiteral("/"));
}

TEST_F(ShellTest, BroadcastTapWaitsForTheRootNavigator) {
  int opened = 0;
  auto options = fastOptions();
  options.openMarketBroadcast = [&](pq::Navigator &) { ++opened; };
  makeApp(options);
  // Removed after the shell has installed it, so the tap finds no navigator and has to keep
  // trying.
  pq::Navigator::setRoot(nullptr);
  Peer::tapMarketBroadcast(*app);
  pqtest::spinFor(30);
  EXPECT_EQ(opened, 0);
  // Put back while tries remain; the next one finds it and opens the broadcasts.
  pq::Navigator::setRoot(&router());
  ASSERT_TRUE(pqtest::spinUntil([&] { return opened == 1; }, 5000));
  // Several retry intervals long, so a retry that went on after its success would raise the count.
  pqtest::spinFor(50);
  EXPECT_EQ(opened, 1) << "opens once";
}

}  // namespace
