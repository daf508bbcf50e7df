#pragma once

#include "server/marketdata/file_bar.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace pqs::csv {

// Where a CSV export keeps each value, found from its header row in any of
// the common column sets: Chinese (日期/时间, 开盘, 最高, 最低, 收盘, 成交量,
// 成交额) or English (date[, time], open, high, low, close, volume[, amount]).
struct Layout {
  char separator = ',';
  int date = -1;  // the date, or the whole time stamp
  int time = -1;  // -1: the date column holds the time stamp, if any
  int open = -1, high = -1, low = -1, close = -1;
  int volume = -1, amount = -1;  // optional
};

// The layout of a header row; nullopt when it names no date or one of the
// four prices.
std::optional<Layout> layoutOf(const QString &header);

// Reads one data line; false when it holds no bar (the reason counted in
// `problems`, or nothing for a blank line). A daily file's bars are dated
// only; an intraday file's lines must give the time of day. Time stamps:
// 2024-01-02 09:35:00, 2024-01-02 09:35, 20240102093500000, 20240102093500
// (or with the time in a column of its own: 09:35:00, 09:35, 0935).
bool readBar(const Layout &layout, QByteArrayView line, bool daily, FileBar *bar,
             BarProblems &problems);

// A time stamp as a FileBar time; -1 when it is none.
qint64 stampOf(QByteArrayView date, QByteArrayView time, bool daily);

// Text of a CSV export: UTF-8 when the bytes are valid UTF-8 (a byte order
// mark dropped), else GBK, as Chinese spreadsheets and terminals write it.
QString decodeText(QByteArrayView bytes);

}  // namespace pqs::csv
