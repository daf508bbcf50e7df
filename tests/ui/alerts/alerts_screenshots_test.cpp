// Pictures of the alert and notification dialogs in both themes for a person
// to look at: written only when PELLOQ_SHOT_DIR names a folder.
#include "ui/alerts/alert_management_dialog.h"
#include "ui/notifications/notification_settings_dialog.h"
#include "ui/ui_fixture.h"

#include "ui/alerts/alert_fixtures.h"

#include "support/stand_in_harness.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace {

using pqtest::makeAlert;

// Runs only on request: without the folder variable the set-up skips, and the test body is not
// run.
class AlertScreenshots : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    dir = qEnvironmentVariable("PELLOQ_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set PELLOQ_SHOT_DIR to write the pictures";
    QDir().mkpath(dir);
    UiFixture::SetUp();
  }
  void shoot(QWidget *w, const QString &name) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The condition is never true, so this runs the event loop for the full 50 ms and lets pending
    // layout and paint events through before the grab.
    pqtest::spinUntil([] { return false; }, 50);
    ASSERT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
  QString dir;
};

TEST_F(AlertScreenshots, AlertDialogAndNotificationSettings) {
  // Together these give a mix of rows: 1 and 3 have passed their limits (1712.3 over 1700, 181.05
  // over 180), 2 has not (10.82 over 10.5), 4 has but is disabled, and 5 has neither a name nor a
  // price in the maps.
  const std::vector<pq::PriceAlert> alerts{
      makeAlert("1", "sh600519", "up", 1700), makeAlert("2", "sz000001", "down", 10.5),
      makeAlert("3", "sz300750", "up", 180), makeAlert("4", "sh601318", "down", 38, false),
      makeAlert("5", "sz002594", "up", 320)};
  const pq::AlertNameMap names{{QStringLiteral("sh600519"), QStringLiteral("贵州茅台")},
                               {QStringLiteral("sz000001"), QStringLiteral("平安银行")},
                               {QStringLiteral("sz300750"), QStringLiteral("宁德时代")},
                               {QStringLiteral("sh601318"), QStringLiteral("中国平安")}};
  const pq::AlertPriceMap prices{{QStringLiteral("sh600519"), 1712.3},
                                 {QStringLiteral("sz000001"), 10.82},
                                 {QStringLiteral("sz300750"), 181.05},
                                 {QStringLiteral("sh601318"), 37.4}};
  for (const bool light : {false, true}) {
    // Set before the dialogs are constructed, so that they are built under the theme that goes
    // into the file name.
    useTheme(light);
    const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");

    pq::AlertDialog list(nullptr, alerts, true, names, prices);
    // Selects row 2 so that the picture also shows a selected row and the controls that come with
    // a selection.
    for (auto *row : list.findChildren<QWidget *>(QStringLiteral("alertRow")))
      if (row->property("alertId") == QStringLiteral("2"))
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
    shoot(&list, QStringLiteral("alerts-dialog-") + theme);

    std::vector<pq::PriceAlert> many;
    // Code and direction alternate at different steps, 2 and 3, so the rows vary: row 0 is
    // sh600519 down at 10, row 1 sz000001 up at 47.5, row 13 sz000001 up at 497.5.
    for (int i = 0; i < 14; ++i) {
      const QByteArray id = QByteArray::number(i);
      many.push_back(
          makeAlert(id, i % 2 ? "sz000001" : "sh600519", i % 3 ? "up" : "down", 10 + i * 37.5));
    }
    pq::AlertDialog scrolled(nullptr, many, false, names, prices);
    shoot(&scrolled, QStringLiteral("alerts-dialog-many-") + theme);

    pq::AlertDialog empty(nullptr, {}, false, {}, {});
    shoot(&empty, QStringLiteral("alerts-dialog-empty-") + theme);

    // The callback finishes at once, so the dialog can be used without doing any real work behind
    // it.
    pq::NotificationSettingsDialog settings(nullptr, []() -> QCoro::Task<void> { co_return; });
    settings.resize(612, 760);
    settings.findChild<QPushButton *>(QStringLiteral("testSoundButton"))->click();
    pqtest::spinUntil([] { return false; }, 100);
    shoot(&settings, QStringLiteral("notification-settings-") + theme);

    auto *broadcast =
        settings.findChild<QAbstractButton *>(QStringLiteral("marketBroadcastEnabled"));
    // Clicked only after the first picture, so the same dialog is shot in both states.
    broadcast->click();
    shoot(&settings, QStringLiteral("notification-settings-broadcast-off-") + theme);
  }
}

}  // namespace
