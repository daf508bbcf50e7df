/*
 * Maps times onto bar indexes. updateFrom fills a column of bar times, and a parallel column of
 * local day keys when days are matched, and records how far each stays in order. align and
 * alignZsRects send each timestamp through one chain: exact time, same day, nearest bar. Whether
 * the columns are fully in order decides between bisecting them and using the hash tables. Those
 * tables are built inside const lookups and thrown away by every update, so a const call can still
 * write state.
 */
#include "chart/bi_point_bar_aligner.h"

#include "chart/chart_time.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace pq {

BiPointBarAligner::BiPointBarAligner(const std::vector<ChanBar> &bars, bool matchByDate)
    : _matchByDate(matchByDate) {
  updateFrom(bars, 0);
}

void BiPointBarAligner::updateFrom(const std::vector<ChanBar> &bars, std::size_t first) {
  const std::size_t n = bars.size();
  // A start past the old length would leave rows between unread: with 5 bars held, 8 given and
  // first = 7, reading starts at 5.
  first = std::min({first, _times.size(), n});
  // Read before the resize below, since ascending() compares the prefix with the column's size.
  // The version test rules out the constructor's call, when the empty columns would count as
  // ordered.
  const bool wasAscending = _version > 0 && ascending() && _datesSorted();
  ++_version;
  _times.resize(n);
  if (_matchByDate) _dayKeys.resize(n);
  for (std::size_t i = first; i < n; ++i) {
    _times[i] = barTimestamp(bars[i]);
    if (_matchByDate) _dayKeys[i] = _times[i] != 0 ? localDayKey(_times[i]) : 0;
  }
  // Only the changed part is checked again. Times 10, 20, 30, 25 give a prefix of 3; a time of 0
  // ends it too.
  std::size_t asc = std::min(_ascendingPrefix, first);
  while (asc < n && _times[asc] > 0 && (asc == 0 || _times[asc] > _times[asc - 1])) ++asc;
  _ascendingPrefix = asc;
  if (_matchByDate) {
    // Equal keys are allowed here, as several bars may share a day.
    std::size_t sorted = std::min(_dayKeysSortedPrefix, first);
    while (sorted < n && (sorted == 0 || _dayKeys[sorted] >= _dayKeys[sorted - 1])) ++sorted;
    _dayKeysSortedPrefix = sorted;
  }
  _tablesBuilt = false;
  _exact.clear();
  _dates.clear();
  _stableBelow = INT64_MIN;
  // With times 10, 20, 30 and first = 2 the bound is 20: a lookup of 15 sees only the unchanged 10
  // and 20, while 25 might now land on a changed bar.
  if (wasAscending && ascending() && _datesSorted() && first >= 1) {
    _stableBelow = _times[first - 1];
    if (_matchByDate) _stableDayBelow = _dayKeys[first - 1];
  }
}

bool BiPointBarAligner::lookupUnchangedByLastUpdate(std::int64_t t) const {
  if (t >= _stableBelow) return false;
  // The day must be earlier as well, because a day lookup returns the day's last bar and the new
  // tail may have added one.
  return !_matchByDate || localDayKey(t) < _stableDayBelow;
}

void BiPointBarAligner::_ensureTables() const {
  if (_tablesBuilt) return;
  _exact.reserve(_times.size());
  for (std::size_t i = 0; i < _times.size(); ++i) {
    // Untimed bars stay out of both tables, so their day key of 0 can't match anything.
    if (_times[i] == 0) continue;
    _exact[_times[i]] = static_cast<int>(i);  // a later bar overwrites
    if (_matchByDate) _dates[_dayKeys[i]] = static_cast<int>(i);
  }
  _tablesBuilt = true;
}

std::optional<int> BiPointBarAligner::exactIndex(std::int64_t t) const {
  if (t == 0 || _times.empty()) return std::nullopt;
  if (ascending()) {
    const auto it = std::lower_bound(_times.begin(), _times.end(), t);
    if (it != _times.end() && *it == t) return static_cast<int>(it - _times.begin());
    return std::nullopt;
  }
  _ensureTables();
  const auto it = _exact.find(t);
  return it == _exact.end() ? std::nullopt : std::optional<int>(it->second);
}

