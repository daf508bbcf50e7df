#pragma once

#include "chart/direct_image.h"

#include <QLineF>
#include <QPainter>
#include <QPointF>
#include <QRgb>

#include <array>

namespace pq::chartdraw {

// Antialiased lines one device pixel wide, solid or dashed, written straight
// into the image as the raster engine's thin-line stroker draws them: along
// the longer axis each pixel takes its share of the line's length, across it
// the line's centre splits between the two nearest pixels. Through the
// engine, every dashed line and every short segment of a moving average pays
// its set-up; here it costs the pixels it covers. Where the painter's target
// cannot be written directly the painter draws them, with the same pens.
class Hairlines {
 public:
  explicit Hairlines(QPainter &painter);

  // Each line on its own, in a cosmetic one-pixel pen: solid (dash 0) or in
  // dashes of `dash` device pixels with gaps of `gap`, counted along the
  // line's longer axis from a dash at its start.
  void drawLines(const QLineF *lines, int count, QRgb color, int dash = 0, int gap = 0);
  // Segments joining `points`, in a pen one unit wide with flat ends and
  // round joins: one device pixel at a pixel ratio of 1.
  void drawPolyline(const QPointF *points, int count, QRgb color);

 private:
  struct Pattern {
    int dash = 0;    // pixels on, then off to the end of the period
    int period = 0;  // 0: solid
  };
  void _throughPainter(const QLineF *lines, int count, QRgb color, int dash, int gap);
  void _setColor(QRgb color);
  void _line(QPointF from, QPointF to, Pattern pattern);
  template <bool steep>
  void _span(qint64 major0, qint64 minor0, qint64 major1, qint64 minor1, Pattern pattern);
  template <bool steep>
  void _pixels(qint64 first, qint64 last, qint64 across, qint64 slope, qint64 start, qint64 end);
  template <bool steep>
  void _pixel(qint64 at, qint64 across, qint64 cover);

  // What two pixels across a line take where the lower one is covered by
  // f / 255 and the upper one by the rest: for each channel of both, the
  // share of the pixel kept, then the colour laid over it.
  struct Pair {
    alignas(16) std::array<quint16, 8> keep;
    quint64 shades;  // the upper pixel's in the low half
  };

  QPainter *_painter;
  DirectImage _image;
  QRgb _color = 0;
  std::array<uint, 256> _shades{};  // the colour at each coverage, premultiplied
  std::array<Pair, 256> _pairs{};   // by f
};

}  // namespace pq::chartdraw
