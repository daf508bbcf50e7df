#pragma once

#include "data/store/listener_remover.h"

#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>

namespace pq {

// The light/dark switch of the whole application (dark at first), kept in
// "client_theme_mode".
class ClientThemeController {
 public:
  static ClientThemeController &instance();

  bool isLight() const { return _isLight; }

  // Reads the saved mode; anything but "light", or nothing, is dark.
  void restore();
  // Changes the flag and saves it, only when it changed.
  QCoro::Task<void> setLight(bool light);
  QCoro::Task<void> toggle();

  // Listeners run after each change, in the order they were added; the
  // remover takes the listener out when it is destroyed.
  [[nodiscard]] ListenerRemover addListener(std::function<void()> listener);

 private:
  friend class ClientThemeControllerTestPeer;

  // Sets the flag without saving; true when it changed (listeners told).
  bool _setLight(bool light);
  ClientThemeController() = default;
  void notifyListeners();

  bool _isLight = false;
  quint64 _nextId = 1;
  std::map<quint64, std::function<void()>> _listeners;
};

}  // namespace pq
