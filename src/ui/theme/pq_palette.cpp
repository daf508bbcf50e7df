/*
 * Defines the two colour tables and picks one by the controller's flag at each call, so a colour
 * fetched earlier does not follow a theme change.
 */
#include "ui/theme/pq_palette.h"

#include "ui/theme/client_theme_controller.h"

namespace pq {

// The values follow the field order of PqPalette; a field inserted there shifts them.
const PqPalette PqPalette::light{0xFFF4F7FB, 0xFFFFFFFF, 0xFFEDF2F7, 0xFFF2F5F8, 0xFFE4EAF1,
                                 0xFFD2DAE4, 0xFF152238, 0xFF52647A, 0xFF718096, 0xFF718096};
const PqPalette PqPalette::dark{0xFF050B14, 0xFF0C1929, 0xFF152436, 0xFF152436, 0xFF1E3048,
                                0xFF1E3048, 0xFFFFFFFF, 0xFF8E9DB0, 0xFF627B9A, 0xFF627B9A};

const PqPalette &PqColors::_palette() {
  return ClientThemeController::instance().isLight() ? PqPalette::light : PqPalette::dark;
}

}  // namespace pq
