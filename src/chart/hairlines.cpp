#include "chart/hairlines.h"

#include <QPen>

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pq::chartdraw {
namespace {

// Device coordinates are taken in 64ths of a pixel, as the engine takes
// them; beyond this a line is left to the painter rather than overflow.
constexpr double kMaxDevice = double(1 << 22);

qint64 fixed(double v) {
  const double scaled = v * 64;
  const auto whole = qint64(scaled);
  return whole > scaled ? whole - 1 : whole;  // floor, without a call
}

// Whole pixels below and above a coordinate in 64ths.
qint64 floorPixel(qint64 v) {
  return v >> 6;
}
qint64 ceilPixel(qint64 v) {
  return -((-v) >> 6);
}

QPen cosmeticPen(QRgb color, int dash, int gap) {
  QPen pen(QColor::fromRgba(color), 1);
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::FlatCap);
  if (dash > 0) pen.setDashPattern({double(dash), double(gap)});
  return pen;
}

bool withinRange(QPointF p) {
  return std::abs(p.x()) < kMaxDevice && std::abs(p.y()) < kMaxDevice;
}

// The engine cuts a line to its image, widened by a pixel each way, before
// it steps along it: a dashed line that begins off the image counts its
// dashes from where it enters. False when nothing of it is left.
bool cutToImage(QPointF &from, QPointF &to, QSize size) {
  const double lo[2] = {-1, -1};
  const double hi[2] = {size.width() + 1.0, size.height() + 1.0};
  const double start[2] = {from.x(), from.y()};
  const double delta[2] = {to.x() - from.x(), to.y() - from.y()};
  if (std::min(start[0], start[0] + delta[0]) >= lo[0] &&
      std::max(start[0], start[0] + delta[0]) <= hi[0] &&
      std::min(start[1], start[1] + delta[1]) >= lo[1] &&
      std::max(start[1], start[1] + delta[1]) <= hi[1])
    return true;
  double enter = 0, leave = 1;
  for (int k = 0; k < 2; ++k) {
    if (delta[k] == 0) {
      if (start[k] < lo[k] || start[k] > hi[k]) return false;
      continue;
    }
    const double a = (lo[k] - start[k]) / delta[k], b = (hi[k] - start[k]) / delta[k];
    enter = std::max(enter, std::min(a, b));
    leave = std::min(leave, std::max(a, b));
  }
  if (enter > leave) return false;
  const QPointF origin = from, along = to - from;
  if (enter > 0) from = origin + along * enter;
  if (leave < 1) to = origin + along * leave;
  return true;
}

inline void blend(uint &pixel, uint shade) {
  pixel = shade + byteMul(pixel, 255 - qAlpha(shade));
}

// blend() of two pixels across a line, the four channels of both at once
// where the processor has the lanes: a chart's lines cover some sixty
// thousand such pairs a frame. `adjacent`: `lower` is the pixel after `upper`.
template <bool adjacent>
inline void blendPair(uint *upper, uint *lower, const quint16 *keep, quint64 shades) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i under =
      adjacent ? _mm_loadl_epi64(reinterpret_cast<const __m128i *>(upper))
               : _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(*upper)), _mm_cvtsi32_si128(int(*lower)));
  // byteMul per channel: t = x * k, then (t + t / 256 + 128) / 256.
  __m128i t = _mm_mullo_epi16(_mm_unpacklo_epi8(under, zero),
                              _mm_load_si128(reinterpret_cast<const __m128i *>(keep)));
  t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)),
                     8);
  // No channel passes 255, so adding bytes adds the pixels.
  const __m128i out = _mm_add_epi8(_mm_packus_epi16(t, zero),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&shades)));
  if constexpr (adjacent) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(upper), out);
  } else {
    *upper = uint(_mm_cvtsi128_si32(out));
    *lower = uint(_mm_cvtsi128_si32(_mm_srli_si128(out, 4)));
  }
#else
  (void)keep;
  blend(*upper, uint(shades));
  blend(*lower, uint(shades >> 32));
#endif
}

}  // namespace

Hairlines::Hairlines(QPainter &painter) : _painter(&painter), _image(painter) {}

