#pragma once

#include "ui/theme/client_theme_controller.h"

namespace pq {

// Switches the theme for a test without writing the preference.
class ClientThemeControllerTestPeer {
 public:
  static bool setLight(bool light) { return ClientThemeController::instance()._setLight(light); }
};

}  // namespace pq
