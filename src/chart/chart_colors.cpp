#include "chart/chart_colors.h"

#include <algorithm>
#include <cmath>

namespace pq {

QRgb maColor(int period, bool isLight) {
  const ChartColors &c = ChartColors::of(isLight);
  switch (period) {
    case 10:
      return c.ma10;
    case 20:
      return c.ma20;
    case 30:
      return c.ma30;
    case 60:
      return c.ma60;
    default:  // MA5 and any other period: the main line colour
      return c.mainLine;
  }
}

QRgb ChartColors::labelBox() const {
  return blendOver(labelBackground, background);
}

QRgb blendOver(QRgb top, QRgb bottom) {
  const double a = qAlpha(top) / 255.0;
  const auto mix = [a](int t, int b) { return int(std::lround(t * a + b * (1 - a))); };
  return qRgb(mix(qRed(top), qRed(bottom)), mix(qGreen(top), qGreen(bottom)),
              mix(qBlue(top), qBlue(bottom)));
}

QColor lowerPaneBarColor(QRgb color, QRgb background) {
  return QColor::fromRgb(blendOver((color & 0x00FFFFFF) | 0x99000000, background));
}

double contrastRatio(QRgb a, QRgb b) {
  const auto luminance = [](QRgb c) {
    const auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace pq
