#include "chart/intraday_chart_frame.h"

#include "chart/intraday_controller.h"

namespace pq {

IntradayChartFrame::IntradayChartFrame(IntradayController &controller, bool isLight)
    : _controller(&controller),
      _painter(controller, isLight),
      _crosshair(controller, isLight),
      _listener(controller.addListener([this] { _stale = true; })) {}

void IntradayChartFrame::setLight(bool isLight) {
  if (isLight == _painter.isLight()) return;
  _painter = IntradayPainter(*_controller, isLight);
  _crosshair = IntradayCrosshairPainter(*_controller, isLight);
  _stale = true;
}

void IntradayChartFrame::resize(QSize size, qreal devicePixelRatio) {
  if (size == _size && devicePixelRatio == _ratio) return;
  _size = size;
  _ratio = devicePixelRatio;
  _stale = true;
}

const QImage &IntradayChartFrame::staticPicture() {
  if (!_stale && !_picture.isNull()) return _picture;
  const QSize pixels = (QSizeF(_size) * _ratio).toSize();
  if (_picture.size() != pixels)
    _picture = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  _picture.setDevicePixelRatio(_ratio);
  QPainter p(&_picture);
  _painter.paint(p, QSizeF(_size));
  p.end();
  _stale = false;
  ++_staticPaints;
  return _picture;
}

void IntradayChartFrame::paintCrosshair(QPainter &painter) {
  _crosshair.paint(painter, QSizeF(_size));
}

void IntradayChartFrame::render(QPainter &painter) {
  painter.drawImage(QPointF(0, 0), staticPicture());
  paintCrosshair(painter);
}

QImage renderIntradayImage(IntradayController &controller, QSize size, bool isLight) {
  IntradayChartFrame frame(controller, isLight);
  frame.resize(size);
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  frame.render(p);
  p.end();
  return out;
}

}  // namespace pq
