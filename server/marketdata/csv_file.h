#pragma once

#include "server/marketdata/window_read.h"

namespace pqs::csv {

// At most this much of a CSV export is scanned for one read.
constexpr qint64 kMaxScanBytes = 64LL << 20;

// Reads `window` of a CSV export of one code and period, from its end (from
// its start when it lists the newest bar first); lines are read only as far
// as the window reaches. An unknown header is an `error`.
WindowRead readFile(const QString &path, bool daily, const ReadWindow &window);

// The time of the export's newest usable bar, -1 when its ends hold none;
// reads its header and its two ends only. `error` tells why when the file
// cannot be used at all (unreadable, empty, an unknown header).
qint64 lastTime(const QString &path, bool daily, QString *error);

}  // namespace pqs::csv
