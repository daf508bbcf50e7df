#pragma once

#include "chart/intraday_crosshair_painter.h"
#include "chart/intraday_painter.h"
#include "wire/util/listener_remover.h"

#include <QImage>
#include <QPainter>
#include <QSize>

namespace pq {

class IntradayController;

// The picture of one 分时 view: the static layers cached in an image (at the
// screen's pixel ratio), repainted only after the controller says the day
// changed, and the crosshair layer painted over it on every frame.
class IntradayChartFrame {
 public:
  IntradayChartFrame(IntradayController &controller, bool isLight);

  void setLight(bool isLight);
  bool isLight() const { return _painter.isLight(); }
  void resize(QSize size, qreal devicePixelRatio = 1);
  QSize size() const { return _size; }

  const QImage &staticPicture();
  void paintCrosshair(QPainter &painter);
  void render(QPainter &painter);
  bool staticStale() const { return _stale; }
  int staticPaints() const { return _staticPaints; }

 private:
  IntradayController *_controller;
  IntradayPainter _painter;
  IntradayCrosshairPainter _crosshair;
  QSize _size;
  qreal _ratio = 1;
  QImage _picture;
  bool _stale = true;
  int _staticPaints = 0;
  ListenerRemover _listener;
};

// The view as the client draws it, into an image of `size`.
QImage renderIntradayImage(IntradayController &controller, QSize size, bool isLight);

}  // namespace pq
