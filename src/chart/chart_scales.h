#pragma once

#include <algorithm>
#include <cmath>

namespace pq {

// Bar index <-> x across the plot. Each visible bar has a slot of equal
// width, never under one pixel, with the bar's centre in the slot's middle;
// the first slot starts `margin` pixels from the plot's left edge.
struct TimeScale {
  int start = 0;  // index of the first visible bar
  double slot = 1;
  double margin = 0;

  static double slotWidth(double width, int visibleCount) {
    return std::max(width / std::max(visibleCount, 1), 1.0);
  }
  // `visibleCount` bars from `start` filling `width` from its left edge.
  static TimeScale fit(int start, int visibleCount, double width) {
    return {start, slotWidth(width, visibleCount), 0};
  }

  double x(int index) const { return margin + (index - start) * slot + slot / 2; }
  // The index whose slot holds x; not clamped to the bars that exist.
  double indexAt(double x) const { return start + std::floor((x - margin) / slot); }
};

// Price <-> y over the price plot: `max` at `top`, `min` at `top + height`.
struct PriceScale {
  double top = 0;
  double height = 0;
  double min = 0;
  double max = 0;

  // Whether prices can be told apart on it (a range and a height).
  bool spans() const { return max != min && height != 0; }

  // A flat range puts every price in the plot's middle. Halves and a blend
  // keep a range near the largest double from overflowing to infinity.
  double y(double price) const {
    if (max == min) return top + height / 2;
    return top + (1 - (price / 2 - min / 2) / (max / 2 - min / 2)) * height;
  }
  double price(double y) const { return at((y - top) / height); }
  // The price `t` of the way down from `max` (0) to `min` (1).
  double at(double t) const { return max * (1 - t) + min * t; }
};

}  // namespace pq
