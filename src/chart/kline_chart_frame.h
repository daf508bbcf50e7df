#pragma once

#include "chart/chart_frame.h"
#include "chart/kline_crosshair_painter.h"
#include "chart/kline_painter.h"

namespace pq {

class KLineController;

// The picture of one candlestick chart (see ChartFrame).
class KLineChartFrame : public ChartFrame<KLinePainter, KLineCrosshairPainter, KLineController> {
 public:
  using ChartFrame::ChartFrame;
};

// The chart as the client draws it, into an image of `size` (no crosshair
// unless the controller shows one).
QImage renderChartImage(KLineController &controller, QSize size, bool isLight);

}  // namespace pq
