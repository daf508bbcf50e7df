#pragma once

#include "data/notifications/desktop_notification_preferences.h"

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace pq {

class PqSwitch;

// The notification and alert settings. Every switch edits a working copy of
// the stored preferences; only "保存" stores it.
// Where these settings are kept: this computer's data folder `dataDir`.
QString notificationSettingsFootnote(const QString &dataDir);

class NotificationSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows a sample broadcast pop-up; supplied by the home screen.
  using TestAction = std::function<QCoro::Task<void>()>;
  using QDialog::show;

  static constexpr int kContentMaxWidth = 560;

  // Opens the dialog modally over `context`; completes with the saved
  // preferences (already stored), or none when cancelled or dismissed.
  static QCoro::Task<std::optional<DesktopNotificationPreferences>> show(QWidget *context,
                                                                         TestAction testAction);

  NotificationSettingsDialog(QWidget *parent, TestAction testAction);

  // What "保存" chose; none until then.
  const std::optional<DesktopNotificationPreferences> &saved() const { return _saved; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  PqSwitch *_addSwitch(QWidget *card, bool DesktopNotificationPreferences::*field, const char *key,
                       const QString &title, const QString &subtitle = {});
  void _syncEnabled();
  QCoro::Task<void> _testSound();
  QCoro::Task<void> _testPopup();
  void _setStatus(const QString &text, bool failed = false);

  TestAction _testAction;
  DesktopNotificationPreferences _working;
  std::optional<DesktopNotificationPreferences> _saved;
  PqSwitch *_broadcastPopup = nullptr;
  PqSwitch *_broadcastSound = nullptr;
  PqSwitch *_broadcastContent = nullptr;
  QPushButton *_testSoundButton = nullptr;
  QPushButton *_testPopupButton = nullptr;
  QLabel *_status = nullptr;
};

}  // namespace pq
