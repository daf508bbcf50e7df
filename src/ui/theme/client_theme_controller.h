#pragma once

#include "wire/util/listener_list.h"

#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>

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
  void _notifyListeners();

  bool _isLight = false;
  ListenerList<> _listeners;
};

}  // namespace pq
