#pragma once

#include "chart/direct_image.h"

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <cmath>

// Axis-aligned strokes and label boxes as whole-pixel rectangles. The raster
// engine fills those directly, where a line of fractional width or a rounded
// path goes through its stroker: tens of times the cost for the same look.
// A width below one pixel is drawn one pixel wide at that fraction of opacity.
namespace pq::chartdraw {

// std::lround's rounding (halves away from zero) without its call: a frame
// rounds some ten thousand edges. Far off the image it saturates.
inline int roundPixel(double v) {
  constexpr double kFar = 1 << 30;
  if (!(std::abs(v) < kFar)) return v > 0 ? int(kFar) : -int(kFar);
  const int whole = int(v);  // towards zero; v - whole is exact
  const double rest = v - whole;
  return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

// Fills rectangles straight into the image being painted when it can (see
// DirectImage): the raster engine spends thousands of instructions of set-up
// on every rectangle (and hands even a short dashed line to its thread
// pool), and a chart fills about a thousand small ones. Large translucent
// areas and every other case go to the painter. Blends exactly as the
// raster engine does.
class RectFiller {
 public:
  explicit RectFiller(QPainter &painter);
  void fill(const QRectF &rect, const QColor &color) { _fill(rect, color.rgba(), &color); }
  void fill(const QRectF &rect, QRgb color) { _fill(rect, color, nullptr); }
  void fill(const QRect &rect, const QColor &color) { fill(QRectF(rect), color); }
  void fill(const QRect &rect, QRgb color) { fill(QRectF(rect), color); }

 private:
  // `original`: the colour as given, for the painter (it keeps more than 8
  // bits of it).
  void _fill(const QRectF &rect, QRgb color, const QColor *original);

  QPainter *_painter;
  DirectImage _image;
};

// A horizontal or vertical line of `thickness` from `from` to `to`.
void fillAxisLine(RectFiller &f, QPointF from, QPointF to, double thickness, const QColor &color);

// Dashes of `dash` with gaps of `gap`, the first at `from`, along a
// horizontal or vertical line, on whole pixels.
void fillAxisDashes(RectFiller &f, QPointF from, QPointF to, double dash, double gap,
                    double thickness, const QColor &color);

// A label's filled box with its corners cut by a pixel (a radius of about 2).
void fillLabelBox(RectFiller &f, const QRectF &box, QRgb color);

}  // namespace pq::chartdraw
