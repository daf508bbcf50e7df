// The notification settings dialog: switches that depend on each other, a
// working copy stored only by "保存", and the two test buttons.
#include "ui/notifications/notification_settings_dialog.h"
#include "ui/ui_fixture.h"

#include "core/storage/storage_service.h"
#include "core/util/completer.h"
#include "data/notifications/desktop_notification_preference_service.h"
#include "support/stand_in_harness.h"
#include "ui/widgets/pq_switch.h"

#include <QAudioDevice>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QTest>

namespace {

using pq::DesktopNotificationPreferences;
using pq::NotificationSettingsDialog;
using Prefs = DesktopNotificationPreferences;
using Result = std::optional<DesktopNotificationPreferences>;

// Opens the real settings dialog over a host window, works its switches and buttons by object
// name, and then waits for the result the dialog hands back. open() starts the dialog's coroutine
// and keeps the task in the fixture; finish() waits for that task and takes its value, so it must
// be called once per open() and only after the dialog has been closed. A result without a value
// means cancelled. What was saved is checked apart from this, through the preference service or
// the raw stored text.
class NotificationSettingsTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    useTheme(true);
    host.resize(1000, 800);
    host.show();
  }

  // Replaces any earlier task, so finish() has to come before the next open(). Returns null when
  // no dialog is visible, which is why callers assert on the pointer.
  NotificationSettingsDialog *open(NotificationSettingsDialog::TestAction action = {}) {
    task.emplace(NotificationSettingsDialog::show(&host, std::move(action)));
    // A dialog closed before may still wait for its deferred deletion.
    NotificationSettingsDialog *shown = nullptr;
    for (auto *d : host.findChildren<NotificationSettingsDialog *>())
      if (d->isVisible()) shown = d;
    return shown;
  }
  static pq::PqSwitch *toggle(QWidget *d, const char *key) {
    return d->findChild<pq::PqSwitch *>(QLatin1String(key));
  }
  static QPushButton *button(QWidget *d, const char *name) {
    return d->findChild<QPushButton *>(QLatin1String(name));
  }
  // Moves the value out and leaves the fixture's task spent. The wait is an EXPECT because a fatal
  // assertion cannot be used in a function that returns a value.
  Result finish() {
    EXPECT_TRUE(pqtest::spinUntil([&] { return task->isReady(); }, 5000));
    return QCoro::waitFor(std::move(*task));
  }
  // The text as stored, without parsing, so two reads can be compared exactly; empty when nothing
  // is stored.
  static QString storedText() {
    return pq::StorageService::get<QString>(pq::DesktopNotificationPreferenceService::storageKey)
        .value_or(QString());
  }

  QWidget host;
  // Declared after the host window, so a task left over is destroyed before the window.
  std::optional<QCoro::Task<Result>> task;
};

TEST_F(NotificationSettingsTest, BroadcastSwitchesFollowTheSwitchesTheyDependOn) {
  auto *d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("通知与提醒设置"));
  struct State {
    bool popupEnabled, soundEnabled, contentEnabled;
  };
  // Checks the three dependent switches at once. It also requires that the sound switch stays off
  // and the content switch stays on, so no step may change a value by enabling or disabling.
  const auto check = [&](State s) {
    EXPECT_EQ(toggle(d, "marketBroadcastPopupEnabled")->isEnabled(), s.popupEnabled);
    EXPECT_EQ(toggle(d, "marketBroadcastSoundEnabled")->isEnabled(), s.soundEnabled);
    EXPECT_EQ(toggle(d, "marketBroadcastShowContent")->isEnabled(), s.contentEnabled);
    // Disabled or not, each keeps its value.
    EXPECT_FALSE(toggle(d, "marketBroadcastSoundEnabled")->isChecked());
    EXPECT_TRUE(toggle(d, "marketBroadcastShowContent")->isChecked());
  };
  // With nothing changed yet, the broadcast and popup switches are on, which makes all three
  // available.
  check({true, true, true});

  QTest::mouseClick(toggle(d, "marketBroadcastEnabled"), Qt::LeftButton);
  check({false, false, false});
  EXPECT_TRUE(toggle(d, "marketBroadcastPopupEnabled")->isChecked());
  // The click must do nothing: check() would fail if the content switch had been turned off.
  QTest::mouseClick(toggle(d, "marketBroadcastShowContent"), Qt::LeftButton);  // disabled
  check({false, false, false});

  QTest::mouseClick(toggle(d, "marketBroadcastEnabled"), Qt::LeftButton);
  QTest::mouseClick(toggle(d, "marketBroadcastPopupEnabled"), Qt::LeftButton);
  // Turning off the popup disables only the content switch. Sound depends on the broadcast switch
  // alone and stays available.
  check({true, true, false});
  EXPECT_FALSE(toggle(d, "marketBroadcastPopupEnabled")->isChecked());

  d->reject();
  EXPECT_FALSE(finish().has_value());
}

