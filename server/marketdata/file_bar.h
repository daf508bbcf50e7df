#pragma once

#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace pqs {

// One bar as a market file holds it. `time` is the bar's end in market local
// time, in seconds from 1970-01-01 00:00 counted as if that were UTC; a daily
// bar's is its date at 00:00.
struct FileBar {
  qint64 time = 0;
  double open = 0, high = 0, low = 0, close = 0;
  double volume = 0;
  double amount = 0;  // turnover in yuan; 0 when the file has none

  bool operator==(const FileBar &) const = default;
};

// What was wrong with the records of one file. Every count is of records
// left out, except `outOfOrder`: those were kept and put in order.
struct BarProblems {
  qint64 trailingBytes = 0;  // after the last whole record
  int badTime = 0;           // an impossible date or time, or one still to come
  int badPrice = 0;          // a price of zero or less, or no number
  int highBelowLow = 0;
  int outsideRange = 0;  // open or close beyond the high or the low
  int badVolume = 0;     // a negative volume or turnover, or no number
  int badLines = 0;      // text lines that hold no bar
  int outOfOrder = 0;
  int repeated = 0;  // earlier records of a time that comes again

  // One phrase per kind of problem, for the log.
  QStringList describe() const;
  BarProblems &operator+=(const BarProblems &other);
  bool operator==(const BarProblems &) const = default;
};

namespace filetime {
constexpr qint64 kDay = 86400;
// The FileBar time of a date and a time of day in seconds; -1 when either is
// impossible or the date lies outside the years market files cover (1990 to
// 2100).
qint64 of(int year, int month, int day, int seconds = 0);
// The latest time a bar of a file may have: the end of tomorrow in China.
// Later ones are impossible, whatever the file says.
qint64 latestPossible();
}  // namespace filetime

// Counts what is wrong with `bar` in `problems`; true when it may be kept.
bool acceptBar(const FileBar &bar, BarProblems &problems);

// Puts `bars` in time order and keeps the last of each repeated time, the
// record a file appended later.
void tidyBars(std::vector<FileBar> &bars, BarProblems &problems);

}  // namespace pqs
