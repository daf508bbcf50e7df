// The session restore screen over a real session holder whose server cannot
// be reached, and the pictures of every sign-in screen.
#include "ui/app/app_fake_navigator.h"
#include "ui/auth/auth_fakes.h"
#include "ui/ui_fixture.h"

#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "ui/auth/forgot_password_page.h"
#include "ui/auth/login_page.h"
#include "ui/auth/register_page.h"
#include "ui/auth/session_restore_page.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_toast.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <string_view>

namespace {

class AuthRestoreTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // A port that was just free: the connection is refused at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    pq::SocketTimings t;
    t.connectTimeout = std::chrono::milliseconds(500);
    client = std::make_unique<pq::SocketClient>(pq::SocketClientOptions{
        QUrl(QStringLiteral("wss://127.0.0.1:%1/ws").arg(port)), QString(), t});
  }
  void TearDown() override {
    user.reset();
    client.reset();
    UiFixture::TearDown();
  }
  pq::UserNotifier &failedSession() {
    QCoro::waitFor(pq::StorageService::set(pq::StorageService::tokenKey, QStringLiteral("tok")));
    user = std::make_unique<pq::UserNotifier>(*client);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return user->state().sessionStatus() == pq::UserSessionStatus::restoreFailed; },
        5000));
    return *user;
  }

  std::unique_ptr<pq::SocketClient> client;
  std::unique_ptr<pq::UserNotifier> user;
};

TEST_F(AuthRestoreTest, RestoreScreenFollowsTheAttemptAndOffersBothWaysOut) {
  QCoro::waitFor(pq::StorageService::set(pq::StorageService::tokenKey, QStringLiteral("tok")));
  user = std::make_unique<pq::UserNotifier>(*client);
  pq::SessionRestorePage page(*user);
  page.resize(960, 640);
  page.show();
  EXPECT_FALSE(page.showsFailure());
  EXPECT_FALSE(page.findChildren<QLabel *>().isEmpty());
  const auto shownTexts = [&] {
    QStringList out;
    for (auto *l : page.findChildren<QLabel *>())
      if (l->isVisibleTo(&page)) out << l->text();
    return out;
  };
  EXPECT_TRUE(shownTexts().contains(pq::SessionRestorePage::restoringText));

  ASSERT_TRUE(QTest::qWaitFor([&] { return page.showsFailure(); }, 5000));
  EXPECT_TRUE(shownTexts().contains(pq::SessionRestorePage::failedTitle));
  EXPECT_TRUE(shownTexts().contains(pq::SessionRestorePage::failedText));
  EXPECT_EQ(page.retryButton()->text(), "重新连接");
  EXPECT_EQ(page.signInButton()->text(), "重新登录");

  QTest::mouseClick(page.retryButton(), Qt::LeftButton);
  EXPECT_EQ(user->state().sessionStatus(), pq::UserSessionStatus::restoring);
  EXPECT_FALSE(page.showsFailure());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.showsFailure(); }, 5000));
  EXPECT_EQ(pq::StorageService::get<QString>(pq::StorageService::tokenKey), "tok");

  QTest::mouseClick(page.signInButton(), Qt::LeftButton);
  EXPECT_EQ(user->state(), pq::UserState());
  EXPECT_FALSE(pq::StorageService::get<QString>(pq::StorageService::tokenKey));
  EXPECT_FALSE(page.showsFailure());
}

// Pictures of the screens for a person to look at: set PELLOQ_SHOTS_DIR.
TEST_F(AuthRestoreTest, ScreensRenderAtBothSizesInBothThemes) {
  const QString dir = qEnvironmentVariable("PELLOQ_SHOTS_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "PELLOQ_SHOTS_DIR not set";
  QDir().mkpath(dir);
  pqtest::FakeNavigator navigator;
  auto gateway = std::make_shared<pqtest::FakeAuthGateway>();
  gateway->inviteRequired = true;
  pq::UserNotifier &session = failedSession();
  const struct { int w, h; } sizes[] = {{1280, 800}, {960, 640}};
  for (const bool light : {false, true}) {
    useTheme(light);
    for (const auto &size : sizes) {
      const std::pair<const char *, std::function<std::unique_ptr<QWidget>()>> screens[] = {
          {"login", [&] { return std::make_unique<pq::LoginPage>(gateway); }},
          {"register", [&] { return std::make_unique<pq::RegisterPage>(gateway); }},
          {"forgot", [&] { return std::make_unique<pq::ForgotPasswordPage>(gateway); }},
          {"restore", [&] { return std::make_unique<pq::SessionRestorePage>(session); }},
      };
      for (const auto &[name, make] : screens) {
        auto page = make();
        page->resize(size.w, size.h);
        page->show();
        // A toast as the form shows it, to see that it covers nothing.
        if (std::string_view(name) != "restore")
          pq::showToast(page.get(), QStringLiteral("图形验证码错误，请重新获取"));
        QTest::qWait(30);
        const QString file = QStringLiteral("%1/%2-%3x%4-%5.png")
                                 .arg(dir, QLatin1String(name))
                                 .arg(size.w)
                                 .arg(size.h)
                                 .arg(light ? QStringLiteral("light") : QStringLiteral("dark"));
        EXPECT_TRUE(page->grab().save(file)) << file.toStdString();
      }
    }
  }
}

}  // namespace
