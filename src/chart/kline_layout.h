#pragma once

#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace pq {

// The panels of a chart canvas: the price panel over the lower indicator
// panel, the price axis in the right 56 pixels and the time axis in the
// bottom 22.
struct KLineChartLayout {
  static constexpr double kPriceAxisWidth = 56;
  static constexpr double kTimeAxisHeight = 22;

  double width = 0;
  double height = 0;
  double availableHeight = 0;
  double chartWidth = 0;
  double mainTop = 0;
  double mainBottom = 0;
  double padding = 0;
  double plotTop = 0;
  double plotBottom = 0;
  double subTop = 0;
  double subBottom = 0;

  double plotHeight() const { return plotBottom - plotTop; }
  // The price plot's grid intervals (its axis ticks sit on their lines).
  int gridIntervals() const {
    return std::clamp(static_cast<int>(std::lround(plotHeight() / 60)), 4, 10);
  }
  double timeAxisTop() const { return height - kTimeAxisHeight; }

  static KLineChartLayout fromSize(QSizeF size) {
    KLineChartLayout l;
    l.width = size.width();
    l.height = size.height();
    l.availableHeight = l.height - kTimeAxisHeight;
    l.chartWidth = l.width - kPriceAxisWidth;
    l.mainBottom = 0.62 * l.availableHeight;
    l.padding = std::clamp(0.1 * l.mainBottom, 24.0, 40.0);
    l.plotTop = l.padding;
    l.plotBottom = l.mainBottom - l.padding;
    l.subTop = l.mainBottom + 8;
    l.subBottom = l.subTop + 0.28 * l.availableHeight;
    return l;
  }
};

}  // namespace pq
