/*
 * Turns the selected colours into the forms Qt Widgets takes: a QPalette, a base font and one
 * application style sheet, and installs them on the application. The text styles are filled first,
 * because the font and the sheet are derived from them. Widgets choose their rules through the
 * dynamic properties pqTextStyle and pqRole, so the names written here must match the values set
 * on them.
 */
#include "ui/theme/app_theme.h"

#include "ui/theme/client_theme_controller.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace pq {
namespace {

// Scales the base size but keeps the fraction; rounding waits until pixelSize(). A base of 14
// becomes 16.1 and is drawn at 16 px.
PqTextStyle style(qreal base, QFont::Weight weight, QRgb color) {
  return {base * kFontScale, weight, color};
}

// Opaque colours become #rrggbb. Others keep their alpha on the 0 to 255 scale: qRgba(0x21, 0x96,
// 0xF3, 0x99) gives rgba(33, 150, 243, 153).
QString css(QRgb c) {
  const QColor q = QColor::fromRgba(c);
  if (q.alpha() == 255) return q.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(q.red())
      .arg(q.green())
      .arg(q.blue())
      .arg(q.alpha());
}

// Gives declarations without a selector or braces; the caller wraps them in a rule.
QString css(const PqTextStyle &s) {
  return QStringLiteral("font-size: %1px; font-weight: %2; color: %3;")
      .arg(s.pixelSize())
      .arg(static_cast<int>(s.weight))
      .arg(css(s.color));
}

// The shared controls' own fixed sizes (not theme text sizes, so unscaled).
struct ControlText {
  const char *name;
  qreal size;
  QFont::Weight weight;
  // Names a field of the palette and not a colour, so the constant table below serves whichever
  // palette is passed in.
  QRgb PqPalette::*color;
};
constexpr ControlText kControlTexts[] = {
    {"logoName", 28, QFont::Bold, &PqPalette::textPrimary},
    {"logoTagline", 13, QFont::Normal, &PqPalette::textSecondary},
    {"fieldLabel", 13, QFont::Normal, &PqPalette::textSecondary},
    {"emptyMessage", 14, QFont::Normal, &PqPalette::textSecondary},
    {"docHeading", 16, QFont::Bold, &PqPalette::textPrimary},
    {"docParagraph", 14, QFont::Normal, &PqPalette::textSecondary},
    {"docDate", 13, QFont::Normal, &PqPalette::textMuted},
};

// Each arg() call fills the lowest markers still left, so the order of the calls must follow the
// marker numbers and not their place in the text.
QString buildStyleSheet(const PqPalette &p, const PqTextStyles &t, Brightness brightness) {
  const QString accent = css(PqColors::accentRgb);
  QString s;
  s += QStringLiteral("QMainWindow, QDialog { background: %1; }\n").arg(css(p.bgDark));
  // Focus thickens the border from 1 to 2 px and takes 1 px off the padding: 1 + 11 and 2 + 10
  // both make 12 vertically, 1 + 13 and 2 + 12 both make 14 horizontally. The text therefore does
  // not jump.
  s += QStringLiteral(
           "QLineEdit { background: %1; color: %2; border: 1px solid %5;"
           " border-radius: 8px; padding: 11px 13px; font-size: %3px;"
           " selection-background-color: %4; }\n"
           "QLineEdit:focus { border: 2px solid %4; padding: 10px 12px; }\n")
           .arg(css(p.bgInput), css(p.textPrimary))
           .arg(t.inputHint.pixelSize())
           .arg(accent)
           // The light fill is too close to the page to be seen alone, so an
           // unfocused field shows its edge there; the dark fill stands out.
           .arg(brightness == Brightness::light ? css(p.border) : QStringLiteral("transparent"));
  // Equal minimum and maximum heights fix the button's height. The disabled background is the same
  // blue with alpha 153 of 255, or 60 percent.
  s += QStringLiteral(
           "QPushButton[pqRole=\"primary\"] { background: %1; color: #ffffff; border: none;"
           " border-radius: 10px; min-height: 48px; max-height: 48px; padding: 0 16px;"
           " font-size: %2px; font-weight: %3; }\n"
           "QPushButton[pqRole=\"primary\"]:hover { background: %4; }\n"
           "QPushButton[pqRole=\"primary\"]:disabled { background: %5; color: #ffffff; }\n")
           .arg(accent)
           .arg(t.elevatedButton.pixelSize())
           .arg(static_cast<int>(t.elevatedButton.weight))
           .arg(QColor::fromRgba(PqColors::accentRgb).lighter(110).name(),
                css(qRgba(0x21, 0x96, 0xF3, 0x99)));
  s += QStringLiteral(
           "QPushButton[pqRole=\"text\"] { background: transparent; border: none; color: %1;"
           " font-size: %2px; padding: 4px 8px; }\n"
           "QPushButton[pqRole=\"text\"]:disabled { color: %3; }\n")
           .arg(accent)
           .arg(t.textButton.pixelSize())
           .arg(css(p.textMuted));
  s += QStringLiteral(
           "QFrame[pqRole=\"divider\"] { background: %1; border: none; min-height: 1px;"
           " max-height: 1px; }\n")
           .arg(css(p.border));
  s += QStringLiteral("QToolTip { background: %1; color: %2; border: 1px solid %3; }\n")
           .arg(css(p.bgCard), css(p.textPrimary), css(p.border));

  // These names are the values for the label property. The hint and button styles are absent
  // because the rules above already use them directly.
  const std::pair<const char *, const PqTextStyle *> styles[] = {
      {"headlineLarge", &t.headlineLarge}, {"headlineMedium", &t.headlineMedium},
      {"titleLarge", &t.titleLarge},       {"titleMedium", &t.titleMedium},
      {"bodyLarge", &t.bodyLarge},         {"labelLarge", &t.labelLarge},
      {"bodyMedium", &t.bodyMedium},       {"bodySmall", &t.bodySmall},
  };
  for (const auto &[name, st] : styles)
    s += QStringLiteral("QLabel[pqTextStyle=\"%1\"] { %2 }\n").arg(QLatin1String(name), css(*st));
  // These sizes skip the scale factor: logoName stays at 28 px, while headlineLarge, also based on
  // 28, becomes 32.
  for (const auto &c : kControlTexts) {
    const PqTextStyle st{c.size, c.weight, p.*c.color};
    s += QStringLiteral("QLabel[pqTextStyle=\"%1\"] { %2 }\n").arg(QLatin1String(c.name), css(st));
  }
  return s;
}

QPalette buildPalette(const PqPalette &p, Brightness brightness) {
  const auto c = [](QRgb v) { return QColor::fromRgba(v); };
  QPalette pal;
  pal.setColor(QPalette::Window, c(p.bgDark));
  pal.setColor(QPalette::WindowText, c(p.textPrimary));
  pal.setColor(QPalette::Base, c(p.bgContainer));
  pal.setColor(QPalette::AlternateBase, c(p.bgCard));
  pal.setColor(QPalette::Text, c(p.textPrimary));
  pal.setColor(QPalette::PlaceholderText, c(p.textMuted));
  pal.setColor(QPalette::Button, c(p.bgContainer));
  pal.setColor(QPalette::ButtonText, c(p.textPrimary));
  pal.setColor(QPalette::BrightText, PqColors::error());
  pal.setColor(QPalette::Highlight, PqColors::accent());
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::Link, PqColors::accent());
  pal.setColor(QPalette::LinkVisited, PqColors::accent());
  pal.setColor(QPalette::ToolTipBase, c(p.bgCard));
  pal.setColor(QPalette::ToolTipText, c(p.textPrimary));
  // Bevel shades for the style's frames: from the border colour, darker on
  // the light theme and lighter on the dark one.
  const QColor border = c(p.border);
  const bool light = brightness == Brightness::light;
  pal.setColor(QPalette::Light, light ? border.lighter(110) : border.lighter(140));
  pal.setColor(QPalette::Midlight, border);
  pal.setColor(QPalette::Mid, border);
  pal.setColor(QPalette::Dark, light ? border.darker(130) : border.darker(120));
  pal.setColor(QPalette::Shadow, light ? QColor(0, 0, 0, 60) : QColor(0, 0, 0, 160));
  // Has to come after the calls above: setColor() without a group writes to all groups and would
  // overwrite these muted colours for disabled widgets.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(QPalette::Disabled, role, c(p.textMuted));
  return pal;
}

}  // namespace

