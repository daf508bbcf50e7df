#pragma once

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pq {

// The facade of the mobile push service (Alibaba Cloud EMAS). Push needs the
// provider's keys for the platform at build time; the desktop build has none,
// so every operation reports that push is off. Virtual so that tests can
// stand in for a configured service.
class EmasPushService {
 public:
  using SyncRequested = std::function<void()>;
  using NotificationTapped = std::function<void(const QVariantMap &payload)>;

  static EmasPushService &instance();

  EmasPushService() = default;
  virtual ~EmasPushService() = default;
  EmasPushService(const EmasPushService &) = delete;
  EmasPushService &operator=(const EmasPushService &) = delete;

  // Completes with whether push is on. The callbacks: the installation may
  // now be registered; a market broadcast notification was tapped; a message
  // reply notification was tapped.
  virtual QCoro::Task<bool> initialize(SyncRequested onSyncRequested,
                                       NotificationTapped onMarketBroadcastTapped,
                                       NotificationTapped onMessageReplyTapped);
  // The session ended.
  virtual QCoro::Task<void> notifySignedOut();
  // Registers the device's installation with the signed-in account.
  virtual QCoro::Task<bool> syncAuthenticatedInstallation();

  // The platform name used in log lines ("windows", "linux", ...).
  static QString platformName();
};

}  // namespace pq
