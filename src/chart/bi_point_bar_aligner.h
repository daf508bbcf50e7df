#pragma once

#include "chart/chan_overlay.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pq {

// Places points and pivots of any level on one chart's bars: exact bar time,
// then (daily charts) the calendar day, then the nearest bar. Built once per
// bar list; a changed tail is patched in place instead of rebuilding.
//
// On bars whose times ascend strictly (the normal case) every lookup is a
// bisection over the time column. A damaged list out of order is matched
// through hash tables and a linear nearest search instead, never bisected.
class BiPointBarAligner {
 public:
  BiPointBarAligner(const std::vector<ChanBar> &bars, bool matchByDate);

  bool matchByDate() const { return _matchByDate; }
  std::size_t size() const { return _times.size(); }
  const std::vector<std::int64_t> &barTimes() const { return _times; }
  // Whether the lookups bisect (times strictly ascending, none missing).
  bool ascending() const { return _ascendingPrefix == _times.size(); }

  std::vector<AlignedBiPoint> align(const std::vector<BiPoint> &points) const;
  std::vector<AlignedZsRect> alignZsRects(const std::vector<ZsRect> &rects) const;

  // The exact time table: the last bar with time `t`; none for 0.
  std::optional<int> exactIndex(std::int64_t t) const;

  // Bars from `first` on may differ from those the tables hold.
  void updateFrom(const std::vector<ChanBar> &bars, std::size_t first);
  // Counts updates, so a caller can tell whether its results are one behind.
  std::uint64_t version() const { return _version; }
  // Whether a lookup of `t` gives what it gave before the last update: true
  // for times before the unchanged part's last bar (and its day, on daily
  // charts), when the bars ascended before and after.
  bool lookupUnchangedByLastUpdate(std::int64_t t) const;

  int _indexForTimestamp(std::int64_t t) const;
  int _nearestIndex(std::int64_t t) const;

 private:
  std::optional<int> _dateIndex(int dayKey) const;
  bool _datesSorted() const { return !_matchByDate || _dayKeysSortedPrefix == _dayKeys.size(); }
  void _ensureTables() const;

  bool _matchByDate;
  std::vector<std::int64_t> _times;
  std::vector<int> _dayKeys;  // only with matchByDate
  std::size_t _ascendingPrefix = 0;
  std::size_t _dayKeysSortedPrefix = 0;
  std::uint64_t _version = 0;
  std::int64_t _stableBelow = INT64_MIN;
  int _stableDayBelow = 0;
  // Built on first use, only for lists out of order.
  mutable bool _tablesBuilt = false;
  mutable std::unordered_map<std::int64_t, int> _exact;
  mutable std::unordered_map<int, int> _dates;
};

}  // namespace pq