std::optional<int> BiPointBarAligner::_dateIndex(int dayKey) const {
  if (ascending() && _datesSorted()) {
    // The last bar of that day.
    const auto it = std::upper_bound(_dayKeys.begin(), _dayKeys.end(), dayKey);
    // The iterator stands one past the day's last bar: keys 5, 5, 6 searched for 5 give position
    // 2, so index 1.
    if (it == _dayKeys.begin() || *(it - 1) != dayKey) return std::nullopt;
    return static_cast<int>(it - _dayKeys.begin()) - 1;
  }
  _ensureTables();
  const auto it = _dates.find(dayKey);
  return it == _dates.end() ? std::nullopt : std::optional<int>(it->second);
}

// Needs at least one bar; align and alignZsRects check that before they get here. Times outside
// the list clamp to its first or last bar.
int BiPointBarAligner::_nearestIndex(std::int64_t t) const {
  const int n = static_cast<int>(_times.size());
  if (ascending()) {
    const auto it = std::lower_bound(_times.begin(), _times.end(), t);
    const int p = static_cast<int>(it - _times.begin());
    if (p < n && _times[static_cast<std::size_t>(p)] == t) return p;
    if (p == 0) return 0;
    if (p == n) return n - 1;
    const std::int64_t after = _times[static_cast<std::size_t>(p)] - t;
    const std::int64_t before = t - _times[static_cast<std::size_t>(p - 1)];
    // A tie goes to the earlier bar: 15 between 10 and 20 gives the bar at 10.
    return after >= before ? p - 1 : p;
  }
  // Out of order: the nearest timed bar by a full scan, the earlier on a tie.
  int best = -1;
  std::uint64_t bestDistance = 0;
  for (int i = 0; i < n; ++i) {
    const std::int64_t bt = _times[static_cast<std::size_t>(i)];
    if (bt == 0) continue;
    const std::uint64_t d =
        bt >= t ? static_cast<std::uint64_t>(bt - t) : static_cast<std::uint64_t>(t - bt);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  // When no bar has a time, the last one is used.
  return best >= 0 ? best : n - 1;
}

int BiPointBarAligner::_indexForTimestamp(std::int64_t t) const {
  if (auto exact = exactIndex(t)) return *exact;
  // A time of 0 has no meaningful day, so it goes straight to the nearest search.
  if (_matchByDate && t != 0) {
    if (auto byDate = _dateIndex(localDayKey(t))) return *byDate;
  }
  return _nearestIndex(t);
}

std::vector<AlignedBiPoint> BiPointBarAligner::align(const std::vector<BiPoint> &points) const {
  std::vector<AlignedBiPoint> out;
  if (points.empty() || _times.empty()) return out;
  out.reserve(points.size());
  for (const BiPoint &p : points) {
    AlignedBiPoint a;
    a.barIndex = _indexForTimestamp(p.timestamp);
    a.price = p.price;
    a.gapFormed = p.gapFormed;
    if (p.gapBarTimestamp >= 1) a.gapBarIndex = _indexForTimestamp(p.gapBarTimestamp);
    out.push_back(a);
  }
  return out;
}

std::vector<AlignedZsRect> BiPointBarAligner::alignZsRects(const std::vector<ZsRect> &rects) const {
  std::vector<AlignedZsRect> out;
  if (rects.empty() || _times.empty()) return out;
  out.reserve(rects.size());
  for (const ZsRect &r : rects) {
    const int a = _indexForTimestamp(r.startTimestamp);
    const int b = _indexForTimestamp(r.endTimestamp);
    // The two ends are looked up separately and may come out reversed; sorting them keeps
    // startIndex <= endIndex.
    out.push_back({std::min(a, b), std::max(a, b), r.upper, r.lower});
  }
  return out;
}

}  // namespace pq
