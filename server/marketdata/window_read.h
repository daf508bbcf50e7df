#pragma once

#include "server/marketdata/file_bar.h"

#include <QString>

#include <optional>
#include <vector>

namespace pqs {

// Which records of a file to read: the last `before` at or before `until`
// and at most `after` following it. Files of years of bars are never read
// whole.
struct ReadWindow {
  qint64 until = 0;  // a FileBar time
  int before = 0;
  int after = 0;
};

// What was read of one file.
struct WindowRead {
  std::vector<FileBar> bars;  // in time order, each time once
  BarProblems problems;
  bool cutAtStart = false;  // the file holds earlier records than those read
  qint64 fileBytes = 0;
  QString error;  // set when the file could not be read at all
  QString note;   // what else the log should say about the file
};

}  // namespace pqs
