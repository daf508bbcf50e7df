#pragma once

#include "ui/theme/pq_palette.h"

#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

class QWidget;

namespace pq {

enum class Brightness { light, dark };

// Every text size of the theme is its base size times this factor.
inline constexpr qreal kFontScale = 1.15;

// Families tried in order. "Noto Sans CJK SC" comes first so that Chinese is
// drawn in Simplified forms where the Windows fonts are absent (Linux).
QStringList appFontFamilies();

struct PqTextStyle {
  qreal size = 0;  // in pixels, already scaled
  QFont::Weight weight = QFont::Normal;
  QRgb color = 0;

  int pixelSize() const { return qRound(size); }
  QFont font() const;  // the application families at this size and weight
};

struct PqTextStyles {
  PqTextStyle headlineLarge;   // 28 bold
  PqTextStyle headlineMedium;  // 22 bold
  PqTextStyle titleLarge;      // 18 semi-bold
  PqTextStyle titleMedium;     // 16 medium
  PqTextStyle bodyLarge;       // 15
  PqTextStyle labelLarge;      // 15 semi-bold
  PqTextStyle bodyMedium;      // 14, secondary colour
  PqTextStyle bodySmall;       // 12, muted colour
  PqTextStyle inputHint;       // 14, muted colour
  PqTextStyle elevatedButton;  // 16, white
  PqTextStyle textButton;      // 15, accent
};

// The Qt Widgets form of the theme: palette, base font, text styles and the
// one application style sheet that the shared controls rely on.
struct AppTheme {
  Brightness brightness = Brightness::dark;
  PqPalette colors{};
  QPalette palette;
  QFont font;
  PqTextStyles text;
  QString styleSheet;
};

// Built from the palette selected by ClientThemeController::isLight().
AppTheme buildAppTheme(Brightness brightness);

// Sets a widget's own style sheet only when it differs: setting one, even the
// same text, parses it again and repolishes the widget and its children.
void setStyleSheetIfChanged(QWidget *widget, const QString &css);

// Installs the theme on the running QApplication (style, palette, font,
// style sheet); every widget is repolished.
void applyAppTheme(const AppTheme &theme);

// Property that selects a text style of the style sheet on a QLabel, e.g.
// label->setProperty(kTextStyleProperty, "bodyMedium").
inline constexpr char kTextStyleProperty[] = "pqTextStyle";

}  // namespace pq
