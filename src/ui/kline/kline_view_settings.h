#pragma once

#include "chart/kline_chart_config.h"
#include "wire/models/kline_period.h"

#include <QString>

#include <boost/json/object.hpp>

#include <optional>

namespace pq {

// Dual view: none, one chart beside the other, or one above the other.
enum class DualViewMode { none, vertical, horizontal };

QString dualViewModeName(DualViewMode mode);

// The K-line screen's view settings as stored under "kline_view_settings".
// Each market keeps its own period keys.
struct KLineViewSettings {
  static inline const QString storageKey = QStringLiteral("kline_view_settings");
  static constexpr double kMinSplitRatio = 0.2;
  static constexpr double kMaxSplitRatio = 0.8;

  QString period;
  QString period2;
  // The main chart shows 分时; `period` is the K-line period to go back to.
  bool intraday = false;
  DualViewMode dualViewMode = DualViewMode::none;
  bool crosshairLinked = false;
  double splitRatio = 0.5;
  bool showGap = false;
  bool showGridPrice = false;
  bool showHigherLevelBi = false;
  bool showLowerLevelBi = false;
  bool showBi = true;
  bool showZhongShu = true;
  SubIndicator subIndicator = SubIndicator::macd;
  std::optional<int> visibleCount;
  QString signalStrategyId;
  // The strategy and profile area under the charts is unfolded.
  bool detailExpanded = false;

  // Read for one market; absent keys take their defaults. A split ratio that
  // is not a number or lies outside 0.2..0.8 is brought into that range, so
  // a damaged setting cannot hide a chart.
  static KLineViewSettings fromJson(const boost::json::object &stored, MarketKind market);
  // `stored` with this market's keys written over it: the other market's
  // period keys and anything else already there are kept.
  boost::json::object mergeInto(const boost::json::object &stored, MarketKind market) const;

  // The settings object in the preference store; none without one.
  static std::optional<boost::json::object> load();
  // Merges into what is stored and writes it back.
  void save(MarketKind market) const;
};

}  // namespace pq
