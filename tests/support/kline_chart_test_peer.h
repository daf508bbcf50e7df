#pragma once

#include "ui/chart/chart_explanation_card.h"
#include "ui/chart/kline_chart.h"

namespace pq {

// Reaches the chart view's layers and explanation state.
class KLineChartTestPeer {
 public:
  explicit KLineChartTestPeer(KLineChart &chart) : _c(chart) {}
  int staticPaints() const { return _c._frame.staticPaints(); }
  int crosshairPaints() const { return _c._frame.crosshairPaints(); }
  void setHoverDelay(int ms) { _c._hoverTimer.setInterval(ms); }
  int hoverDelay() const { return _c._hoverTimer.interval(); }
  bool hoverPending() const { return _c._hoverTimer.isActive(); }
  void setLongPress(int ms) { _c._longPress.setInterval(ms); }
  ChartExplanationCard &card() const { return *_c._card; }
  bool tracking() const { return _c._crosshairTracking; }
  // The crosshair as the trader moves or removes it (reported to the chart's owner).
  void moveCrosshair(QPointF point) { _c._showCrosshairAt(point); }
  void removeCrosshair() { _c._hideCrosshair(); }

 private:
  KLineChart &_c;
};

}  // namespace pq
