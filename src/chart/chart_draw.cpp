#include "chart/chart_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pq::chartdraw {
namespace {

struct Stroke {
  int width;
  QRgb rgba;
};

Stroke strokeOf(double thickness, const QColor &color) {
  if (thickness >= 1) return {roundPixel(thickness), color.rgba()};
  QColor faded = color;
  faded.setAlphaF(float(color.alphaF() * std::max(thickness, 0.0)));
  return {1, faded.rgba()};
}

// Rows (or columns) covered by a line of `width` pixels centred on `at`.
int firstRow(double at, int width) {
  // Width 1 at 10.6 covers row 10; width 2 at 10 starts at floor(9.5) = 9 and covers 9 and 10.
  return int(std::floor(at - (width - 1) / 2.0));
}

void fillSpan(RectFiller &p, bool horizontal, double across, double a, double b, const Stroke &s) {
  const int lo = roundPixel(std::min(a, b));
  const int hi = std::max(lo + 1, roundPixel(std::max(a, b)));
  const int row = firstRow(across, s.width);
  if (horizontal)
    p.fill(QRect(lo, row, hi - lo, s.width), s.rgba);
  else
    p.fill(QRect(row, lo, s.width, hi - lo), s.rgba);
}

// Larger translucent areas go to the engine's vectorised blending.
constexpr int kMaxDirectBlendPixels = 2048;

// `width` pixels of `value` in each of `rows` rows from `to`, `step` pixels
// apart. A frame fills some sixty thousand rows, most of them a candle's
// wick or body, a pixel or a few wide: each row takes a few stores, the last
// of them overlapping the one before where the width is not a multiple.
void fillRows(uint *to, int width, int rows, qsizetype step, uint value) {
  const uint four[4] = {value, value, value, value};
  const auto put = [&four](uint *at, int n) { std::memcpy(at, four, n * sizeof(uint)); };
  if (width >= 4) {
    for (; rows > 0; --rows, to += step) {
      for (int x = 0; x < width - 4; x += 4) put(to + x, 4);
      put(to + width - 4, 4);
    }
  } else if (width >= 2) {
    for (; rows > 0; --rows, to += step) {
      put(to, 2);
      put(to + width - 2, 2);
    }
  } else {
    for (; rows > 0; --rows, to += step) *to = value;
  }
}

}  // namespace

RectFiller::RectFiller(QPainter &painter) : _painter(&painter), _image(painter) {}

void RectFiller::_fill(const QRectF &rect, QRgb color, const QColor *original) {
  const auto throughPainter = [&] {
    _painter->fillRect(rect, original ? *original : QColor::fromRgba(color));
  };
  if (!_image.isOpen()) {
    throughPainter();
    return;
  }
  // Device pixels whose centres lie inside, as the raster engine fills.
  const QRect &bounds = _image.bounds();
  const int left = std::max(roundPixel(_image.deviceX(rect.left())), bounds.left());
  const int top = std::max(roundPixel(_image.deviceY(rect.top())), bounds.top());
  const int right = std::min(roundPixel(_image.deviceX(rect.right())), bounds.right() + 1);
  const int bottom = std::min(roundPixel(_image.deviceY(rect.bottom())), bounds.bottom() + 1);
  if (left >= right || top >= bottom) return;
  const uint src = qPremultiply(color);
  const uint alpha = qAlpha(src);
  if (alpha == 0) return;
  const int width = right - left;
  if (alpha == 255) {
    fillRows(_image.row(top) + left, width, bottom - top, _image.pixelsPerRow(), src);
    return;
  }
  if (width * (bottom - top) > kMaxDirectBlendPixels) {
    throughPainter();
    return;
  }
  // Translucent fills mostly lie over one colour (the background, a label's
  // box): each distinct pixel under them is blended once.
  const uint keep = 255 - alpha;
  uint under = _image.row(top)[left];
  uint blended = src + byteMul(under, keep);
  for (int y = top; y < bottom; ++y) {
    uint *row = _image.row(y) + left;
    for (int x = 0; x < width; ++x) {
      if (row[x] != under) {
        under = row[x];
        blended = src + byteMul(under, keep);
      }
      row[x] = blended;
    }
  }
}

// The longer extent picks the direction and the line stays at the coordinate of `from`, so (0,10)
// to (50,12) is drawn level at 10.
void fillAxisLine(RectFiller &p, QPointF from, QPointF to, double thickness, const QColor &color) {
  const bool horizontal = std::abs(to.y() - from.y()) <= std::abs(to.x() - from.x());
  const Stroke s = strokeOf(thickness, color);
  if (horizontal)
    fillSpan(p, true, from.y(), from.x(), to.x(), s);
  else
    fillSpan(p, false, from.x(), from.y(), to.y(), s);
}

void fillAxisDashes(RectFiller &p, QPointF from, QPointF to, double dash, double gap,
                    double thickness, const QColor &color) {
  const bool horizontal = std::abs(to.y() - from.y()) <= std::abs(to.x() - from.x());
  const double start = horizontal ? from.x() : from.y();
  const double end = horizontal ? to.x() : to.y();
  const double across = horizontal ? from.y() : from.x();
  const double length = std::abs(end - start);
  // The negated tests also turn away NaN.
  if (!(length > 0) || !(dash > 0) || !std::isfinite(length)) return;
  const double dir = end >= start ? 1 : -1;
  const Stroke s = strokeOf(thickness, color);
  // Bounds the number of dashes on a very long line: none starts 20000 or more from `from`.
  const double limit = std::min(length, 20000.0);
  // Length 9 with dash 4 and gap 2 gives 0-4 and 6-9, the last cut at the line's end.
  for (double at = 0; at < limit; at += dash + gap)
    fillSpan(p, horizontal, across, start + dir * at, start + dir * std::min(at + dash, length), s);
}

void fillLabelBox(RectFiller &p, const QRectF &box, QRgb color) {
  const int l = roundPixel(box.left()), r = roundPixel(box.right());
  const int t = roundPixel(box.top()), b = roundPixel(box.bottom());
  if (r - l < 3 || b - t < 3) {
    p.fill(QRect(l, t, std::max(r - l, 1), std::max(b - t, 1)), color);
    return;
  }
  p.fill(QRect(l + 1, t, r - l - 2, 1), color);
  p.fill(QRect(l, t + 1, r - l, b - t - 2), color);
  p.fill(QRect(l + 1, b - 1, r - l - 2, 1), color);
}

}  // namespace pq::chartdraw
