/*
 * Holds one light/dark flag for the process: a change passes through _setLight, which stores the
 * flag and tells the listeners, and setLight alone then writes it to storage, so restore does not
 * write back what it just read.
 */
#include "ui/theme/client_theme_controller.h"

#include "core/storage/storage_service.h"
#include "wire/log.h"

#include <exception>
#include <vector>

namespace pq {
namespace {
const QString kModeKey = QStringLiteral("client_theme_mode");
}

ClientThemeController &ClientThemeController::instance() {
  static ClientThemeController controller;
  return controller;
}

void ClientThemeController::restore() {
  _setLight(StorageService::get<QString>(kModeKey, QStringLiteral("dark")) == u"light");
}

bool ClientThemeController::_setLight(bool light) {
  // An unchanged value stops here, so restoring dark over the initial dark runs no listener. The
  // flag is set before the listeners run, so isLight already gives them the new mode.
  if (light == _isLight) return false;
  _isLight = light;
  _notifyListeners();
  return true;
}

QCoro::Task<void> ClientThemeController::setLight(bool light) {
  if (!_setLight(light)) co_return;
  co_await StorageService::set(kModeKey, light ? QStringLiteral("light") : QStringLiteral("dark"));
}

QCoro::Task<void> ClientThemeController::toggle() {
  return setLight(!_isLight);
}

ListenerRemover ClientThemeController::addListener(std::function<void()> listener) {
  return _listeners.add(std::move(listener));
}

void ClientThemeController::_notifyListeners() {
  // A listener removed by an earlier one in this round (a screen closed by
  // the change) does not run any more.
  _listeners.notifyContained([](const char *what) {
    logLine(QStringLiteral("[App] theme listener error: %1").arg(QString::fromUtf8(what)));
  });
}

}  // namespace pq