TEST_F(NotificationSettingsTest, CancelStoresNothingAndSaveStoresTheWorkingCopy) {
  // Only the two named fields differ from the defaults. With broadcasts off, the dialog opens with
  // the dependent switches disabled.
  const Prefs stored =
      Prefs{}.copyWith({.priceSoundEnabled = true, .marketBroadcastEnabled = false});
  QCoro::waitFor(pq::DesktopNotificationPreferenceService::save(stored));
  const QString before = storedText();

  auto *d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(toggle(d, "priceSoundEnabled")->isChecked());
  EXPECT_FALSE(toggle(d, "marketBroadcastSoundEnabled")->isEnabled());
  for (const char *key : {"pricePopupEnabled", "priceSoundEnabled", "marketBroadcastEnabled"})
    QTest::mouseClick(toggle(d, key), Qt::LeftButton);
  button(d, "cancelButton")->click();
  EXPECT_FALSE(finish().has_value());
  // Three switches were flipped before the cancel, so an unchanged text shows that no click writes
  // to storage by itself.
  EXPECT_EQ(storedText(), before);

  d = open();
  ASSERT_NE(d, nullptr);
  // The order matters: the sound switch is disabled until the broadcast switch has been turned on,
  // and a click on it before that would be lost.
  for (const char *key :
       {"priceContinuousEnabled", "marketBroadcastEnabled", "marketBroadcastSoundEnabled"})
    QTest::mouseClick(toggle(d, key), Qt::LeftButton);
  button(d, "saveButton")->click();
  const Prefs expected = stored.copyWith({.priceContinuousEnabled = false,
                                          .marketBroadcastEnabled = true,
                                          .marketBroadcastSoundEnabled = true});
  // The value handed back and the one loaded from storage must both equal the working copy.
  EXPECT_EQ(finish(), expected);
  EXPECT_EQ(pq::DesktopNotificationPreferenceService::load(), expected);
}

TEST_F(NotificationSettingsTest, TestButtonsReportWhatHappened) {
  // Holds the popup action open until the test completes it, so the state in between can be looked
  // at.
  pq::Completer<bool> cardShown;
  int runs = 0;
  auto *d = open([&]() -> QCoro::Task<void> {
    ++runs;
    co_await cardShown;
  });
  ASSERT_NE(d, nullptr);
  auto *status = d->findChild<QLabel *>(QStringLiteral("statusLine"));
  EXPECT_FALSE(status->isVisible());
  EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("footnote"))->text(),
            pq::notificationSettingsFootnote(pq::StorageService::dataDirectory()));
  EXPECT_TRUE(pq::notificationSettingsFootnote(QStringLiteral("/home/t/.local/share/pelloq"))
                  .contains(QStringLiteral("/home/t/.local/share/pelloq")));
  // Without a folder the note must not fall back to speaking of a browser.
  EXPECT_FALSE(pq::notificationSettingsFootnote(QString()).contains(QStringLiteral("浏览器")));

  // On a machine without audio the failure line shows at once.
  button(d, "testSoundButton")->click();
  ASSERT_TRUE(pqtest::spinUntil([&] { return status->isVisible(); }, 3000));
  // Both outcomes are accepted, depending on whether the machine running the test has an audio
  // output.
  EXPECT_EQ(status->text(), QMediaDevices::audioOutputs().isEmpty()
                                ? QStringLiteral("声音无法播放，请检查系统的音频设备和音量设置")
                                : QStringLiteral("测试声音已播放"));

  button(d, "testPopupButton")->click();
  // Read right after the click: the action starts within it, and the button is disabled while it
  // runs, so a second run cannot begin.
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(button(d, "testPopupButton")->isEnabled());
  // Gives the dialog 50 ms in which it could wrongly report success while the action is still
  // pending.
  pqtest::spinUntil([] { return false; }, 50);
  EXPECT_NE(status->text(), QStringLiteral("测试弹窗已显示"));
  cardShown.complete(true);
  ASSERT_TRUE(
      pqtest::spinUntil([&] { return status->text() == QStringLiteral("测试弹窗已显示"); }, 3000));
  // The button is usable again once the action has ended.
  EXPECT_TRUE(button(d, "testPopupButton")->isEnabled());

  d->reject();
  // Using the test buttons does not count as saving: a rejected dialog still returns no value.
  EXPECT_FALSE(finish().has_value());
}

}  // namespace
