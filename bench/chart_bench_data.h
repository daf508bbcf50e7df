/*
 * Builds a reproducible chart of three levels from fixed seeds. makeLevel first walks the price
 * bar by bar, then derives fractals from the bars, pivots from the fractals, and the support text
 * and opportunities from the bars again, so each step needs the one before it. makeChart calls it
 * three times with start times chosen so that the levels end at nearly the same moment.
 */
#pragma once

// A full-size chart for the chart benchmarks: 5,000 bars of one level with
// 600 fractals, 60 pivots, grid lines and structure opportunities, and the
// levels above and below with 5,000 bars each.

#include "wire/models/kline_chan.h"

#include <QDateTime>
#include <QString>

#include <boost/json.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace chartbench {

constexpr int kBars = 5000;

// Both members refer to the same bar vector, so a write through bars also shows in data.bars.
// Copying a Level shares the vector too; fractals keep their own copies of their bars.
struct Level {
  std::shared_ptr<std::vector<pq::ChanBar>> bars;  // writable, as the store holds it
  pq::ChanData data;
};

inline QString timeText(const QDateTime &start, std::int64_t minutes) {
  // makeLevel parses this text back with the same format for the trigger times, so the two format
  // strings must change together.
  return start.addSecs(minutes * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A random walk whose fractals fall on its own turning points.
inline Level makeLevel(int stepMinutes, std::uint32_t seed, int fractalCount, int pivotCount,
                       const QDateTime &start) {
  Level level;
  level.bars = std::make_shared<std::vector<pq::ChanBar>>();
  level.bars->reserve(kBars);
  std::uint32_t state = seed;
  auto next = [&state] {
    // Wraps modulo 2^32; the shift leaves 24 bits, giving a value from 0 to just under 1. The seed
    // therefore fixes the whole level.
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  };
  double price = 1500;
  double dif = 0, dea = 0;
  for (int i = 0; i < kBars; ++i) {
    const double open = price;
    // Noise adds up to 6 either way and the sine up to 3, one wave taking about 377 bars. The
    // floor keeps close at 1 or above before a jump is added.
    const double close = std::max(1.0, open + (next() - 0.5) * 12 + 3 * std::sin(i / 60.0));
    // An occasional jump leaves a gap between two bars.
    const double jump = i % 97 == 0 ? (next() - 0.5) * 80 : 0;
    pq::ChanBar b;
    b.ohlcv.time = timeText(start, std::int64_t(i) * stepMinutes);
    // A jump of up to 40 either way shifts open and close together and is carried into price, so
    // the gap lies before this bar and the next one opens at this close.
    b.ohlcv.open = open + jump;
    b.ohlcv.close = close + jump;
    b.ohlcv.high = std::max(b.ohlcv.open, b.ohlcv.close) + next() * 4;
    b.ohlcv.low = std::min(b.ohlcv.open, b.ohlcv.close) - next() * 4;
    b.ohlcv.volume = 20000 + next() * 80000;
    // Uses the move without the jump, so gaps don't disturb these values. A first move of 5 gives
    // dif 1.5, dea 0.3 and macd 2.4.
    dif = dif * 0.9 + (close - open) * 0.3;
    dea = dea * 0.8 + dif * 0.2;
    b.ohlcv.dif = dif;
    b.ohlcv.dea = dea;
    b.ohlcv.macd = 2 * (dif - dea);
    b.high = b.ohlcv.high;
    b.low = b.ohlcv.low;
    b.index = i;
    b.isFinal = true;
    level.bars->push_back(std::move(b));
    price = close + jump;
  }
  // Both tables are read with k % 8, so each needs eight entries.
  static const char *const kFlags[] = {"A", "B1", "C", "C2", "D1", "E2", "B", ""};
  static const char *const kReasons[] = {"A1", "", "A3", "", "TK", "A5", "", "A2"};
  std::vector<pq::ChanFractal> fractals;
  // fractalCount must lie between 1 and kBars. With 600 the spacing is 8 and the positions are 4,
  // 12 and so on up to 4,796.
  const int spacing = kBars / fractalCount;
  for (int k = 0; k < fractalCount; ++k) {
    const int i = k * spacing + spacing / 2;
    const pq::ChanBar &b = (*level.bars)[std::size_t(i)];
    pq::ChanFractal f;
    f.fractalType = k % 2 == 0 ? 4 : 1;
    f.middleBar = b;
    f.upward = k % 2 == 1;
    f.structureFlag = QString::fromLatin1(kFlags[k % 8]);
    f.reasonCode = QString::fromLatin1(kReasons[k % 8]);
    f.reasonText = k % 3 == 0 ? QStringLiteral("结构点确认") : QString();
    f.macdDivergence = k % 5 == 0;
    if (k % 4 == 0) f.macdInfo = QStringLiteral("背驰");
    f.gapFormed = k % 10 == 3;
    // Names the bar before the fractal's own. The first case is k = 3, so i - 1 never goes below
    // 0; with 600 fractals that is bar 27.
    if (f.gapFormed) f.gapBarId = (*level.bars)[std::size_t(i - 1)].ohlcv.time.toQString();
    fractals.push_back(std::move(f));
  }
  std::vector<pq::ChanZhongShu> pivots;
  // 600 fractals over 60 pivots give 10 each; a pivot takes the first four of its ten and leaves
  // six outside.
  const int perPivot = fractalCount / pivotCount;
  for (int p = 0; p < pivotCount; ++p) {
    pq::ChanZhongShu z;
    for (int m = 0; m < 4 && p * perPivot + m < fractalCount; ++m)
      z.members.push_back(fractals[std::size_t(p * perPivot + m)]);
    z.bd = z.members.front();
    // Needs at least two members, so the counts must leave every pivot a second fractal.
    z.ce = z.members[1];
    const double mid = z.bd->middleBar.ohlcv.close;
    z.effectiveUpper = mid + 8;
    z.effectiveLower = mid - 8;
    pivots.push_back(std::move(z));
  }
  level.data.bars =
      pq::SharedList<pq::ChanBar>(std::shared_ptr<const std::vector<pq::ChanBar>>(level.bars));
  level.data.fractals = std::move(fractals);
  level.data.zhongshu = std::move(pivots);
  const double last = level.bars->back().ohlcv.close;
  // For a last close of 1,500 the bands are 1,470 to 1,485 and 1,515 to 1,530.
  level.data.wght = std::make_shared<const boost::json::value>(
      boost::json::string(QStringLiteral("支撑【%1，%2】压力【%3, %4】")
                              .arg(last - 30)
                              .arg(last - 15)
                              .arg(last + 15)
                              .arg(last + 30)
                              .toStdString()));
  QList<pq::ChanSignalOpportunity> opportunities;
  static const char *const kTypes[] = {"FirstBuy", "SecondSell", "ThirdBuy", "InternalSecondSell"};
  for (int k = 0; k < 40; ++k) {
    // The last index is 39 * 125 + 60 = 4,935, so kBars can't drop below 4,936.
    const pq::ChanBar &b = (*level.bars)[std::size_t(k * 125 + 60)];
    pq::ChanSignalOpportunity o;
    o.id = QStringLiteral("op-%1").arg(k);
    o.type = QString::fromLatin1(kTypes[k % 4]);
    // Even k picks a Buy type from kTypes and odd k a Sell type, so direction and type agree.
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
// times the span, below it 1-minute bars over the last fifth.
inline Chart makeChart() {
  const QDateTime start(QDate(2023, 1, 3), QTime(9, 30));
  Chart c;
  c.own = makeLevel(5, 7, 600, 60, start);
  // Starts 125,000 minutes early, so its last bar falls at minute 24,970, near minute 24,995 where
  // the own level ends.
  c.higher = makeLevel(30, 11, 600, 60, start.addSecs(-30LL * 60 * kBars * 5 / 6));
  // Starts at minute 20,000 and ends at minute 24,999.
  c.lower = makeLevel(1, 13, 600, 60, start.addSecs(5LL * 60 * kBars * 4 / 5));
  return c;
}

}  // namespace chartbench
