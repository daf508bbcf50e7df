/*
 * Holds the chart's display switches and makes changed copies of them. copyWith starts from the
 * present values and writes over those that Changes carries, so the original stays as it was.
 */
#pragma once

#include <optional>
#include <vector>

namespace pq {

// What the lower panel shows.
enum class SubIndicator { macd, vol };

// The chart's display switches (immutable; change through copyWith).
struct KLineChartConfig {
  bool showBi = true;
  bool showZhongShu = true;
  bool showGap = false;
  bool showGridPrice = false;
  bool showHigherLevelBi = false;
  bool showLowerLevelBi = false;
  SubIndicator subIndicator = SubIndicator::macd;
  std::vector<int> maPeriods;  // ascending

  // Fields of copyWith; an absent one keeps the present value.
  struct Changes {
    // Callers name just the fields they change, as in {.showGap = true}, in the order declared
    // here.
    std::optional<bool> showBi{};
    std::optional<bool> showZhongShu{};
    std::optional<bool> showGap{};
    std::optional<bool> showGridPrice{};
    std::optional<bool> showHigherLevelBi{};
    std::optional<bool> showLowerLevelBi{};
    std::optional<SubIndicator> subIndicator{};
    // A present but empty list removes all averages; an absent one keeps them.
    std::optional<std::vector<int>> maPeriods{};
  };

  KLineChartConfig copyWith(const Changes &c) const {
    KLineChartConfig out = *this;
    // The test asks whether a value was given, not what it is, so false can switch something off.
    if (c.showBi) out.showBi = *c.showBi;
    if (c.showZhongShu) out.showZhongShu = *c.showZhongShu;
    if (c.showGap) out.showGap = *c.showGap;
    if (c.showGridPrice) out.showGridPrice = *c.showGridPrice;
    if (c.showHigherLevelBi) out.showHigherLevelBi = *c.showHigherLevelBi;
    if (c.showLowerLevelBi) out.showLowerLevelBi = *c.showLowerLevelBi;
    if (c.subIndicator) out.subIndicator = *c.subIndicator;
    if (c.maPeriods) out.maPeriods = *c.maPeriods;
    return out;
  }

  bool operator==(const KLineChartConfig &) const = default;
};

}  // namespace pq
