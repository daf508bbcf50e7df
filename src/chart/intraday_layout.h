#pragma once

#include "chart/chart_scales.h"
#include "chart/intraday_model.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <optional>

namespace pq {

// The panes of a 分时 canvas: the value read-out along the top, the price
// pane over the volume pane, prices on the left axis and percentages on the
// right, times along the bottom. Every minute of the day has a slot of the
// same width whether it traded yet or not, so the line grows to the right;
// the price axis is symmetric about the centre line.
struct IntradayLayout {
  static constexpr double kAxisWidth = 56;
  static constexpr double kTimeAxisHeight = 22;
  static constexpr double kLegendHeight = 20;
  static constexpr double kPaneGap = 8;

  double width = 0;
  double height = 0;
  double plotLeft = 0;
  double plotRight = 0;
  double priceTop = 0;
  double priceBottom = 0;
  double volumeTop = 0;
  double volumeBottom = 0;
  int slots = 0;
  int intervals = 4;  // price grid intervals, even: the centre is a line of its own
  TimeScale time;
  PriceScale price;
  PriceScale volume;  // 0 at the pane's bottom, the largest minute at its top

  double timeAxisTop() const { return height - kTimeAxisHeight; }
  double plotWidth() const { return plotRight - plotLeft; }
  // The left edge of slot `slot` (its minute's start).
  double edge(int slot) const { return time.x(slot) - time.slot / 2; }
  // The minute slot under x, clamped to the day.
  int slotAt(double x) const {
    const double i = time.indexAt(x);
    return int(std::clamp(i, 0.0, double(std::max(slots - 1, 0))));
  }
  // The price of a grid line: `i` from the top (0) to the bottom (intervals).
  double gridPrice(int i) const { return price.at(double(i) / intervals); }
  double gridY(int i) const { return priceTop + (priceBottom - priceTop) * i / intervals; }

  static IntradayLayout of(QSizeF size, const IntradayDay &day) {
    IntradayLayout l;
    l.width = size.width();
    l.height = size.height();
    l.plotLeft = kAxisWidth;
    l.plotRight = std::max(l.plotLeft + 1, l.width - kAxisWidth);
    const double available = std::max(l.height - kTimeAxisHeight - kLegendHeight, 2.0);
    l.priceTop = kLegendHeight;
    l.priceBottom = l.priceTop + std::round(0.7 * available) - kPaneGap / 2;
    l.volumeTop = l.priceBottom + kPaneGap;
    l.volumeBottom = std::max(l.volumeTop + 1, l.timeAxisTop() - 2);
    l.slots = std::max(day.slotCount(), 1);
    l.time = TimeScale{0, (l.plotRight - l.plotLeft) / l.slots, l.plotLeft};
    const int lines = int(std::lround((l.priceBottom - l.priceTop) / 50));
    l.intervals = std::clamp(lines + lines % 2, 2, 8);

    // As far either way as the day went, and a little more.
    const double centre = day.centre();
    double reach = 0;
    if (!day.empty()) {
      reach = std::max(std::abs(day.high - centre), std::abs(day.low - centre));
      for (int k = day.firstSlot; k <= day.lastSlot; ++k)
        if (const double a = day.average[std::size_t(k)]; std::isfinite(a))
          reach = std::max(reach, std::abs(a - centre));
    }
    if (!(reach > 0) || !std::isfinite(reach))
      reach = centre > 0 ? centre * 0.01 : 1;  // a flat day spans ±1 %
    reach *= 1.08;
    l.price = PriceScale{l.priceTop, l.priceBottom - l.priceTop, centre - reach, centre + reach};
    l.volume = PriceScale{l.volumeTop, l.volumeBottom - l.volumeTop, 0,
                          day.maxVolume > 0 ? day.maxVolume : 1};
    return l;
  }
};

}  // namespace pq
