#include "chart/chart_colors.h"

namespace pq {

QRgb maColor(int period, bool isLight) {
  switch (period) {
    case 10:
      return ChartColors::gold;
    case 20:
      return ChartColors::ma20;
    case 30:
      return ChartColors::ma30;
    case 60:
      return ChartColors::accent;
    default:  // MA5 and any other period: the main line colour
      return ChartColors::of(isLight).mainLine;
  }
}

}  // namespace pq
