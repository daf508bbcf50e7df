#include "ui/app/emas_push_service.h"

#include "wire/log.h"

#include <QSysInfo>

namespace pq {

EmasPushService &EmasPushService::instance() {
  static EmasPushService service;
  return service;
}

QString EmasPushService::platformName() {
  return QSysInfo::productType();
}

QCoro::Task<bool> EmasPushService::initialize(SyncRequested, NotificationTapped,
                                              NotificationTapped) {
  // No provider keys are built into the desktop application.
  logLine(QStringLiteral("[EMAS] 当前平台(%1)未提供推送配置，推送保持关闭").arg(platformName()));
  co_return false;
}

QCoro::Task<void> EmasPushService::notifySignedOut() {
  co_return;
}

QCoro::Task<bool> EmasPushService::syncAuthenticatedInstallation() {
  // Without provider keys the SDK is never initialised.
  logLine(QStringLiteral("[EMAS] 安装实例暂未登记：SDK 尚未初始化"));
  co_return false;
}

}  // namespace pq
