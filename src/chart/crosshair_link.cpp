#include "chart/crosshair_link.h"

#include "chart/chart_time.h"

#include <algorithm>
#include <limits>

namespace pq {

std::optional<int> linkedBarIndex(const std::vector<std::int64_t> &times, bool wholeDays,
                                  std::int64_t sourceTime, bool sourceWholeDay) {
  struct Timed {
    int index;
    std::int64_t time;
  };
  std::vector<Timed> timed;
  timed.reserve(times.size());
  for (std::size_t i = 0; i < times.size(); ++i)
    if (times[i] != 0) timed.push_back({int(i), times[i]});
  if (timed.empty()) return std::nullopt;

  if (wholeDays || sourceWholeDay) {
    // By trading day: the last bar of the source's day or of an earlier one.
    const int day = localDayKey(sourceTime);
    const auto after = std::partition_point(
        timed.begin(), timed.end(), [day](const Timed &t) { return localDayKey(t.time) <= day; });
    return after == timed.begin() ? timed.front().index : std::prev(after)->index;
  }

  // A bar stamped at its end covers the span of one period before it; the
  // shortest step between bars is that period.
  std::int64_t span = std::numeric_limits<std::int64_t>::max();
  for (std::size_t k = 1; k < timed.size(); ++k)
    if (const std::int64_t d = timed[k].time - timed[k - 1].time; d > 0) span = std::min(span, d);
  const auto first = std::partition_point(
      timed.begin(), timed.end(), [sourceTime](const Timed &t) { return t.time < sourceTime; });
  if (first != timed.end() && first->time - sourceTime < span) return first->index;
  return first == timed.begin() ? timed.front().index : std::prev(first)->index;
}

bool isWholeDayTimeText(const QString &text) {
  const QString t = text.trimmed();
  return t.size() == 10 && t.at(4) == QLatin1Char('-') && t.at(7) == QLatin1Char('-');
}

}  // namespace pq