QStringList appFontFamilies() {
  return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei UI"),
          QStringLiteral("Microsoft YaHei"), QStringLiteral("SimHei"),
          QStringLiteral("PingFang SC")};
}

QFont PqTextStyle::font() const {
  QFont f;
  f.setFamilies(appFontFamilies());
  f.setPixelSize(pixelSize());
  f.setWeight(weight);
  return f;
}

// The argument does not choose the colours, which come from PqColors::_palette(); it only steers
// the field edge and the bevel shades. Both must stand for the same theme, or light edges are
// combined with dark colours.
AppTheme buildAppTheme(Brightness brightness) {
  AppTheme theme;
  theme.brightness = brightness;
  theme.colors = PqColors::_palette();
  const PqPalette &p = theme.colors;
  auto &t = theme.text;
  t.headlineLarge = style(28, QFont::Bold, p.textPrimary);
  t.headlineMedium = style(22, QFont::Bold, p.textPrimary);
  t.titleLarge = style(18, QFont::DemiBold, p.textPrimary);
  t.titleMedium = style(16, QFont::Medium, p.textPrimary);
  t.bodyLarge = style(15, QFont::Normal, p.textPrimary);
  t.labelLarge = style(15, QFont::DemiBold, p.textPrimary);
  t.bodyMedium = style(14, QFont::Normal, p.textSecondary);
  t.bodySmall = style(12, QFont::Normal, p.textMuted);
  t.inputHint = style(14, QFont::Normal, p.textMuted);
  t.elevatedButton = style(16, QFont::Medium, 0xFFFFFFFF);
  t.textButton = style(15, QFont::Medium, PqColors::accentRgb);
  theme.palette = buildPalette(p, brightness);
  // The application's base font is the body text: 14 * 1.15, drawn at 16 px.
  theme.font = t.bodyMedium.font();
  theme.styleSheet = buildStyleSheet(p, t, brightness);
  return theme;
}

void setStyleSheetIfChanged(QWidget *widget, const QString &css) {
  if (widget->styleSheet() != css) widget->setStyleSheet(css);
}

void applyAppTheme(const AppTheme &theme) {
  auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
  // Does nothing when no QApplication exists, for example under a plain QCoreApplication.
  if (!app) return;
  // Native styles ignore much of a custom palette (Windows draws its own
  // light controls); Fusion follows it in both themes.
  if (app->style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Palette and font are set after the style, so that the theme's own values are the ones in
  // force.
  QApplication::setPalette(theme.palette);
  QApplication::setFont(theme.font);
  app->setStyleSheet(theme.styleSheet);
}

}  // namespace pq
