#include "server/marketdata/file_bar.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace pqs {

QStringList BarProblems::describe() const {
  QStringList out;
  if (trailingBytes > 0)
    out << QStringLiteral("%1 bytes after the last whole record ignored").arg(trailingBytes);
  if (badTime > 0)
    out << QStringLiteral("%1 records with an impossible date or time skipped").arg(badTime);
  if (badPrice > 0)
    out << QStringLiteral("%1 records with a price of zero or less skipped").arg(badPrice);
  if (highBelowLow > 0)
    out << QStringLiteral("%1 records whose high is below their low skipped").arg(highBelowLow);
  if (outsideRange > 0)
    out << QStringLiteral("%1 records whose open or close lies beyond their high or low skipped")
               .arg(outsideRange);
  if (badVolume > 0)
    out << QStringLiteral("%1 records with a negative volume or turnover skipped").arg(badVolume);
  if (badLines > 0) out << QStringLiteral("%1 lines that hold no bar skipped").arg(badLines);
  if (outOfOrder > 0)
    out << QStringLiteral("%1 records out of time order put in order").arg(outOfOrder);
  if (repeated > 0)
    out << QStringLiteral("%1 records of a repeated time dropped, the last kept").arg(repeated);
  return out;
}

BarProblems &BarProblems::operator+=(const BarProblems &o) {
  trailingBytes += o.trailingBytes;
  badTime += o.badTime;
  badPrice += o.badPrice;
  highBelowLow += o.highBelowLow;
  outsideRange += o.outsideRange;
  badVolume += o.badVolume;
  badLines += o.badLines;
  outOfOrder += o.outOfOrder;
  repeated += o.repeated;
  return *this;
}

namespace filetime {

qint64 of(int year, int month, int day, int seconds) {
  if (year < 1990 || year > 2100 || seconds < 0 || seconds >= kDay) return -1;
  const QDate d(year, month, day);
  if (!d.isValid()) return -1;
  return (d.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * kDay + seconds;
}

qint64 latestPossible() {
  const QDate today = QDateTime::currentDateTimeUtc().addSecs(8 * 3600).date();
  return (today.toJulianDay() - QDate(1970, 1, 1).toJulianDay() + 2) * kDay - 1;
}

}  // namespace filetime

bool acceptBar(const FileBar &b, BarProblems &problems) {
  static const qint64 latest = filetime::latestPossible();
  if (b.time < 0 || b.time > latest) {
    ++problems.badTime;
    return false;
  }
  // NaN fails every comparison, so it counts as no price.
  const auto positive = [](double v) { return v > 0 && std::isfinite(v); };
  if (!positive(b.open) || !positive(b.high) || !positive(b.low) || !positive(b.close)) {
    ++problems.badPrice;
    return false;
  }
  if (b.high < b.low) {
    ++problems.highBelowLow;
    return false;
  }
  if (b.open > b.high || b.open < b.low || b.close > b.high || b.close < b.low) {
    ++problems.outsideRange;
    return false;
  }
  if (!(b.volume >= 0) || !(b.amount >= 0) || !std::isfinite(b.volume) ||
      !std::isfinite(b.amount)) {
    ++problems.badVolume;
    return false;
  }
  return true;
}

void tidyBars(std::vector<FileBar> &bars, BarProblems &problems) {
  for (std::size_t i = 1; i < bars.size(); ++i)
    if (bars[i].time < bars[i - 1].time) ++problems.outOfOrder;
  if (problems.outOfOrder > 0)
    std::stable_sort(bars.begin(), bars.end(),
                     [](const FileBar &a, const FileBar &b) { return a.time < b.time; });
  // Stable order keeps a repeated time's records in file order: the last wins.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (kept > 0 && bars[kept - 1].time == bars[i].time) {
      bars[kept - 1] = bars[i];
      ++problems.repeated;
    } else {
      bars[kept++] = bars[i];
    }
  }
  bars.resize(kept);
}

}  // namespace pqs
