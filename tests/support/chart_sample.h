#pragma once

// A rich chart made by hand for chart tests and benchmarks: bars of one level
// with fractals, pivots, grid lines and structure opportunities, and the
// levels above and below. Full size is 5,000 bars a level with 600 fractals
// and 60 pivots.

#include "wire/models/kline_chan.h"

#include <QDateTime>
#include <QString>

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace pqtest::chartsample {

struct Level {
  std::shared_ptr<std::vector<pq::ChanBar>> bars;  // writable, as the store holds it
  pq::ChanData data;
};

inline QString timeText(const QDateTime &start, std::int64_t minutes) {
  return start.addSecs(minutes * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The price at a minute: one smooth path with steps, the same for every
// level, so that the levels' structures agree with each other.
inline double pathPrice(std::int64_t minute) {
  const double m = double(minute);
  double p = 1500 + 70 * std::sin(m / 2300) + 30 * std::sin(m / 410) + 9 * std::sin(m / 53) +
             3 * std::sin(m * 1.7);
  // A step every 1,500 minutes leaves price gaps between bars.
  const std::int64_t steps = minute >= 0 ? minute / 1500 : (minute - 1499) / 1500;
  p += 14 * double((steps * 7) % 5 - 2);
  return p;
}

// Bars following the path, with fractals on the extremes of equal stretches.
inline Level makeLevel(int count, int stepMinutes, std::uint32_t seed, int fractalCount,
                       int pivotCount, const QDateTime &start) {
  Level level;
  level.bars = std::make_shared<std::vector<pq::ChanBar>>();
  level.bars->reserve(std::size_t(count));
  std::uint32_t state = seed;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  };
  const std::int64_t origin = start.toSecsSinceEpoch() / 60;
  double dif = 0, dea = 0, fast = pathPrice(origin), slow = fast;
  for (int i = 0; i < count; ++i) {
    const std::int64_t from = origin + std::int64_t(i) * stepMinutes;
    double high = -1e300, low = 1e300;
    for (int k = 0; k <= stepMinutes; ++k) {
      const double v = pathPrice(from + k);
      high = std::max(high, v);
      low = std::min(low, v);
    }
    pq::ChanBar b;
    b.ohlcv.time = timeText(start, std::int64_t(i) * stepMinutes);
    b.ohlcv.open = pathPrice(from);
    b.ohlcv.close = pathPrice(from + stepMinutes);
    b.ohlcv.high = high + next() * 1.5;
    b.ohlcv.low = low - next() * 1.5;
    b.ohlcv.volume = 20000 + next() * 80000;
    fast += (b.ohlcv.close - fast) * 2 / 13;
    slow += (b.ohlcv.close - slow) * 2 / 27;
    dif = fast - slow;
    dea += (dif - dea) * 2 / 10;
    b.ohlcv.dif = dif;
    b.ohlcv.dea = dea;
    b.ohlcv.macd = 2 * (dif - dea);
    b.high = b.ohlcv.high;
    b.low = b.ohlcv.low;
    b.index = i;
    b.isFinal = true;
    level.bars->push_back(std::move(b));
  }
  static const char *const kFlags[] = {"A", "B1", "C", "C2", "D1", "E2", "B", ""};
  static const char *const kReasons[] = {"A1", "", "A3", "", "TK", "A5", "", "A2"};
  std::vector<pq::ChanFractal> fractals;
  for (int k = 0; k < fractalCount; ++k) {
    const bool top = k % 2 == 0;
    const int from = k * count / fractalCount, to = (k + 1) * count / fractalCount;
    int i = from;
    for (int j = from; j < to; ++j) {
      const pq::ChanBar &c = (*level.bars)[std::size_t(j)];
      const pq::ChanBar &best = (*level.bars)[std::size_t(i)];
      if (top ? c.ohlcv.high > best.ohlcv.high : c.ohlcv.low < best.ohlcv.low) i = j;
    }
    i = std::max(i, 1);
    const pq::ChanBar &b = (*level.bars)[std::size_t(i)];
    pq::ChanFractal f;
    f.fractalType = top ? 4 : 1;
    f.middleBar = b;
    f.upward = k % 2 == 1;
    f.structureFlag = QString::fromLatin1(kFlags[k % 8]);
    f.reasonCode = QString::fromLatin1(kReasons[k % 8]);
    f.reasonText = k % 3 == 0 ? QStringLiteral("结构点确认") : QString();
    f.macdDivergence = k % 5 == 0;
    if (k % 4 == 0) f.macdInfo = QStringLiteral("背驰");
    f.gapFormed = k % 10 == 3;
    if (f.gapFormed) f.gapBarId = (*level.bars)[std::size_t(i - 1)].ohlcv.time.toQString();
    fractals.push_back(std::move(f));
  }
  std::vector<pq::ChanZhongShu> pivots;
  const int perPivot = fractalCount / pivotCount;
  for (int p = 0; p < pivotCount; ++p) {
    pq::ChanZhongShu z;
    for (int m = 0; m < 4 && p * perPivot + m < fractalCount; ++m)
      z.members.push_back(fractals[std::size_t(p * perPivot + m)]);
    z.bd = z.members.front();
    z.ce = z.members[1];
    const double mid = (z.bd->middleBar.ohlcv.high + z.ce->middleBar.ohlcv.low) / 2;
    z.effectiveUpper = mid + 6;
    z.effectiveLower = mid - 6;
    pivots.push_back(std::move(z));
  }
  level.data.bars =
      pq::SharedList<pq::ChanBar>(std::shared_ptr<const std::vector<pq::ChanBar>>(level.bars));
  level.data.fractals = std::move(fractals);
  level.data.zhongshu = std::move(pivots);
  const double last = level.bars->back().ohlcv.close;
  level.data.wght = std::make_shared<const boost::json::value>(
      boost::json::string(QStringLiteral("支撑【%1，%2】压力【%3, %4】")
                              .arg(last - 30)
                              .arg(last - 15)
                              .arg(last + 15)
                              .arg(last + 30)
                              .toStdString()));
  QList<pq::ChanSignalOpportunity> opportunities;
  static const char *const kTypes[] = {"FirstBuy", "SecondSell", "ThirdBuy", "InternalSecondSell"};
  const int opportunityCount = std::min(40, count / 25);
  for (int k = 0; k < opportunityCount; ++k) {
    const pq::ChanBar &b =
        (*level.bars)[std::size_t(k * (count / opportunityCount) + count / opportunityCount / 2)];
    pq::ChanSignalOpportunity o;
    o.id = QStringLiteral("op-%1").arg(k);
    o.type = QString::fromLatin1(kTypes[k % 4]);
    o.direction = k % 2 == 0 ? QStringLiteral("Buy") : QStringLiteral("Sell");
    o.status = k % 3 == 0 ? QStringLiteral("Confirmed") : QStringLiteral("Candidate");
    o.period = QStringLiteral("5m");
    o.triggerTime =
        QDateTime::fromString(b.ohlcv.time.toQString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    o.triggerPrice = b.ohlcv.close;
    o.reasons = {QStringLiteral("中枢突破")};
    opportunities.push_back(o);
  }
  level.data.structureOpportunities = opportunities;
  return level;
}

struct Chart {
  Level own;
  Level higher;
  Level lower;
};

// The chart's own level in 5-minute bars; above it 30-minute bars over six
// times the span, below it 1-minute bars over the last fifth. A fractal
// every `bars / fractals` bars, a pivot every ten fractals.
inline Chart makeChart(int bars = 5000, int fractals = 600) {
  const QDateTime start(QDate(2023, 1, 3), QTime(9, 30));
  const int pivots = fractals / 10;
  Chart c;
  c.own = makeLevel(bars, 5, 7, fractals, pivots, start);
  c.higher = makeLevel(bars, 30, 11, fractals, pivots, start.addSecs(-30LL * 60 * bars * 5 / 6));
  c.lower = makeLevel(bars, 1, 13, fractals, pivots, start.addSecs(5LL * 60 * bars * 4 / 5));
  return c;
}

}  // namespace pqtest::chartsample
