#pragma once

// Small market data folders for the tests: 通达信 files written record by
// record and CSV exports line by line, with known prices.
#include "server/marketdata/file_bar.h"
#include "server/marketdata/tdx_records.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <cmath>

#include <vector>

namespace marketfiles {

// A FileBar time.
inline qint64 at(QDate day, QTime time = QTime(0, 0)) {
  return pqs::filetime::of(day.year(), day.month(), day.day(), time.msecsSinceStartOfDay() / 1000);
}

inline double cents(double v) {
  return std::round(v * 100) / 100;
}

inline pqs::FileBar bar(qint64 time, double open, double high, double low, double close,
                        double volume = 1000, double amount = 0) {
  return pqs::FileBar{time, open, high, low, close, volume, amount};
}

// Writes `bytes` to `path`, making its folders.
inline void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray records(pqs::tdx::FileKind kind, const std::vector<pqs::FileBar> &bars,
                          pqs::tdx::PriceForm form = pqs::tdx::PriceForm::Float) {
  QByteArray out;
  for (const pqs::FileBar &b : bars) out += pqs::tdx::encodeRecord(kind, form, b);
  return out;
}

// Daily bars on the weekdays from `first`, `count` of them, each a little
// above the one before: bar k opens at base + k / 100.
inline std::vector<pqs::FileBar> dailyBars(QDate first, int count, double base = 10) {
  std::vector<pqs::FileBar> out;
  for (QDate d = first; int(out.size()) < count; d = d.addDays(1)) {
    if (d.dayOfWeek() > 5) continue;
    const double o = cents(base + double(out.size()) / 100);
    out.push_back(bar(at(d), o, cents(o + 0.2), cents(o - 0.1), cents(o + 0.05),
                      1000 + double(out.size()), 1e5 + double(out.size())));
  }
  return out;
}

// The stock market's bars of `seconds` of the trading days in
// [first, first + days), weekdays only: from 9:30 to 11:30 and 13:00 to
// 15:00, each bar's prices from its position so that every aggregation has
// known values.
inline std::vector<pqs::FileBar> sessionBars(QDate first, int days, int seconds, double base = 20) {
  std::vector<pqs::FileBar> out;
  int day = 0;
  for (QDate d = first; day < days; d = d.addDays(1)) {
    if (d.dayOfWeek() > 5) continue;
    ++day;
    for (const auto &[from, to] :
         {std::pair{QTime(9, 30), QTime(11, 30)}, std::pair{QTime(13, 0), QTime(15, 0)}}) {
      for (QTime t = from.addSecs(seconds); t <= to; t = t.addSecs(seconds)) {
        const double k = double(out.size());
        const double o = base + cents(std::fmod(k * 0.37, 3.0));
        const double c = base + cents(std::fmod(k * 0.53, 3.0));
        out.push_back(
            bar(at(d, t), o, std::max(o, c) + 0.1, std::min(o, c) - 0.1, c, 100 + k, 1000 + k));
      }
    }
  }
  return out;
}

// sessionBars of whole minutes: 9:31 to 11:30 and 13:01 to 15:00 for one.
inline std::vector<pqs::FileBar> minuteBars(QDate first, int days, int minutes = 1,
                                            double base = 20) {
  return sessionBars(first, days, 60 * minutes, base);
}

}  // namespace marketfiles

namespace marketfiles {

inline void writeTdx(const QString &path, pqs::tdx::FileKind kind,
                     const std::vector<pqs::FileBar> &bars,
                     pqs::tdx::PriceForm form = pqs::tdx::PriceForm::Float) {
  writeFile(path, records(kind, bars, form));
}

// A CSV export of `bars` with an English header; daily bars dated only.
inline QByteArray csvOf(const std::vector<pqs::FileBar> &bars, bool daily) {
  QByteArray out = "date,open,high,low,close,volume,amount\n";
  const auto number = [](double v) { return QString::number(v, 'g', 15); };
  for (const pqs::FileBar &b : bars) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(b.time, Qt::UTC);
    const QString when =
        daily ? t.date().toString(Qt::ISODate) : t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    out += QStringList{when,
                       number(b.open),
                       number(b.high),
                       number(b.low),
                       number(b.close),
                       number(b.volume),
                       number(b.amount)}
               .join(QLatin1Char(','))
               .toLatin1() +
           "\n";
  }
  return out;
}

}  // namespace marketfiles
