#pragma once

#include "chart/chart_colors.h"
#include "chart/chart_scales.h"
#include "chart/kline_controller.h"
#include "chart/kline_layout.h"

namespace pq {

// The values of one full paint, shared by the painter's layers.
struct PaintFrame {
  KLineChartLayout layout;
  const ChartColors *colors = nullptr;
  bool isLight = false;
  const DisplayBars *bars = nullptr;
  int start = 0;  // the visible window of bars
  int end = 0;
  TimeScale time;
  double w = 0.7;  // candle width
  PriceScale price;
  double maxVolume = 0;
  double macdMin = 0;
  double macdMax = 0;

  double x(int i) const { return time.x(i); }
  double y(double p) const { return price.y(p); }
  double volumeY(double v) const {
    if (maxVolume == 0) return layout.subBottom;
    return layout.subBottom - v / maxVolume * (layout.subBottom - layout.subTop);
  }
  double macdY(double m) const {
    if (macdMax == macdMin) return (layout.subTop + layout.subBottom) / 2;
    return layout.subBottom -
           (m - macdMin) / (macdMax - macdMin) * (layout.subBottom - layout.subTop);
  }
  bool inWindow(int i) const { return i >= start && i < end; }
};

}  // namespace pq
