#pragma once

#include "chart/chart_legend.h"
#include "chart/chart_text_cache.h"

#include <QPainter>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace pq {

class IntradayController;
struct IntradayDay;

// Draws the 分时 view's crosshair layer on a transparent layer over its
// static picture: the read-out of one minute along the top (its time,
// price, percent, average price and volume: the crosshair's minute, else
// the last), and with the crosshair its lines, the price on the left axis,
// the percent on the right and the time on the bottom.
class IntradayCrosshairPainter {
 public:
  IntradayCrosshairPainter(const IntradayController &controller, bool isLight);

  void paint(QPainter &painter, QSizeF size);

  // The read-out of the minute `slot`, as drawn along the top.
  static std::vector<LegendItem> legendItems(const IntradayDay &day, int slot, bool isLight);

 private:
  const IntradayController *_controller;
  bool _isLight;
  ChartTextCache _texts;
};

}  // namespace pq
