#pragma once

#include "server/market/trading_sessions.h"
#include "server/marketdata/file_bar.h"

#include <vector>

namespace pqs {

// Coarser bars built from finer ones by the exchange's sessions, as a
// terminal builds them: a 30-minute bar of the stock market ends at 10:00,
// 10:30, 11:00, 11:30, 13:30, … and the last one of a session at the
// session's end. Times are FileBar times.
namespace barbuilding {

// The end of the bar of `periodSeconds` (below a day) that a bar ending at
// `time` belongs to: counted from the start of its session, or from midnight
// for a bar outside every session (an auction, after-hours trading), which
// keeps such a bar apart rather than merge it into a session's.
qint64 bucketEnd(const QList<TradingSession> &sessions, qint64 time, int periodSeconds);

// The trading day (its date at 00:00) of a bar ending at `time`: its date,
// or for a table with a night session and a bar in the evening or after
// midnight, the next trading day of the exchanges' calendar.
qint64 tradingDayOf(const QList<TradingSession> &sessions, qint64 time);

// The end of the table's last day session, in seconds after midnight: when
// a trading day's daily bar is complete.
int dayCloseSeconds(const QList<TradingSession> &sessions);

// Bars of `periodSeconds` (86400: daily bars) from `bars` in time order:
// open of the first, close of the last, the extremes, volume and turnover
// summed. `dropFirst` leaves out the first built bar, whose first source bars
// may lie before those given.
std::vector<FileBar> build(const std::vector<FileBar> &bars, const QList<TradingSession> &sessions,
                           int periodSeconds, bool dropFirst);

}  // namespace barbuilding
}  // namespace pqs
