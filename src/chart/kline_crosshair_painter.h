#pragma once

#include "chart/chart_text_cache.h"

#include <QPainter>
#include <QSizeF>
#include <QString>

namespace pq {

class KLineController;

// Draws only the crosshair, its bar highlight and its price and time labels,
// on a transparent layer over the chart: it reads the layout of the last
// full paint, so a pointer move never repaints the chart itself.
class KLineCrosshairPainter {
 public:
  KLineCrosshairPainter(const KLineController &controller, bool isLight);

  bool shouldRepaint(const KLineCrosshairPainter &old) const {
    return old._controller != _controller || old._isLight != _isLight;
  }
  void paint(QPainter &painter, QSizeF size);

 private:
  const KLineController *_controller;
  bool _isLight;
  ChartTextCache _texts;
};

// "10.50 +5.00%" against a reference price above 0, else "10.50".
QString formatCrosshairPriceLabel(double price, double referencePrice);

}  // namespace pq
