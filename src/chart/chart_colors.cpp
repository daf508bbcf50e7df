#include "chart/chart_colors.h"

namespace pq {

QRgb maColor(int period, bool isLight) {
  switch (period) {
    case 10:
      return 0xFFFFD700;
    case 20:
      return 0xFF9C27B0;
    case 30:
      return 0xFF4CAF50;
    case 60:
      return 0xFF2196F3;
    default:  // MA5 and any other period: the main line colour
      return ChartColors::of(isLight).mainLine;
  }
}

}  // namespace pq
