#pragma once

#include "chart/chart_legend.h"
#include "chart/chart_text_cache.h"

#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace pq {

class KLineController;

// Draws only the crosshair, its bar highlight, its price and time labels and
// the value legends of its bar, on a transparent layer over the chart: it
// reads the layout of the last full paint, so a pointer move never repaints
// the chart itself.
class KLineCrosshairPainter {
 public:
  KLineCrosshairPainter(const KLineController &controller, bool isLight);

  bool shouldRepaint(const KLineCrosshairPainter &old) const {
    return old._controller != _controller || old._isLight != _isLight;
  }
  void paint(QPainter &painter, QSizeF size);

 private:
  void _drawLegend(QPainter &p, const QRectF &place, const std::vector<LegendItem> &items);

  const KLineController *_controller;
  bool _isLight;
  ChartTextCache _texts;
};

// "10.50 +5.00%" against a reference price above 0, else "10.50".
QString formatCrosshairPriceLabel(double price, double referencePrice);

}  // namespace pq
