#include "chart/direct_image.h"

#include <QImage>
#include <QRegion>
#include <QTransform>

#include <cmath>

namespace pq::chartdraw {

DirectImage::DirectImage(QPainter &painter) {
  QPaintDevice *device = painter.device();
  if (device == nullptr || device->devType() != QInternal::Image) return;
  auto *image = static_cast<QImage *>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied &&
      image->format() != QImage::Format_RGB32)
    return;
  if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1)
    return;
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() != t.m22()) return;
  _size = image->size();
  _bounds = image->rect();
  if (painter.hasClipping()) {
    if (painter.clipRegion().rectCount() > 1) return;
    // The engine keeps the device pixels whose edges round into the clip.
    const QRectF r = t.mapRect(painter.clipBoundingRect());
    _bounds &= QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                     QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom())) - 1));
  }
  if (_bounds.isEmpty()) return;  // nothing to write; the painter draws nothing
  // The buffer the painter draws into; bits() could detach a shared image
  // away from it.
  _bits = const_cast<uchar *>(image->constBits());
  _stride = image->bytesPerLine();
  _scale = t.m11();
  _dx = t.dx();
  _dy = t.dy();
}

}  // namespace pq::chartdraw
