#pragma once

#include "ui/kline/kline_page.h"

namespace pq {

// Reaches the K-line screen's steps behind its controls, so a test can tap a
// period tab, link the crosshairs, choose a strategy or await a refresh
// without finding the widgets first.
class KLinePageTestPeer {
 public:
  static void tapPeriod(KLinePage &page, KLineChartRole chart, const QString &period) {
    page._deferPeriodChange(page._slot(chart), period);
  }
  static void setCrosshairLinked(KLinePage &page, bool linked) { page._setCrosshairLinked(linked); }
  static void chooseSignalStrategy(KLinePage &page, const QString &id,
                                   const std::optional<ChanData> &snapshot) {
    page._onSignalStrategyChanged(id, snapshot);
  }
  static QCoro::Task<void> refresh(KLinePage &page) { return page._refreshData(); }
};

}  // namespace pq
