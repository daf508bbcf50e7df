#pragma once

#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>

namespace pq {

// Removes its theme listener when destroyed, so a closed screen is never
// called back. Move-only; an empty remover does nothing.
class ThemeListenerRemover {
 public:
  ThemeListenerRemover() = default;
  ThemeListenerRemover(ThemeListenerRemover &&other) noexcept;
  ThemeListenerRemover &operator=(ThemeListenerRemover &&other) noexcept;
  ThemeListenerRemover(const ThemeListenerRemover &) = delete;
  ThemeListenerRemover &operator=(const ThemeListenerRemover &) = delete;
  ~ThemeListenerRemover() { remove(); }
  void remove();

 private:
  friend class ClientThemeController;
  explicit ThemeListenerRemover(quint64 id) : id_(id) {}
  quint64 id_ = 0;
};

// The light/dark switch of the whole application (dark at first), kept in
// "client_theme_mode".
class ClientThemeController {
 public:
  static ClientThemeController &instance();

  bool isLight() const { return isLight_; }

  // Reads the saved mode; anything but "light", or nothing, is dark.
  void restore();
  // Changes the flag and saves it, only when it changed.
  QCoro::Task<void> setLight(bool light);
  QCoro::Task<void> toggle();

  // Listeners run after each change, in the order they were added.
  [[nodiscard]] ThemeListenerRemover addListener(std::function<void()> listener);

  // Sets the flag without saving; true when it changed (listeners told).
  bool _setLight(bool light);

 private:
  ClientThemeController() = default;
  friend class ThemeListenerRemover;
  void notifyListeners();

  bool isLight_ = false;
  quint64 nextId_ = 1;
  std::map<quint64, std::function<void()>> listeners_;
};

}  // namespace pq
