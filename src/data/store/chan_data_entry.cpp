/*
 * Turns a stored entry into the snapshot given to readers, and keeps the ascending flag in step
 * with the bar list it describes.
 */
#include "data/store/chan_data_entry.h"

namespace pq {

ChanData ChanDataEntry::toChanData() const {
  ChanData d;
  d.bars = SharedList<ChanBar>(std::shared_ptr<const std::vector<ChanBar>>(bars));
  d.fractals = fractals;
  d.zhongshu = zhongshu;
  d.wght = wght;
  d.currentSignal = currentSignal;
  d.trendState = trendState;
  d.centerPhase = centerPhase;
  d.structureOpportunities = structureOpportunities;
  d.currentStructureOpportunities = currentStructureOpportunities;
  d.signalStrategies = signalStrategies;
  d.defaultSignalStrategyId = defaultSignalStrategyId;
  d.signalStrategyResults = signalStrategyResults;
  return d;
}

void ChanDataEntry::setBars(std::vector<ChanBar> list) {
  // Checked before the move on the next line empties the list.
  barsAscending = hasAscendingIndices(list);
  bars = std::make_shared<std::vector<ChanBar>>(std::move(list));
}

bool hasAscendingIndices(const std::vector<ChanBar> &bars) {
  // Equal neighbours fail as well: 3, 4, 4 is not ascending. Empty and single-bar lists pass.
  for (std::size_t i = 1; i < bars.size(); ++i) {
    if (bars[i].index <= bars[i - 1].index) return false;
  }
  return true;
}

}  // namespace pq
