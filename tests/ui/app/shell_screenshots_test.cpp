// Pictures of the shell for a person to look at: written only when
// PELLOQ_SHOT_DIR names a folder.
#include "ui/app/app_shell_fixture.h"

#include "ui/app/app_routes.h"
#include "ui/app/main_window.h"
#include "ui/app/shell_dialog.h"

#include <QDir>
#include <QPainter>

namespace {

class ShellScreenshots : public pqtest::ShellFixture {
 protected:
  // GTEST_SKIP returns from this method, so without the variable neither the base set-up nor the
  // test body runs; googletest still calls TearDown.
  void SetUp() override {
    dir = qEnvironmentVariable("PELLOQ_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set PELLOQ_SHOT_DIR to write the pictures";
    QDir().mkpath(dir);
    ShellFixture::SetUp();
  }
  void start(bool light) {
    registry = std::make_unique<pq::AppRegistry>(pq::buildAppRouteTable,
                                                 pq::AppRegistryOverrides{client.get(), &push, {}});
    // The theme is stored before makeApp, so the app finds it in place when it is built.
    pq::StorageService::set(QStringLiteral("client_theme_mode"),
                            light ? QStringLiteral("light") : QStringLiteral("dark"));
    makeApp();
    app->show();
    pqtest::spinFor(100);
  }
  // The window with any open dialog drawn over its middle.
  void shoot(const QString &name) {
    pqtest::spinFor(50);
    QImage image = app->window()->grab().toImage();
    for (auto *d : app->window()->findChildren<pq::ShellDialog *>()) {
      // A dialog closed by an earlier step may still be a child of the window, so hidden ones are
      // passed over.
      if (!d->isVisible()) continue;
      QPainter p(&image);
      const QPixmap shot = d->grab();
      // Black at 110 of 255 dims the window by about 43 percent. It is painted once for each
      // visible dialog, so a second one would darken the first.
      p.fillRect(image.rect(), QColor(0, 0, 0, 110));
      // Centres the dialog: one 400 wide on an image 1280 wide starts at x = 440.
      p.drawPixmap((image.width() - shot.width()) / 2, (image.height() - shot.height()) / 2, shot);
    }
    // A failed save ends only this method; the test goes on to the next picture.
    ASSERT_TRUE(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
  QString dir;
};

TEST_F(ShellScreenshots, StartupHomeScreenAndDialogs) {
  for (const bool light : {false, true}) {
    const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
    // The app goes before the registry it was built on, and both are rebuilt by start for the
    // second theme.
    app.reset();
    registry.reset();
    pq::StorageService::set(QStringLiteral("token"), QStringLiteral("saved"));
    start(light);
    shoot(QStringLiteral("shell-startup-") + theme);
    registry->user().setUser(pqtest::demoUser());
    shoot(QStringLiteral("shell-home-") + theme);
    client->onTwoLogin();
    shoot(QStringLiteral("shell-dialog-two-login-") + theme);
    // Closes what is open, or it would be drawn into the next picture as well.
    for (auto *d : app->window()->findChildren<pq::ShellDialog *>()) d->done(0);
    client->onVersionMismatch(QStringLiteral("2"), QStringLiteral("3"));
    shoot(QStringLiteral("shell-dialog-version-") + theme);
    for (auto *d : app->window()->findChildren<pq::ShellDialog *>()) d->done(0);
    pq::AppUpdateInfo info;
    info.appVersion = QStringLiteral("2.6.0");
    // Forced in the dark pass and optional in the light one, so the two passes together picture
    // both kinds.
    info.forceUpdate = !light;
    client->onAppUpdate(info);
    shoot(QStringLiteral("shell-dialog-update-") + theme);
    for (auto *d : app->window()->findChildren<pq::ShellDialog *>()) d->done(0);
    pq::SkeldaAppTestPeer::showSnackBar(*app, QStringLiteral("下载链接不可用，请联系客服"));
    shoot(QStringLiteral("shell-snackbar-") + theme);
  }
}

}  // namespace
