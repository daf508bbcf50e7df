#pragma once

#include "chart/chart_colors.h"

#include <QColor>
#include <QRgb>

namespace pq {

// One colour per role of the light or the dark theme.
struct PqPalette {
  QRgb bgDark;         // screen, app bar and system bar background
  QRgb bgContainer;    // surfaces
  QRgb bgCard;         // cards
  QRgb bgInput;        // filled input fields, captcha box
  QRgb bgSoft;         // soft highlights
  QRgb border;         // dividers and borders
  QRgb textPrimary;    // main text, neutral price
  QRgb textSecondary;  // secondary text, field labels
  QRgb textMuted;      // hints, footnotes, empty-state icons
  QRgb textWeak;       // weakest text and icons

  static const PqPalette light;
  static const PqPalette dark;
};

// The colours of the theme in use (ClientThemeController::isLight), read at
// paint time so controls follow a theme change on their next repaint. The
// accent, rise and fall colours are the same in both themes.
class PqColors {
 public:
  static const PqPalette &_palette();

  static QColor bgDark() { return QColor::fromRgba(_palette().bgDark); }
  static QColor bgContainer() { return QColor::fromRgba(_palette().bgContainer); }
  static QColor bgCard() { return QColor::fromRgba(_palette().bgCard); }
  static QColor bgInput() { return QColor::fromRgba(_palette().bgInput); }
  static QColor bgSoft() { return QColor::fromRgba(_palette().bgSoft); }
  static QColor border() { return QColor::fromRgba(_palette().border); }
  static QColor textPrimary() { return QColor::fromRgba(_palette().textPrimary); }
  static QColor textSecondary() { return QColor::fromRgba(_palette().textSecondary); }
  static QColor textMuted() { return QColor::fromRgba(_palette().textMuted); }
  static QColor textWeak() { return QColor::fromRgba(_palette().textWeak); }

  static constexpr QRgb accentRgb = ChartColors::accent;
  static constexpr QRgb riseRgb = 0xFFEF4444;
  static constexpr QRgb fallRgb = 0xFF00C853;
  static QColor accent() { return QColor::fromRgba(accentRgb); }
  static QColor rise() { return QColor::fromRgba(riseRgb); }  // prices that rose; also errors
  static QColor fall() { return QColor::fromRgba(fallRgb); }  // prices that fell
  static QColor error() { return rise(); }
};

}  // namespace pq
