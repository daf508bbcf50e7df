/*
 * Builders for bars, fractals, pivots and whole snapshots that set only the members the chart
 * tests rely on. Every minute index passes through minuteText, so a bar and an expected time made
 * from the same index agree exactly.
 */
#pragma once

#include "chart/chart_time.h"
#include "wire/models/kline_chan.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Hand-made snapshots for the chart tests: minute bars from a fixed local
// start, with prices chosen per test.
namespace charttest {

inline QString minuteText(int i) {
  const QDateTime start(QDate(2024, 3, 15), QTime(9, 30));
  return start.addSecs(60LL * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Parses the text instead of computing the seconds, so it equals what the chart code reads from a
// bar with that text.
inline std::int64_t minuteTime(int i) {
  return pq::parseChartTime(minuteText(i));
}

inline pq::ChanBar bar(const QString &time, double open, double high, double low, double close,
                       double volume = 1000) {
  pq::ChanBar b;
  b.ohlcv.time = time;
  b.ohlcv.open = open;
  b.ohlcv.high = high;
  b.ohlcv.low = low;
  b.ohlcv.close = close;
  b.ohlcv.volume = volume;
  return b;
}

// `n` minute bars whose closes are 10 + i / 10.
inline std::vector<pq::ChanBar> rampBars(int n, int firstMinute = 0) {
  std::vector<pq::ChanBar> out;
  for (int i = 0; i < n; ++i) {
    const double c = 10 + (firstMinute + i) / 10.0;
    // Neighbouring bars overlap, so a ramp has no price gaps: the first reaches up to 10.2 and the
    // second down to 9.9.
    out.push_back(bar(minuteText(firstMinute + i), c - 0.05, c + 0.2, c - 0.2, c));
  }
  return out;
}

inline pq::ChanFractal fractal(const QString &time, bool top, double price,
                               const QString &flag = QString(), const QString &reason = QString()) {
  pq::ChanFractal f;
  f.fractalType = top ? 4 : 1;
  f.middleBar.ohlcv.time = time;
  // Only the raw prices are set. A top at 12 spans 11 to 12, a bottom at 9 spans 9 to 10.
  f.middleBar.ohlcv.high = top ? price : price + 1;
  f.middleBar.ohlcv.low = top ? price - 1 : price;
  f.structureFlag = flag;
  f.reasonCode = reason;
  return f;
}

// A pivot from `startTime` to `endTime` whose boundary points give
// upper/lower (the first boundary a top when `startsAtTop`).
inline pq::ChanZhongShu pivot(const QString &startTime, const QString &endTime, double upper,
                              double lower, bool startsAtTop = true) {
  pq::ChanZhongShu z;
  z.members = {fractal(startTime, startsAtTop, startsAtTop ? upper : lower),
               fractal(endTime, !startsAtTop, startsAtTop ? lower : upper)};
  // Boundaries repeat the two members, so a test can shrink the list or reset ce separately.
  z.bd = z.members[0];
  z.ce = z.members[1];
  return z;
}

inline pq::ChanData snapshot(std::vector<pq::ChanBar> bars,
                             std::vector<pq::ChanFractal> fractals = {},
                             std::vector<pq::ChanZhongShu> pivots = {}) {
  pq::ChanData d;
  d.bars = std::move(bars);
  d.fractals = std::move(fractals);
  d.zhongshu = std::move(pivots);
  return d;
}

}  // namespace charttest
