#pragma once

#include "wire/util/listener_remover.h"

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QSizeF>

namespace pq {

// The picture of one chart: every static layer cached in an image (at the
// screen's pixel ratio) that is repainted only after the controller says the
// chart changed, and the crosshair layer painted over it on every frame.
// `Painter` and `Crosshair` are the chart's two painters, each made from the
// controller and the theme, with paint(QPainter &, QSizeF).
template <typename Painter, typename Crosshair, typename Controller>
class ChartFrame {
 public:
  ChartFrame(Controller &controller, bool isLight)
      : _controller(&controller),
        _painter(controller, isLight),
        _crosshair(controller, isLight),
        _listener(controller.addListener([this] { _stale = true; })) {}
  ChartFrame(const ChartFrame &) = delete;
  ChartFrame &operator=(const ChartFrame &) = delete;

  void setLight(bool isLight) {
    if (isLight == _painter.isLight()) return;
    _painter = Painter(*_controller, isLight);
    _crosshair = Crosshair(*_controller, isLight);
    _stale = true;
  }
  bool isLight() const { return _painter.isLight(); }
  // Logical size and device pixel ratio of the picture.
  void resize(QSize size, qreal devicePixelRatio = 1) {
    if (size == _size && devicePixelRatio == _ratio) return;
    _size = size;
    _ratio = devicePixelRatio;
    _stale = true;
  }
  QSize size() const { return _size; }

  // The cached static picture, repainted first when stale.
  const QImage &staticPicture() {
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
  void paintCrosshair(QPainter &painter) {
    _crosshair.paint(painter, QSizeF(_size));
    ++_crosshairPaints;
  }
  // The static picture and the crosshair over it.
  void render(QPainter &painter) {
    painter.drawImage(QPointF(0, 0), staticPicture());
    paintCrosshair(painter);
  }
  bool staticStale() const { return _stale; }

  // How often each layer was painted; a pointer move must not count as static.
  int staticPaints() const { return _staticPaints; }
  int crosshairPaints() const { return _crosshairPaints; }

 private:
  Controller *_controller;
  Painter _painter;
  Crosshair _crosshair;
  QSize _size;
  qreal _ratio = 1;
  QImage _picture;
  bool _stale = true;
  int _staticPaints = 0;
  int _crosshairPaints = 0;
  ListenerRemover _listener;
};

// The chart as the client draws it, into an image of `size` (no crosshair
// unless the controller shows one).
template <typename Frame, typename Controller>
QImage renderFrameImage(Controller &controller, QSize size, bool isLight) {
  Frame frame(controller, isLight);
  frame.resize(size);
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  frame.render(p);
  p.end();
  return out;
}

}  // namespace pq
