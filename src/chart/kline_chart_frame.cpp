#include "chart/kline_chart_frame.h"

#include "chart/kline_controller.h"

namespace pq {

QImage renderChartImage(KLineController &controller, QSize size, bool isLight) {
  return renderFrameImage<KLineChartFrame>(controller, size, isLight);
}

}  // namespace pq
