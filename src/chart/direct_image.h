#pragma once

#include <QPainter>
#include <QRect>
#include <QRgb>

namespace pq::chartdraw {

// The pixels of the image a painter draws into, for the chart's drawing to
// write them itself: the raster engine spends thousands of instructions of
// set-up on every small shape, and a chart draws about a thousand. Open only
// where writing them draws what the painter would: an ARGB32 premultiplied or
// RGB32 image, a transform that only scales evenly and moves, at most one
// clip rectangle, plain source-over at full opacity.
class DirectImage {
 public:
  explicit DirectImage(QPainter &painter);

  bool isOpen() const { return _bits != nullptr; }
  double scale() const { return _scale; }
  double deviceX(double x) const { return x * _scale + _dx; }
  double deviceY(double y) const { return y * _scale + _dy; }
  // The device pixels that may be written: the image within the clip.
  const QRect &bounds() const { return _bounds; }
  // The whole image, in device pixels.
  QSize size() const { return _size; }
  uint *row(int y) const { return reinterpret_cast<uint *>(_bits + y * _stride); }
  // From a pixel to the one below it.
  qsizetype pixelsPerRow() const { return _stride / qsizetype(sizeof(uint)); }

 private:
  uchar *_bits = nullptr;
  qsizetype _stride = 0;
  double _scale = 1;
  double _dx = 0;
  double _dy = 0;
  QRect _bounds;
  QSize _size;
};

// The raster engine's multiplication of a premultiplied pixel by a / 255, so
// that blends here match its own to the bit.
inline uint byteMul(uint x, uint a) {
  uint t = (x & 0xff00ff) * a;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
  x &= 0xff00ff00;
  return x | t;
}

// A premultiplied `src` over `dst`.
inline uint sourceOver(uint dst, uint src) {
  return src + byteMul(dst, 255 - qAlpha(src));
}

}  // namespace pq::chartdraw
