#pragma once

#include "server/marketdata/tdx_records.h"
#include "server/marketdata/window_read.h"

namespace pqs::tdx {

// Reads `window` of a day or minute file, seeking from its end: the records
// are found by time with a binary search over the whole records (a trailing
// part record is ignored). A minute file's price form is told in `note`.
WindowRead readFile(const QString &path, FileKind kind, const ReadWindow &window);

// The time of the file's last usable record, -1 when none of its last few
// records (all it reads) is; `error` tells why when the file holds no
// record at all or cannot be read.
qint64 lastTime(const QString &path, FileKind kind, QString *error);

}  // namespace pqs::tdx
