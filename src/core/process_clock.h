#pragma once

#include <QtGlobal>

namespace pq {

// Milliseconds since this process was started by the system (so loading the
// libraries counts), for start-up timings in the log.
qint64 msSinceProcessStart();

}  // namespace pq
