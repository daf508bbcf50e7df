#pragma once

#include <QtGlobal>

namespace pq {

// Milliseconds since this process was started by the system (so loading the
// libraries counts), for start-up timings in the log.
qint64 msSinceProcessStart();
// Processor time (user and system) this process has used so far, in
// milliseconds: beside the wall time, it does not move with the machine's load.
qint64 cpuMsSinceProcessStart();

}  // namespace pq
