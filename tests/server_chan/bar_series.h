#pragma once

#include "server/chan/raw_bar.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pqtest {

// "2024-03-04T" plus the time `minute` minutes after midnight; later days
// follow on from the 5th.
inline std::string minuteTime(int minute, int firstDay = 4) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "2024-03-%02dT%02d:%02d:00", firstDay + minute / 1440,
                (minute % 1440) / 60, minute % 60);
  return buf;
}

// Bars from a high/low list, one minute apart from 09:30.
inline std::vector<pqs::RawBar> barsFromRanges(const std::vector<std::pair<double, double>> &hl) {
  std::vector<pqs::RawBar> bars;
  for (std::size_t i = 0; i < hl.size(); ++i) {
    const auto [h, l] = hl[i];
    bars.push_back({minuteTime(570 + static_cast<int>(i)), l, h, l, h, 100});
  }
  return bars;
}

// A zigzag through the given turning prices, legs[k] bars from turns[k] to
// turns[k + 1], each bar 0.2 wide around a straight line, so no bar contains
// its neighbour while legs move at least 0.3 a bar, and each turning price is
// the extreme of the bar where its leg ends.
inline std::vector<pqs::RawBar> zigzagLegs(const std::vector<double> &turns,
                                           const std::vector<int> &legs, int startMinute = 570) {
  std::vector<pqs::RawBar> bars;
  int minute = startMinute;
  for (std::size_t leg = 0; leg + 1 < turns.size(); ++leg) {
    const int perLeg = legs[leg];
    const double from = turns[leg], to = turns[leg + 1];
    const bool last = leg + 2 == turns.size();
    for (int k = 0; k < perLeg + (last ? 1 : 0); ++k) {
      const double mid = from + (to - from) * k / perLeg;
      const bool up = to > from;
      double high = mid + 0.1, low = mid - 0.1;
      // A turning bar has its extreme exactly at the turning price: a top
      // where a fall starts or the last rise ends.
      const bool turn = k == 0 || (last && k == perLeg);
      if (turn) {
        const bool top = (k == 0) != up;
        high = top ? mid : mid + 0.2;
        low = top ? mid - 0.2 : mid;
      }
      const double close = up ? high - 0.05 : low + 0.05;
      bars.push_back({minuteTime(minute++), up ? low + 0.05 : high - 0.05, high, low, close, 100});
    }
  }
  return bars;
}

// The same with `perLeg` bars in every leg: bar k * perLeg ends at turns[k].
inline std::vector<pqs::RawBar> zigzag(const std::vector<double> &turns, int perLeg,
                                       int startMinute = 570) {
  return zigzagLegs(turns, std::vector<int>(turns.size(), perLeg), startMinute);
}

}  // namespace pqtest

namespace pqtest {

// A reproducible random walk of one-minute bars (its own generator, so the
// same on every platform).
inline std::vector<pqs::RawBar> randomWalk(std::size_t count, std::uint32_t seed,
                                           double start = 20) {
  std::uint32_t state = seed;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1u << 24);
  };
  std::vector<pqs::RawBar> bars;
  double close = start;
  double drift = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 20 == 0) drift = (next() - 0.5) * 0.02;
    const double open = close;
    close = std::max(1.0, open * (1 + drift + (next() - 0.5) * 0.02));
    const double high = std::max(open, close) * (1 + next() * 0.004);
    const double low = std::min(open, close) * (1 - next() * 0.004);
    bars.push_back(
        {minuteTime(570 + static_cast<int>(i)), open, high, low, close, 1000 + next() * 1000});
  }
  return bars;
}

}  // namespace pqtest
