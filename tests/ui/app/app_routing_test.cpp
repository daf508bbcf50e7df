// The route table, its session redirect and query values, and the router
// that applies them to a stack of screens.
#include "ui/app/app_shell_fixture.h"

#include "ui/app/app_routes.h"
#include "ui/app/main_window.h"
#include "ui/app/route_error_page.h"
#include "ui/app/route_location.h"
#include "ui/app/session_redirect.h"
#include "ui/home/index_page.h"
#include "ui/widgets/pq_overlay_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <functional>

using pq::UserSessionStatus;

namespace {

// Checks the redirect rule by itself, without a router: a status and a path go in, and either a
// new location or nothing comes out.
TEST(SessionRedirect, FollowsTheTableForEveryStatus) {
  struct Case {
    UserSessionStatus status;
    const char *path;
    const char *expected;  // nullptr: stay
  };
  // While the session is being restored, only the documents and /startup stay put. Signed out, the
  // account pages and documents stay and the rest leads to /login, even an unknown path. Signed
  // in, only /startup and /login move on to "/", so an unknown path is passed through and the
  // router can show its error screen.
  const Case cases[] = {
      {UserSessionStatus::restoring, "/agreement", nullptr},
      {UserSessionStatus::restoring, "/privacy", nullptr},
      {UserSessionStatus::restoring, "/startup", nullptr},
      {UserSessionStatus::restoring, "/login", "/startup"},
      {UserSessionStatus::restoring, "/", "/startup"},
      {UserSessionStatus::restoring, "/kline", "/startup"},
      {UserSessionStatus::restoreFailed, "/privacy", nullptr},
      {UserSessionStatus::restoreFailed, "/startup", nullptr},
      {UserSessionStatus::restoreFailed, "/register", "/startup"},
      {UserSessionStatus::unauthenticated, "/startup", "/login"},
      {UserSessionStatus::unauthenticated, "/login", nullptr},
      {UserSessionStatus::unauthenticated, "/register", nullptr},
      {UserSessionStatus::unauthenticated, "/forgot-password", nullptr},
      {UserSessionStatus::unauthenticated, "/agreement", nullptr},
      {UserSessionStatus::unauthenticated, "/privacy", nullptr},
      {UserSessionStatus::unauthenticated, "/", "/login"},
      {UserSessionStatus::unauthenticated, "/message", "/login"},
      {UserSessionStatus::unauthenticated, "/no-such-page", "/login"},
      {UserSessionStatus::authenticated, "/startup", "/"},
      {UserSessionStatus::authenticated, "/login", "/"},
      {UserSessionStatus::authenticated, "/register", nullptr},
      {UserSessionStatus::authenticated, "/forgot-password", nullptr},
      {UserSessionStatus::authenticated, "/", nullptr},
      {UserSessionStatus::authenticated, "/kline", nullptr},
      {UserSessionStatus::authenticated, "/no-such-page", nullptr},
  };
  for (const auto &c : cases) {
    const auto got = pq::resolveUserSessionRedirect(c.status, QString::fromUtf8(c.path));
    SCOPED_TRACE(testing::Message() << int(c.status) << " " << c.path);
    if (c.expected) {
      EXPECT_EQ(got, QString::fromUtf8(c.expected));
    } else {
      // The streamed text is evaluated only when the expectation fails, which means that got holds
      // a value and may be dereferenced.
      EXPECT_FALSE(got.has_value()) << got->toStdString();
    }
  }
}

TEST(RouteLocation, ReadsPathAndQueryValues) {
  struct Case {
    const char *location;
    const char *path;
    pq::KLineRouteArgs kline;
    pq::AiRouteArgs ai;
  };
  const QString mt = QStringLiteral("贵州茅台");
  // The two argument types treat a missing code differently: for /kline it becomes an empty
  // string, for /ai it stays nullopt, while "code=" is present but empty. The rows also cover a
  // name written raw or percent-encoded, "+" read as a space, a trailing slash dropped from the
  // path, and an empty location read as "/".
  const Case cases[] = {
      {"/kline?code=sh600519&name=%E8%B4%B5%E5%B7%9E%E8%8C%85%E5%8F%B0",
       "/kline",
       {QStringLiteral("sh600519"), mt},
       {QStringLiteral("sh600519"), mt}},
      {"/kline?code=sh600519&name=贵州茅台", "/kline", {QStringLiteral("sh600519"), mt}, {}},
      {"/kline", "/kline", {QString(), std::nullopt}, {std::nullopt, std::nullopt}},
      {"/kline?name=A+B", "/kline", {QString(), QStringLiteral("A B")}, {}},
      {"/kline/?code=qh:rb2501", "/kline", {QStringLiteral("qh:rb2501"), std::nullopt}, {}},
      {"/ai?code=", "/ai", {QString(), std::nullopt}, {QString(), std::nullopt}},
      {"", "/", {}, {}},
      {"/?x=1#frag", "/", {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.location);
    const auto parsed = pq::parseRouteLocation(QString::fromUtf8(c.location));
    EXPECT_EQ(parsed.path, QString::fromUtf8(c.path));
    EXPECT_EQ(pq::klineRouteArgs(parsed), c.kline);
    if (parsed.path == QLatin1String("/ai")) {
      EXPECT_EQ(pq::aiRouteArgs(parsed), c.ai);
    }
  }
  // The kline case written without "code" still opens with an empty code.
  EXPECT_EQ(pq::klineRouteArgs(pq::parseRouteLocation(QStringLiteral("/kline?name=x"))).code,
            QString());
}

// The query reader takes "+" as a space, so the writer must escape a real plus as %2B and write a
// space as %20. Otherwise "A&B+C=D" would come back cut at the ampersand.
TEST(RouteLocation, KLineLocationsEncodeTheNameAsAUriComponent) {
  struct Case {
    const char *code;
    const char *name;
    const char *location;
  };
  const Case cases[] = {
      {"sh600519", "贵州茅台", "/kline?code=sh600519&name=%E8%B4%B5%E5%B7%9E%E8%8C%85%E5%8F%B0"},
      {"sz000001", "平安 银行",
       "/kline?code=sz000001&name=%E5%B9%B3%E5%AE%89%20%E9%93%B6%E8%A1%8C"},
      // What would end the value or read as a space is escaped; a URI
      // component keeps !'()* as they are.
      {"sh600000", "A&B+C=D", "/kline?code=sh600000&name=A%26B%2BC%3DD"},
      {"sh600000", "(*'!)", "/kline?code=sh600000&name=(*'!)"},
      // Codes come from outside too: encoded like the name.
      {"qh:SHFE:rb2705", "螺纹钢2705",
       "/kline?code=qh%3ASHFE%3Arb2705&name=%E8%9E%BA%E7%BA%B9%E9%92%A22705"},
  };
  for (const auto &c : cases) {
    const QString location =
        pq::klineLocation(QString::fromUtf8(c.code), QString::fromUtf8(c.name));
    EXPECT_EQ(location, QString::fromUtf8(c.location)) << c.name;
    // The router reads back what was written.
    const auto args = pq::klineRouteArgs(pq::parseRouteLocation(location));
    // The round trip matters more than the exact spelling: a location the reader could not undo
    // would open the chart for another code or name.
    EXPECT_EQ(args.code, QString::fromUtf8(c.code));
    EXPECT_EQ(args.name, QString::fromUtf8(c.name));
  }
}

// Puts the router of the shell fixture on a real stack widget, so tests can check both the
// locations it keeps and the screen it shows.
class RouterTest : public pqtest::ShellFixture {
 protected:
  // Not part of the set-up, because the registry must exist first and some tests sign in before
  // the router picks its first screen.
  void attach() { router().attach(&view); }
  // A label route shows its full location, query included. The error screen reads as
  // "title|message", and any other widget gives an empty string.
  QString shownText() const {
    if (auto *label = qobject_cast<QLabel *>(view.currentWidget())) return label->text();
    if (auto *error = qobject_cast<pq::RouteErrorPage *>(view.currentWidget()))
      return error->titleLabel()->text() + QLatin1Char('|') + error->messageLabel()->text();
    return {};
  }
  // TearDown drops the registry while this widget still exists; the widget goes later, with the
  // fixture.
  QStackedWidget view;
};

TEST_F(RouterTest, UnknownAndUnbuiltPathsShowTheErrorScreen) {
  makeRegistry();
  // Without a signed-in user, these unknown paths would be redirected to /login and the error
  // screen would not appear.
  user().setUser(pqtest::demoUser());
  attach();
  struct Case {
    const char *location;
    const char *shown;
  };
  // The default label table has only /startup, /login and /register, so /kline is unknown here
  // too, and the message quotes its query as well as its path. The last row shows that a known
  // path still works after errors.
  const Case cases[] = {
      {"/no-such-page", "页面不存在|路由错误: no routes for location: /no-such-page"},
      // Screens not in the table lead to the same screen.
      {"/ranking", "页面不存在|路由错误: no routes for location: /ranking"},
      {"/kline?code=sh600519", "页面不存在|路由错误: no routes for location: /kline?code=sh600519"},
      {"/register", "/register"},
  };
  for (const auto &c : cases) {
    router().go(QString::fromUtf8(c.location));
    EXPECT_EQ(shownText(), QString::fromUtf8(c.shown)) << c.location;
    EXPECT_EQ(view.count(), 1) << "replaced screens are removed";
  }
}

TEST_F(RouterTest, TheApplicationsTableShowsTheHomeScreenAtTheRoot) {
  // Built by hand, since makeRegistry() would put labels in place of the application's real
  // screens. The test's client and push service are still passed in.
  registry = std::make_unique<pq::AppRegistry>(pq::buildAppRouteTable,
                                               pq::AppRegistryOverrides{client.get(), &push, {}});
  user().setUser(pqtest::demoUser());
  attach();
  router().go(QStringLiteral("/"));
  auto *home = qobject_cast<pq::IndexPage *>(view.currentWidget());
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->windowTitle(), QStringLiteral("首页"));
  router().go(QStringLiteral("/no-such-page"));
  EXPECT_NE(qobject_cast<pq::RouteErrorPage *>(view.currentWidget()), nullptr);
}

TEST_F(RouterTest, TheErrorScreenLeadsBackToThePreviousOrTheStartScreen) {
  makeRegistry();
  attach();  // signed out: the start screen is the sign-in screen
  // Shown so that the clicks and keys sent below reach a visible button.
  view.show();
  ASSERT_EQ(router().currentLocation(), QStringLiteral("/login"));
  struct Case {
    const char *name;
    std::function<void(pq::RouteErrorPage &)> back;
  };
  // Three ways to go back that must have the same effect; the keys are sent to the back button.
  const Case cases[] = {
      {"button", [](pq::RouteErrorPage &p) { QTest::mouseClick(p.backButton(), Qt::LeftButton); }},
      {"Escape", [](pq::RouteErrorPage &p) { QTest::keyClick(p.backButton(), Qt::Key_Escape); }},
      {"Alt+Left",
       [](pq::RouteErrorPage &p) {
         QTest::keyClick(p.backButton(), Qt::Key_Left, Qt::AltModifier);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Signed out, both /register and /agreement are allowed, so no redirect interferes. Only
    // /agreement lacks a screen, which puts the error page on top of a real one.
    router().go(QStringLiteral("/register"));
    router().push(QStringLiteral("/agreement"));  // no screen yet
    auto *error = qobject_cast<pq::RouteErrorPage *>(view.currentWidget());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->windowTitle(), QStringLiteral("页面不存在"));
    c.back(*error);
    // Going back takes away just the failed location and uncovers the screen below it.
    EXPECT_EQ(router().stackLocations(), QStringList{QStringLiteral("/register")});

    // With nothing under it, back leads to the start screen.
    router().go(QStringLiteral("/agreement"));
    // Looked up again because go() has replaced the page that error pointed to.
    error = qobject_cast<pq::RouteErrorPage *>(view.currentWidget());
    ASSERT_NE(error, nullptr);
    c.back(*error);
    EXPECT_EQ(router().stackLocations(), QStringList{QStringLiteral("/login")});
  }
}

TEST(MainWindowTitle, NamesTheScreenShownAndFollowsItsRetitling) {
  pq::MainWindow window;
  auto *plain = new QLabel;
  auto *titled = new QLabel;
  titled->setWindowTitle(QStringLiteral("登录"));
  // The first widget added to a QStackedWidget becomes the current one. It has no title, so the
  // window shows the bare application name.
  window.screens()->addWidget(plain);
  window.screens()->addWidget(titled);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Pelloq"));
  window.screens()->setCurrentWidget(titled);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("登录 — Pelloq"));
  // A screen can rename itself while it is shown, as a chart does when its code changes, so the
  // window has to follow the title and not just the switch of screens.
  titled->setWindowTitle(QStringLiteral("贵州茅台 sh600519 · 日K"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("贵州茅台 sh600519 · 日K — Pelloq"));
  window.screens()->setCurrentWidget(plain);
  titled->setWindowTitle(QStringLiteral("注册账号"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Pelloq")) << "a hidden screen no longer names it";
}

TEST(MainWindowTitle, AnOpenOverlayPageNamesTheWindowUntilItCloses) {
  pq::MainWindow window;
  auto *home = new QLabel;
  home->setWindowTitle(QStringLiteral("首页"));
  window.screens()->addWidget(home);
  window.show();
  ASSERT_EQ(window.windowTitle(), QStringLiteral("首页 — Pelloq"));

  // Overlay pages lie over the stack without changing its current widget, so the window title has
  // to take them into account separately.
  auto *broadcasts = new pq::PqOverlayPage(&window);
  broadcasts->setWindowTitle(QStringLiteral("大盘播报"));
  broadcasts->open();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("大盘播报 — Pelloq"));
  auto *picture = new pq::PqOverlayPage(&window);
  picture->setWindowTitle(QStringLiteral("查看图片"));
  picture->open();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("查看图片 — Pelloq"));
  // The new title is not shown while the screen is covered, but it must not be lost: the last
  // check expects it once both pages are closed.
  home->setWindowTitle(QStringLiteral("首页 2"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("查看图片 — Pelloq")) << "covered screens do not";
  picture->close();
  // Closing the top page hands the title to the page below it, not straight to the screen.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("大盘播报 — Pelloq"));
  broadcasts->close();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("首页 2 — Pelloq"));
}

TEST(MainWindowQuit, CtrlQClosesTheWindowFromAnyScreen) {
  pq::MainWindow window;
  auto *field = new QLineEdit;  // focus inside a screen's text field
  window.screens()->addWidget(field);
  window.show();
  // Shortcuts work only in the active window, so the test activates it and waits before it sends
  // the key.
  QApplication::setActiveWindow(&window);
  field->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Sent to the text field, not the window, to prove that a field with the focus does not keep the
  // shortcut to itself.
  QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window.isVisible());
}

// Walks one router through signed out, signed in and signed out again, and checks after each step
// how the redirect rule changes the stack.
TEST_F(RouterTest, RedirectsOnEveryNavigationAndSessionChange) {
  makeRegistry();
  attach();
  EXPECT_EQ(router().currentLocation(), QStringLiteral("/login")) << "starts at / -> /login";
  router().push(QStringLiteral("/register"));
  router().push(QStringLiteral("/agreement"));
  EXPECT_EQ(router().stackLocations(), (QStringList{"/login", "/register", "/agreement"}));
  // /kline is closed to a signed-out user. The redirect drops the two locations pushed before as
  // well, so going back cannot reach them.
  router().push(QStringLiteral("/kline?code=x"));
  EXPECT_EQ(router().stackLocations(), QStringList{"/login"}) << "a redirect replaces the stack";

  router().push(QStringLiteral("/register"));
  user().setUser(pqtest::demoUser());
  EXPECT_EQ(router().stackLocations(), (QStringList{"/login", "/register"}))
      << "signed in on /register: stays";
  // /login was allowed when it was put on the stack, but the user has signed in since. The rule is
  // therefore applied again to a location that a pop uncovers, which turns it into "/".
  router().pop();
  EXPECT_EQ(router().stackLocations(), QStringList{"/"}) << "the revealed /login redirects";

  // No navigation is asked for here; the change of session alone makes the router check its
  // current location.
  user().logout();
  EXPECT_EQ(router().currentLocation(), QStringLiteral("/login"));
  EXPECT_EQ(shownText(), QStringLiteral("/login"));
  // With one location left, pop does nothing, so the stack does not become empty.
  router().pop();
  EXPECT_EQ(router().currentLocation(), QStringLiteral("/login")) << "nothing below the bottom";
}

TEST_F(RouterTest, RestoringSessionHoldsTheStartRouteUntilSignedIn) {
  // Stored before the registry is made, because a saved token is what makes the session begin as
  // restoring.
  pq::StorageService::set(QStringLiteral("token"), QStringLiteral("saved-token"));
  makeRegistry(QStringLiteral("/kline?code=sh600519"));
  ASSERT_EQ(user().state().sessionStatus(), UserSessionStatus::restoring);
  attach();
  EXPECT_EQ(router().currentLocation(), QStringLiteral("/startup"));
  router().go(QStringLiteral("/privacy"));
  EXPECT_EQ(router().currentLocation(), QStringLiteral("/privacy")) << "documents stay reachable";
  // The documents are open during restoring, but "/" is not, so this leads back to /startup.
  router().go(QStringLiteral("/"));
  EXPECT_EQ(shownText(), QStringLiteral("/startup"));

  user().setUser(pqtest::demoUser());
  // The location given at the start is still the goal, although /privacy and "/" were asked for in
  // between. The label table has no /kline screen, so only the location is checked.
  EXPECT_EQ(router().currentLocation(), QStringLiteral("/kline?code=sh600519"));
}

}  // namespace
