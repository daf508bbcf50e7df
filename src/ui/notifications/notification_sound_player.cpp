#include "ui/notifications/notification_sound_player.h"

#include "wire/log.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>

#include <qcoro/qcorosignal.h>

#include <chrono>

// Outside any namespace, as Qt's resource initialiser requires. The resource
// lives in a static library, so nothing links it in unless called for.
static void initNotificationSoundResource() {
  Q_INIT_RESOURCE(notification_sounds);
}

namespace pq {
namespace {

constexpr std::chrono::milliseconds kLoadTimeout{2000};

// One effect for the process, made on first use and kept loaded.
QPointer<QSoundEffect> gEffect;

QSoundEffect *effectFor(const QAudioDevice &device) {
  if (!gEffect) {
    gEffect = new QSoundEffect(device, QCoreApplication::instance());
    gEffect->setSource(notificationSoundUrl());
  } else if (gEffect->audioDevice() != device) {
    gEffect->setAudioDevice(device);
  }
  return gEffect;
}

}  // namespace

QUrl notificationSoundUrl() {
  static const bool registered = (initNotificationSoundResource(), true);
  Q_UNUSED(registered);
  return QUrl(QStringLiteral("qrc:/sounds/alert_tone.wav"));
}

QCoro::Task<bool> playNotificationSound() {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    logLine(QStringLiteral("[sound] no audio output device; alert tone not played"));
    co_return false;
  }
  QPointer<QSoundEffect> effect = effectFor(device);
  const QDeadlineTimer deadline(kLoadTimeout);
  while (effect && effect->status() != QSoundEffect::Ready &&
         effect->status() != QSoundEffect::Error && !deadline.hasExpired()) {
    const auto left = std::chrono::milliseconds(deadline.remainingTime());
    const auto changed = co_await qCoro(effect.data(), &QSoundEffect::statusChanged, left);
    if (!changed) break;
  }
  if (!effect || effect->status() != QSoundEffect::Ready) {
    logLine(QStringLiteral("[sound] alert tone could not be loaded"));
    co_return false;
  }
  effect->play();
  co_return true;
}

}  // namespace pq
