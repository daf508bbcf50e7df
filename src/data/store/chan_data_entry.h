#pragma once

#include "wire/models/kline_chan.h"

#include <memory>
#include <optional>
#include <vector>

namespace pq {

// The store's mutable record of one key. The bar vector is shared with the
// snapshots handed out: tail merges change it in place; every other change
// replaces a list or field and leaves earlier snapshots as they were.
inline constexpr unsigned kUnreadableBars = 1;
inline constexpr unsigned kUnreadableFractals = 2;
inline constexpr unsigned kUnreadablePivots = 4;

struct ChanDataEntry {
  std::shared_ptr<std::vector<ChanBar>> bars = std::make_shared<std::vector<ChanBar>>();
  SharedList<ChanFractal> fractals;
  SharedList<ChanZhongShu> zhongshu;
  ChanGridPayload wght;
  std::optional<ChanStructureSignal> currentSignal;
  QString trendState = QStringLiteral("Unknown");
  QString centerPhase = QStringLiteral("NoCenter");
  QList<ChanSignalOpportunity> structureOpportunities;
  QList<ChanSignalOpportunity> currentStructureOpportunities;
  QList<ChanSignalStrategyDescriptor> signalStrategies;
  QString defaultSignalStrategyId;
  QMap<QString, ChanSignalStrategyLevelData> signalStrategyResults;
  std::optional<QList<BuySignal>> signals;  // only on "<code>_signals" keys
  // Bar indices strictly increase, so merges may search them by bisection.
  bool barsAscending = true;
  // Lists (kUnreadable...) that lost records which could not be read.
  unsigned unreadableLists = 0;

  ChanData toChanData() const;
  void setBars(std::vector<ChanBar> list);
};

bool hasAscendingIndices(const std::vector<ChanBar> &bars);

}  // namespace pq