void Hairlines::drawLines(const QLineF *lines, int count, QRgb color, int dash, int gap) {
  if (count <= 0) return;
  if (!_image.isOpen() || dash < 0 || gap < 0) {
    _throughPainter(lines, count, color, dash, gap);
    return;
  }
  if (qAlpha(color) == 0) return;
  _setColor(color);
  const Pattern pattern{dash, dash > 0 ? dash + gap : 0};
  for (int i = 0; i < count; ++i) {
    const QPointF a(_image.deviceX(lines[i].x1()), _image.deviceY(lines[i].y1()));
    const QPointF b(_image.deviceX(lines[i].x2()), _image.deviceY(lines[i].y2()));
    if (withinRange(a) && withinRange(b))
      _line(a, b, pattern);
    else
      _throughPainter(&lines[i], 1, color, dash, gap);
  }
}

void Hairlines::drawPolyline(const QPointF *points, int count, QRgb color) {
  // One pixel wide only at a pixel ratio of 1; wider, the engine strokes
  // the outline, and the painter draws it. The thin-line stroker draws a
  // polyline segment by segment: where two meet, each blends its share.
  if (count < 2) return;
  if (!_image.isOpen() || _image.scale() != 1) {
    _painter->save();
    _painter->setRenderHint(QPainter::Antialiasing, true);
    _painter->setPen(QPen(QColor::fromRgba(color), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    _painter->drawPolyline(points, count);
    _painter->restore();
    return;
  }
  if (qAlpha(color) == 0) return;
  _setColor(color);
  QPointF from(_image.deviceX(points[0].x()), _image.deviceY(points[0].y()));
  for (int i = 1; i < count; ++i) {
    const QPointF to(_image.deviceX(points[i].x()), _image.deviceY(points[i].y()));
    if (withinRange(from) && withinRange(to)) {
      _line(from, to, {});
    } else {
      const QLineF segment(points[i - 1], points[i]);
      _throughPainter(&segment, 1, color, 0, 0);
    }
    from = to;
  }
}

void Hairlines::_throughPainter(const QLineF *lines, int count, QRgb color, int dash, int gap) {
  _painter->save();
  _painter->setRenderHint(QPainter::Antialiasing, true);
  _painter->setPen(cosmeticPen(color, dash, gap));
  _painter->drawLines(lines, count);
  _painter->restore();
}

void Hairlines::_setColor(QRgb color) {
  if (color == _color) return;
  _color = color;
  const uint premultiplied = qPremultiply(color);
  for (uint a = 0; a < 256; ++a) _shades[a] = byteMul(premultiplied, a);
  for (uint f = 0; f < 256; ++f) {
    const uint upper = _shades[255 - f], lower = _shades[f];
    Pair &pair = _pairs[f];
    std::fill_n(pair.keep.begin(), 4, quint16(255 - qAlpha(upper)));
    std::fill_n(pair.keep.begin() + 4, 4, quint16(255 - qAlpha(lower)));
    pair.shades = upper | quint64(lower) << 32;
  }
}

void Hairlines::_line(QPointF from, QPointF to, Pattern pattern) {
  if (!cutToImage(from, to, _image.size())) return;
  if (from == to) {  // a dot, as the engine draws a line of no length
    const int x = int(fixed(from.x() + 0.5) >> 6), y = int(fixed(from.y() + 0.5) >> 6);
    if (_image.bounds().contains(x, y)) blend(_image.row(y)[x], _shades[255]);
    return;
  }
  const qint64 x0 = fixed(from.x()), y0 = fixed(from.y());
  const qint64 x1 = fixed(to.x()), y1 = fixed(to.y());
  if (std::abs(x1 - x0) >= std::abs(y1 - y0))
    _span<false>(x0, y0, x1, y1, pattern);
  else
    _span<true>(y0, x0, y1, x1, pattern);
}

// A line along its longer (major) axis, in 64ths of a pixel.
template <bool steep>
void Hairlines::_span(qint64 major0, qint64 minor0, qint64 major1, qint64 minor1, Pattern pattern) {
  if (major0 == major1) return;  // shorter than the grid of 64ths
  // Dashes count whole pixels from the first one whose centre the line
  // reaches from its start, whichever way it runs.
  const bool reversed = major1 < major0;
  const qint64 anchor = reversed ? ceilPixel(major0 - 32) - 1 : ceilPixel(major0 - 32);
  if (reversed) {
    std::swap(major0, major1);
    std::swap(minor0, minor1);
  }
  const QRect &bounds = _image.bounds();
  const qint64 first = std::max(floorPixel(major0), qint64(steep ? bounds.top() : bounds.left()));
  const qint64 last =
      std::min(floorPixel(major1 - 1), qint64(steep ? bounds.bottom() : bounds.right()));
  if (first > last) return;

  // Across: the centre at each pixel's middle, less half a pixel, in 16.16.
  const qint64 slope = ((minor1 - minor0) * 65536) / (major1 - major0);
  qint64 across = minor0 * 1024 + (((first * 64 + 32 - major0) * slope) >> 6) - 32768;
  if (pattern.period == 0) {
    _pixels<steep>(first, last, across, slope, major0, major1);
    return;
  }
  // The phase of each pixel in the pattern, counted upwards: a line drawn
  // backwards has its dashes' first pixels at their upper ends.
  const qint64 base = reversed ? anchor - pattern.dash + 1 : anchor;
  qint64 phase = (first - base) % pattern.period;
  if (phase < 0) phase += pattern.period;
  for (qint64 at = first; at <= last;) {
    const qint64 run = phase < pattern.dash ? std::min(pattern.dash - phase, last - at + 1)
                                            : pattern.period - phase;
    if (phase < pattern.dash) _pixels<steep>(at, at + run - 1, across, slope, major0, major1);
    at += run;
    across += run * slope;
    phase = phase + run == pattern.period ? 0 : phase + run;
  }
}

// The pixels `first` to `last` along the major axis of a line from `start`
// to `end` (64ths), `across` its centre at the first.
template <bool steep>
void Hairlines::_pixels(qint64 first, qint64 last, qint64 across, qint64 slope, qint64 start,
                        qint64 end) {
  // The line's two end pixels, which it may cover in part.
  if (first == floorPixel(start)) {
    _pixel<steep>(first, across, std::min(end, first * 64 + 64) - start);
    ++first;
    across += slope;
  }
  if (last == floorPixel(end - 1) && last >= first) {
    _pixel<steep>(last, across + (last - first) * slope, end - std::max(start, last * 64));
    --last;
  }
  if (first > last) return;
  // Between them, whole pixels: both across the line at once where both lie
  // inside the bounds.
  const QRect &bounds = _image.bounds();
  const int lo = steep ? bounds.left() : bounds.top();
  const auto inside = unsigned(steep ? bounds.width() - 1 : bounds.height() - 1);
  const qsizetype rows = _image.pixelsPerRow();
  uint *line = steep ? _image.row(int(first)) : _image.row(0) + first;
  for (qint64 at = first; at <= last; ++at, across += slope, line += steep ? rows : 1) {
    const int near = int(across >> 16);
    if (unsigned(near - lo) >= inside) {
      _pixel<steep>(at, across, 64);
      continue;
    }
    const Pair &pair = _pairs[(across >> 8) & 0xff];
    uint *upper = steep ? line + near : line + near * rows;
    blendPair<steep>(upper, upper + (steep ? 1 : rows), pair.keep.data(), pair.shades);
  }
}

// The two pixels across the line at `at`, `cover` 64ths of the way along,
// each if it lies inside the bounds.
template <bool steep>
void Hairlines::_pixel(qint64 at, qint64 across, qint64 cover) {
  const int near = int(across >> 16);
  const auto below = uint(across >> 8) & 0xff;
  const uint shares[2] = {((255 - below) * uint(cover)) >> 6, (below * uint(cover)) >> 6};
  for (int k = 0; k < 2; ++k) {
    const int x = steep ? near + k : int(at), y = steep ? int(at) : near + k;
    if (_image.bounds().contains(x, y)) blend(_image.row(y)[x], _shades[shares[k]]);
  }
}

}  // namespace pq::chartdraw
