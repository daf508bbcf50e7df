#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pq {

// The bar of one chart that stands for the bar another chart's crosshair
// marks, for linked crosshairs across periods. Intraday bars are stamped at
// their end; a bar whose time has no time of day (`wholeDays`) stands for
// its whole trading day.
//
// - From a whole-day bar: that day's last bar (its close), else the last bar
//   of the nearest earlier day.
// - Onto whole-day bars: the bar of the day the moment falls in, else the
//   nearest earlier day's.
// - Intraday to intraday: the bar whose span holds the moment, else the
//   last bar before it (a session the chart lacks).
// A moment before every bar gives the first bar. `times` ascend; 0 marks a
// bar without a time, which is never chosen. None without a timed bar.
std::optional<int> linkedBarIndex(const std::vector<std::int64_t> &times, bool wholeDays,
                                  std::int64_t sourceTime, bool sourceWholeDay);

// Whether a bar time text names a day only ("2024-03-15").
bool isWholeDayTimeText(const QString &text);

}  // namespace pq
