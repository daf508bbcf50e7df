#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

namespace pq {

// The alert tone shipped with the application (a short two-tone chime).
QUrl notificationSoundUrl();

// Plays the alert tone on the default audio output. Completes with true once
// the platform has taken the request, with false when it cannot (no audio
// device, the tone not loading in time); never throws and never waits longer
// than a couple of seconds.
QCoro::Task<bool> playNotificationSound();

}  // namespace pq
