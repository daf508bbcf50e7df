#include "chart/intraday_chart_frame.h"

#include "chart/intraday_controller.h"

namespace pq {

QImage renderIntradayImage(IntradayController &controller, QSize size, bool isLight) {
  return renderFrameImage<IntradayChartFrame>(controller, size, isLight);
}

}  // namespace pq
