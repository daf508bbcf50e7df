#pragma once

#include "chart/intraday_model.h"
#include "wire/models/kline_chan.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <functional>
#include <vector>

// Minute bars of trading days for the 分时 tests: each bar named by the
// minute it ends, written on the exchange's clock without a zone as the
// server writes a stock's bars.
namespace intradaytest {

inline QString minuteAt(QDate day, QTime end) {
  return QDateTime(day, end).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

inline pq::ChanBar minuteBar(QDate day, QTime end, double close, double volume = 100) {
  pq::ChanBar b;
  b.ohlcv.time = minuteAt(day, end);
  b.ohlcv.open = close;
  b.ohlcv.high = close + 0.05;
  b.ohlcv.low = close - 0.05;
  b.ohlcv.close = close;
  b.ohlcv.volume = volume;
  return b;
}

// One bar a minute ending `first`, `first` + 1 minute, ... up to `last`
// (both included), the k-th closing at close(k).
inline void appendMinutes(std::vector<pq::ChanBar> &out, QDate day, QTime first, QTime last,
                          const std::function<double(int)> &close, double volume = 100) {
  const int n = first.secsTo(last) / 60 + 1;
  for (int k = 0; k < n; ++k)
    out.push_back(minuteBar(day, first.addSecs(60 * k), close(k), volume));
}

// A stock's whole trading day, closes from `from` rising by `step` a minute.
inline void appendStockDay(std::vector<pq::ChanBar> &out, QDate day, double from,
                           double step = 0.01) {
  int k = 0;
  const auto close = [&](int) { return from + step * k++; };
  appendMinutes(out, day, QTime(9, 31), QTime(11, 30), close);
  appendMinutes(out, day, QTime(13, 1), QTime(15, 0), close);
}

inline std::vector<int> tradingMinutes(std::initializer_list<QTime> times) {
  std::vector<int> out;
  for (const QTime &t : times) out.push_back(pq::tradingMinute(t.hour() * 60 + t.minute()));
  return out;
}

inline pq::IntradaySession session(QTime start, QTime end) {
  return {pq::tradingMinute(start.hour() * 60 + start.minute()),
          pq::tradingMinute(end.hour() * 60 + end.minute())};
}

}  // namespace intradaytest
