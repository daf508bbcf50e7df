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
  if (light == _isLight) return false;
  _isLight = light;
  notifyListeners();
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
  const quint64 id = _nextId++;
  _listeners.emplace(id, std::move(listener));
  // The controller lives as long as the process, so the remover may reach it.
  return ListenerRemover([this, id] { _listeners.erase(id); });
}

void ClientThemeController::notifyListeners() {
  // Ids, not functions, are copied: a listener removed by an earlier one in
  // this round (a screen closed by the change) must not run any more.
  std::vector<quint64> ids;
  ids.reserve(_listeners.size());
  for (const auto &entry : _listeners) ids.push_back(entry.first);
  for (const quint64 id : ids) {
    const auto it = _listeners.find(id);
    if (it == _listeners.end()) continue;
    const auto listener = it->second;  // may remove itself while running
    try {
      listener();
    } catch (const std::exception &e) {
      logLine(QStringLiteral("[App] theme listener error: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
      logLine(QStringLiteral("[App] theme listener error: unknown"));
    }
  }
}

}  // namespace pq
