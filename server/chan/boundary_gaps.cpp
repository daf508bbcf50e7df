/*
 * Finds price gaps between neighbouring bars at session boundaries. Each bar's time text is turned
 * into seconds, which are compared with the previous bar's; where a boundary lies between the two,
 * their price ranges are tested for a gap.
 */
#include "server/chan/boundary_gaps.h"

namespace pqs {

namespace {

bool digits(std::string_view s, std::size_t pos, std::size_t len, int &out) {
  if (pos + len > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(int y, int m, int d) {
  // January and February count as months of the previous year, which puts the leap day last. For
  // 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - static_cast<int>(era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<std::int64_t> barSeconds(std::string_view t) {
  int y, mo, d, h = 0, mi = 0, s = 0;
  if (!digits(t, 0, 4, y) || t.size() < 10 || t[4] != '-' || !digits(t, 5, 2, mo) || t[7] != '-' ||
      !digits(t, 8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31) {
    return std::nullopt;
  }
  if (t.size() > 10) {
    if ((t[10] != 'T' && t[10] != ' ') || !digits(t, 11, 2, h) || t.size() < 16 || t[13] != ':' ||
        !digits(t, 14, 2, mi)) {
      return std::nullopt;
    }
    if (t.size() >= 19 && t[16] == ':' && !digits(t, 17, 2, s)) return std::nullopt;
  }
  return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

std::vector<BoundaryGap> findBoundaryGaps(const std::vector<RawBar> &bars, int periodSeconds) {
  std::vector<BoundaryGap> gaps;
  std::optional<std::int64_t> prevSeconds;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const std::optional<std::int64_t> seconds = barSeconds(bars[i].time);
    if (i > 0) {
      const RawBar &a = bars[i - 1];
      const RawBar &b = bars[i];
      const bool newDay =
          std::string_view(a.time).substr(0, 10) != std::string_view(b.time).substr(0, 10);
      // Bars of 60 seconds at 11:30 and 13:01 are 5460 seconds apart, a pause; exactly one period
      // is not. If either time is unreadable, only the date text decides.
      const bool pause = seconds && prevSeconds && *seconds - *prevSeconds > periodSeconds;
      if (newDay || pause) {
        // Strict comparisons: ranges that share a price leave no gap.
        if (b.low > a.high) {
          gaps.push_back({static_cast<int>(i), true, b.low, a.high});
        } else if (b.high < a.low) {
          gaps.push_back({static_cast<int>(i), false, a.low, b.high});
        }
      }
    }
    prevSeconds = seconds;
  }
  return gaps;
}

}  // namespace pqs
