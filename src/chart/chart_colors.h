#pragma once

#include <QColor>
#include <QRgb>

namespace pq {

// The chart's own colours. The chart layer sits below the screens and their
// theme, so it keeps its set here; the caller says which theme is on.
struct ChartColors {
  QRgb background;
  QRgb grid;             // grid and axis lines
  QRgb axisText;         // axis labels, crosshair lines
  QRgb mainLine;         // MA5, DIF, volume MA5, volume labels, strokes
  QRgb labelBackground;  // behind labels and right price labels

  // Every colour below is drawn as text somewhere (a tag, a legend entry)
  // and reads at 4.5:1 or better on this theme's background or label box;
  // the bright design colours fail that on white, so the light theme has
  // darker ones of the same hue. Lines named by a legend take its colour.
  QRgb ma10;  // MA10 and DEA
  QRgb ma20;
  QRgb ma30;
  QRgb ma60;
  QRgb yellow;      // volume MA10
  QRgb goldText;    // grid prices
  QRgb riseText;    // up gaps and their markers, pivot tags of up pivots, rising values
  QRgb fallText;    // down gaps and their markers, pivot tags of down pivots, falling values
  QRgb markerNone;  // a confirmed-gap marker without a detected gap
  QRgb reasonText;  // the reason arrows of fractals
  QRgb alertUp;     // "up" alert lines and tags
  QRgb alertDown;
  QRgb buyText;  // candidate opportunities (on the label box)
  QRgb sellText;
  QRgb stageText;  // stage labels on red or green
  QRgb fractalText;

  // The label box, opaque: labels read the same over candles and lines.
  QRgb labelBox() const;

  static const ChartColors light;
  static const ChartColors dark;
  static const ChartColors &of(bool isLight) { return isLight ? light : dark; }

  // The same in both themes.
  static constexpr QRgb rise = 0xFFE74C3C;  // close at or above open
  static constexpr QRgb fall = 0xFF00C853;
  static constexpr QRgb gold = 0xFFFFD700;
  static constexpr QRgb higherLevel = 0xFFFFB300;  // amber strokes of the level above
  static constexpr QRgb lowerLevel = 0xFF29B6F6;   // light blue structures of the level below
  static constexpr QRgb crosshairLabelText = 0xFF050B14;  // dark ink on bright boxes
  static constexpr QRgb crosshairHighlight = 0x25FFD700;
  static constexpr QRgb accent = 0xFF2196F3;   // the application's accent
  static constexpr QRgb buyFill = 0xFF00E676;  // confirmed opportunities, dark ink on them
  static constexpr QRgb sellFill = 0xFFFF5252;
  static constexpr QRgb gapUp = 0xFFFF4444;  // gap bands
  static constexpr QRgb gapDown = 0xFF00CC66;

  // Chan layers, as the chart draws them and its help shows them.
  static constexpr QRgb pivotFillUp = 0x33E74C3C;  // a pivot that began at a top
  static constexpr QRgb pivotBorderUp = 0xAAE74C3C;
  static constexpr QRgb pivotFillDown = 0x3300C853;
  static constexpr QRgb pivotBorderDown = 0xAA00C853;
  static constexpr QRgb stageUpBack = 0x99FF3B30;  // stage labels of up strokes
  static constexpr QRgb stageDownBack = 0x9934C759;
  static constexpr QRgb stageGoldBack = 0x99FFD700;  // divergence labels
  static constexpr QRgb fractalBack = 0x330000FF;
  static constexpr QRgb fractalHighlight = 0xCCFFD700;
};

inline constexpr ChartColors ChartColors::light{
    0xFFFFFFFF, 0xFFD6DEE8, 0xFF52647A, 0xFF263238, 0xE6FFFFFF,
    // ma10, ma20, ma30, ma60, yellow, goldText
    0xFF8B6914, 0xFF9C27B0, 0xFF2E7D32, 0xFF1565C0, 0xFF8B6914, 0xFF8B6914,
    // riseText, fallText, markerNone, reasonText
    0xFFC62828, 0xFF1B7F3B, 0xFF8B6914, 0xFFC62828,
    // alertUp, alertDown, buyText, sellText, stageText, fractalText
    0xFF9C27B0, 0xFF006B76, 0xFF1B7F3B, 0xFFC62828, 0xFF263238, 0xFF263238};
inline constexpr ChartColors ChartColors::dark{
    0xFF050B14, 0xFF1E3048, 0xFF627B9A, 0xFFFFFFFF, 0xE6050B14, 0xFFFFD700, 0xFFBA68C8,
    0xFF4CAF50, 0xFF2196F3, 0xFFFFFF00, 0xFFFFD700, 0xFFFF5B52, 0xFF20D982, 0xFFFFC247,
    0xFFFF4444, 0xFFBA68C8, 0xFF00BCD4, 0xFF00E676, 0xFFFF5252, 0xFFFFFFFF, 0xFFFFFFFF};

// The colour of a moving-average line of `period` (and of its legend).
QRgb maColor(int period, bool isLight);

// `color` with its alpha multiplied by `opacity` (0..1).
inline QColor withOpacity(QRgb color, double opacity) {
  QColor c = QColor::fromRgba(color);
  c.setAlphaF(float(c.alphaF() * opacity));
  return c;
}

// `top` (possibly translucent) composited over an opaque `bottom`.
QRgb blendOver(QRgb top, QRgb bottom);
// A lower pane's bar colour: 60 % over the background, made opaque. Those
// bars lie on nothing but the background (and the pane's grid lines), and
// opaque fills cost a fraction of blended ones.
QColor lowerPaneBarColor(QRgb color, QRgb background);

// The WCAG contrast ratio of two opaque colours (1..21).
double contrastRatio(QRgb a, QRgb b);

}  // namespace pq
