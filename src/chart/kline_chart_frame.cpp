#include "chart/kline_chart_frame.h"

#include "chart/kline_controller.h"

namespace pq {

KLineChartFrame::KLineChartFrame(KLineController &controller, bool isLight)
    : _controller(&controller),
      _painter(controller, isLight),
      _crosshair(controller, isLight),
      _listener(controller.addListener([this] { _stale = true; })) {}

void KLineChartFrame::setLight(bool isLight) {
  if (isLight == _painter.isLight()) return;
  _painter = KLinePainter(*_controller, isLight);
  _crosshair = KLineCrosshairPainter(*_controller, isLight);
  _stale = true;
}

void KLineChartFrame::resize(QSize size, qreal devicePixelRatio) {
  if (size == _size && devicePixelRatio == _ratio) return;
  _size = size;
  _ratio = devicePixelRatio;
  _stale = true;
}

const QImage &KLineChartFrame::staticPicture() {
  if (!_stale && !_picture.isNull()) return _picture;
  const QSize pixels = (QSizeF(_size) * _ratio).toSize();
  if (_picture.size() != pixels) {
    _picture = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  }
  _picture.setDevicePixelRatio(_ratio);
  QPainter p(&_picture);
  _painter.paint(p, QSizeF(_size));
  p.end();
  _stale = false;
  ++_staticPaints;
  return _picture;
}

void KLineChartFrame::paintCrosshair(QPainter &painter) {
  _crosshair.paint(painter, QSizeF(_size));
  ++_crosshairPaints;
}

void KLineChartFrame::render(QPainter &painter) {
  painter.drawImage(QPointF(0, 0), staticPicture());
  paintCrosshair(painter);
}

QImage renderChartImage(KLineController &controller, QSize size, bool isLight) {
  KLineChartFrame frame(controller, isLight);
  frame.resize(size);
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  frame.render(p);
  p.end();
  return out;
}

}  // namespace pq
