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

  static const ChartColors light;
  static const ChartColors dark;
  static const ChartColors &of(bool isLight) { return isLight ? light : dark; }

  // The same in both themes.
  static constexpr QRgb rise = 0xFFE74C3C;  // close at or above open
  static constexpr QRgb fall = 0xFF00C853;
  static constexpr QRgb gold = 0xFFFFD700;
  static constexpr QRgb yellow = 0xFFFFFF00;
  static constexpr QRgb higherLevel = 0xFFFFB300;  // amber strokes of the level above
  static constexpr QRgb lowerLevel = 0xFF29B6F6;   // light blue structures of the level below
  static constexpr QRgb crosshairLabelText = 0xFF050B14;
  static constexpr QRgb crosshairHighlight = 0x25FFD700;
  static constexpr QRgb accent = 0xFF2196F3;  // MA60; also the application's accent
  static constexpr QRgb ma20 = 0xFF9C27B0;
  static constexpr QRgb ma30 = 0xFF4CAF50;

  // Chan layers, as the chart draws them and its help shows them.
  static constexpr QRgb pivotFillUp = 0x33E74C3C;  // a pivot that began at a top
  static constexpr QRgb pivotBorderUp = 0xAAE74C3C;
  static constexpr QRgb pivotFillDown = 0x3300C853;
  static constexpr QRgb pivotBorderDown = 0xAA00C853;
  static constexpr QRgb stageUpBack = 0x99FF3B30;  // stage labels of up strokes
  static constexpr QRgb stageDownBack = 0x9934C759;
  static constexpr QRgb stageGoldBack = 0x99FFD700;  // divergence labels
  static constexpr QRgb fractalBack = 0x330000FF;
  static constexpr QRgb reasonText = 0xFFFF4444;  // fractal reason arrows; up gaps
};

inline constexpr ChartColors ChartColors::light{0xFFFFFFFF, 0xFFD6DEE8, 0xFF52647A, 0xFF263238,
                                                0xE6FFFFFF};
inline constexpr ChartColors ChartColors::dark{0xFF050B14, 0xFF1E3048, 0xFF627B9A, 0xFFFFFFFF,
                                               0xE6050B14};

// The colour of a moving-average line of `period`.
QRgb maColor(int period, bool isLight);

// `color` with its alpha multiplied by `opacity` (0..1).
inline QColor withOpacity(QRgb color, double opacity) {
  QColor c = QColor::fromRgba(color);
  c.setAlphaF(float(c.alphaF() * opacity));
  return c;
}

}  // namespace pq
