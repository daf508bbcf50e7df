/*
 * Turns axis-aligned lines, dashes and label boxes into filled rectangles. The free functions
 * round their logical coordinates and pass rectangles to RectFiller::fill, which scales them to
 * device pixels and writes them into the image, or hands them to the painter. The constructor
 * chooses between the two once and copies the transform and clip, so a filler has to be made after
 * the painter's state is set, and not used once that state changes or the image's buffer moves.
 */
#include "chart/chart_draw.h"

#include <QImage>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace pq::chartdraw {
namespace {

struct Stroke {
  int width;
  QColor color;
};

// Thickness 0.5 gives one pixel at half the colour's alpha, 2.5 gives three pixels at full alpha,
// and a negative thickness becomes fully transparent.
Stroke strokeOf(double thickness, const QColor &color) {
  if (thickness >= 1) return {int(std::lround(thickness)), color};
  QColor faded = color;
  faded.setAlphaF(float(color.alphaF() * std::max(thickness, 0.0)));
  return {1, faded};
}

// Rows (or columns) covered by a line of `width` pixels centred on `at`.
int firstRow(double at, int width) {
  // Width 1 at 10.6 covers row 10; width 2 at 10 starts at floor(9.5) = 9 and covers 9 and 10.
  return int(std::floor(at - (width - 1) / 2.0));
}

void fillSpan(RectFiller &p, bool horizontal, double across, double a, double b, const Stroke &s) {
  const int lo = int(std::lround(std::min(a, b)));
  // The ends may come in either order, and a span that rounds to nothing still gets one pixel.
  const int hi = std::max(lo + 1, int(std::lround(std::max(a, b))));
  const int row = firstRow(across, s.width);
  if (horizontal)
    p.fill(QRect(lo, row, hi - lo, s.width), s.color);
  else
    p.fill(QRect(row, lo, s.width, hi - lo), s.color);
}

// The raster engine's multiplication of a premultiplied pixel by a / 255, so
// that blends here match its own to the bit.
inline uint byteMul(uint x, uint a) {
  // Two channels are handled at once, 16 bits apart so their products can't run into each other.
  // Each product v is divided by 255 as (v + (v >> 8) + 128) >> 8: for 255 * 128 = 32640 that is
  // (32640 + 127 + 128) >> 8 = 128.
  uint t = (x & 0xff00ff) * a;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
  x &= 0xff00ff00;
  return x | t;
}

// Larger translucent areas go to the engine's vectorised blending.
constexpr int kMaxDirectBlendPixels = 2048;

}  // namespace

// Every early return leaves _bits null, which sends all later fills through the painter.
RectFiller::RectFiller(QPainter &painter) : _painter(&painter) {
  QPaintDevice *device = painter.device();
  if (device == nullptr || device->devType() != QInternal::Image) return;
  auto *image = static_cast<QImage *>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied &&
      image->format() != QImage::Format_RGB32)
    return;
  if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1)
    return;
  const QTransform t = painter.deviceTransform();
  // Rotation and shear would turn a rectangle into another shape, and the single _scale needs
  // equal factors on both axes.
  if (t.type() > QTransform::TxScale || t.m11() != t.m22()) return;
  _bounds = image->rect();
  if (painter.hasClipping()) {
    const QRegion clip = painter.clipRegion();
    if (clip.rectCount() > 1) return;
    // The clip region is in logical coordinates, while _bounds is in device pixels.
    _bounds &= t.mapRect(QRectF(clip.boundingRect())).toAlignedRect();
  }
  // The buffer the painter draws into; bits() could detach a shared image
  // away from it.
  _bits = const_cast<uchar *>(image->constBits());
  _stride = image->bytesPerLine();
  _scale = t.m11();
  _dx = t.dx();
  _dy = t.dy();
}

// Edges are rounded, not sizes, so rectangles sharing an edge neither overlap nor leave a gap. At
// scale 2, left 1.2 and right 3.6 become 2 and 7, so pixels 2 to 6 are filled; the -1 is there
// because QRect's corners are inclusive. The intersection with _bounds keeps writes inside the
// image.
void RectFiller::fill(const QRectF &rect, const QColor &color) {
  if (_bits == nullptr) {
    _painter->fillRect(rect, color);
    return;
  }
  // Device pixels whose centres lie inside, as the raster engine fills.
  const QRect r = QRect(QPoint(int(std::lround(rect.left() * _scale + _dx)),
                               int(std::lround(rect.top() * _scale + _dy))),
                        QPoint(int(std::lround(rect.right() * _scale + _dx)) - 1,
                               int(std::lround(rect.bottom() * _scale + _dy)) - 1)) &
                  _bounds;
  if (r.isEmpty()) return;
  const uint src = qPremultiply(color.rgba());
  const uint alpha = qAlpha(src);
  if (alpha == 0) return;
  // 64 by 32 pixels is still blended here; 64 by 33 goes to the painter, with the unrounded
  // rectangle.
  if (alpha != 255 && r.width() * r.height() > kMaxDirectBlendPixels) {
    _painter->fillRect(rect, color);
    return;
  }
  for (int y = r.top(); y <= r.bottom(); ++y) {
    uint *row = reinterpret_cast<uint *>(_bits + y * _stride) + r.left();
    if (alpha == 255) {
      std::fill_n(row, r.width(), src);
    } else {
      const uint keep = 255 - alpha;
      // Source-over on premultiplied pixels: the source plus what its alpha leaves of the old
      // pixel.
      for (int x = 0; x < r.width(); ++x) row[x] = src + byteMul(row[x], keep);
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

QPen dashedPen(const QColor &color, double dash, double gap) {
  QPen pen(color, 1);
  pen.setCosmetic(true);
  // Flat caps keep each dash at its length; square ones would reach into the gaps.
  pen.setCapStyle(Qt::FlatCap);
  pen.setDashPattern({dash, gap});
  return pen;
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

void fillLabelBox(RectFiller &p, const QRectF &box, const QColor &color) {
  const int l = int(std::lround(box.left())), r = int(std::lround(box.right()));
  const int t = int(std::lround(box.top())), b = int(std::lround(box.bottom()));
  // Too small to lose its corners, so it is filled whole, at least one pixel each way.
  if (r - l < 3 || b - t < 3) {
    p.fill(QRect(l, t, std::max(r - l, 1), std::max(b - t, 1)), color);
    return;
  }
  // The three parts don't overlap, so a translucent colour is blended just once per pixel. A box
  // 10 wide and 5 high gets 8 pixels, three full rows, then 8 again.
  p.fill(QRect(l + 1, t, r - l - 2, 1), color);
  p.fill(QRect(l, t + 1, r - l, b - t - 2), color);
  p.fill(QRect(l + 1, b - 1, r - l - 2, 1), color);
}

}  // namespace pq::chartdraw
