#pragma once

#include "chart/kline_crosshair_painter.h"
#include "chart/kline_painter.h"
#include "wire/util/listener_remover.h"

#include <QImage>
#include <QPainter>
#include <QSize>

namespace pq {

class KLineController;

// The picture of one chart: every static layer cached in an image (at the
// screen's pixel ratio) that is repainted only after the controller says the
// chart changed, and the crosshair layer painted over it on every frame.
class KLineChartFrame {
 public:
  KLineChartFrame(KLineController &controller, bool isLight);

  void setLight(bool isLight);
  bool isLight() const { return _painter.isLight(); }
  // Logical size and device pixel ratio of the picture.
  void resize(QSize size, qreal devicePixelRatio = 1);
  QSize size() const { return _size; }

  // The cached static picture, repainted first when stale.
  const QImage &staticPicture();
  // The static picture and the crosshair over it.
  void render(QPainter &painter);
  void paintCrosshair(QPainter &painter);
  bool staticStale() const { return _stale; }

  // How often each layer was painted; a pointer move must not count as static.
  int staticPaints() const { return _staticPaints; }
  int crosshairPaints() const { return _crosshairPaints; }

 private:
  KLineController *_controller;
  KLinePainter _painter;
  KLineCrosshairPainter _crosshair;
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
QImage renderChartImage(KLineController &controller, QSize size, bool isLight);

}  // namespace pq
