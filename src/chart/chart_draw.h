#pragma once

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>

// Axis-aligned strokes and label boxes as whole-pixel rectangles. The raster
// engine fills those directly, where a line of fractional width or a rounded
// path goes through its stroker: tens of times the cost for the same look.
// A width below one pixel is drawn one pixel wide at that fraction of opacity.
namespace pq::chartdraw {

// Fills rectangles straight into the image being painted when it can (an
// ARGB32 premultiplied or RGB32 image, a transform that only scales by the
// pixel ratio and moves, at most a rectangular clip, plain source-over): the
// raster engine spends thousands of instructions of set-up on every
// rectangle (and hands even a short dashed line to its thread pool), and a
// chart fills about a thousand small ones. Large translucent areas and every
// other case go to the painter. Blends exactly as the raster engine does.
class RectFiller {
 public:
  explicit RectFiller(QPainter &painter);
  void fill(const QRectF &rect, const QColor &color);
  void fill(const QRect &rect, const QColor &color) { fill(QRectF(rect), color); }

 private:
  QPainter *_painter;
  uchar *_bits = nullptr;  // null: through the painter
  qsizetype _stride = 0;
  double _scale = 1;
  double _dx = 0;
  double _dy = 0;
  QRect _bounds;  // device pixels that may be written
};

// A horizontal or vertical line of `thickness` from `from` to `to`.
void fillAxisLine(RectFiller &f, QPointF from, QPointF to, double thickness, const QColor &color);

// A one-pixel pen of dashes `dash` long with gaps of `gap`, starting with a
// dash at each line's start. Cosmetic, so the raster engine's thin-line
// stroker draws a whole dashed line in one call.
QPen dashedPen(const QColor &color, double dash, double gap);

// Dashes of `dash` with gaps of `gap`, the first at `from`, along a
// horizontal or vertical line, on whole pixels.
void fillAxisDashes(RectFiller &f, QPointF from, QPointF to, double dash, double gap,
                    double thickness, const QColor &color);

// A label's filled box with its corners cut by a pixel (a radius of about 2).
void fillLabelBox(RectFiller &f, const QRectF &box, const QColor &color);

}  // namespace pq::chartdraw
