#pragma once

#include "server/marketdata/window_read.h"

#include <QString>

namespace pqs {

// One file of bars of one code and period.
struct BarFile {
  enum class Format { TdxDay, TdxMinute, Csv };
  QString path;   // resolved, inside the folder
  QString shown;  // as the log names it: relative to the folder
  Format format = Format::Csv;
  int periodSeconds = 0;  // 86400 for daily bars
  qint64 lastTime = -1;   // the newest usable bar when indexed (FileBar time); -1 unknown
};

// Reads `window` of the file as its format is read.
WindowRead readBarFile(const BarFile &file, const ReadWindow &window);

// The time of the file's newest usable bar from its last records only, -1
// when they hold none; `error` tells why when the file cannot be used.
qint64 readLastBarTime(const BarFile &file, QString *error);

// One line of the log about a file or folder of the market data, named as
// `shown`.
void logMarketFile(const QString &shown, const QString &what);

}  // namespace pqs
