#pragma once

#include "chart/chart_frame.h"
#include "chart/intraday_crosshair_painter.h"
#include "chart/intraday_painter.h"

namespace pq {

class IntradayController;

// The picture of one 分时 view (see ChartFrame).
class IntradayChartFrame
    : public ChartFrame<IntradayPainter, IntradayCrosshairPainter, IntradayController> {
 public:
  using ChartFrame::ChartFrame;
};

// The view as the client draws it, into an image of `size`.
QImage renderIntradayImage(IntradayController &controller, QSize size, bool isLight);

}  // namespace pq
