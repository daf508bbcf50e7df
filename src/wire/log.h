#pragma once

#include <QString>

#include <functional>

namespace pq {

// The one diagnostic log: a line per event, each starting with its bracketed
// component tag ("[socket] ..."). There are no levels.
using LogSink = std::function<void(const QString &line)>;

void logLine(const QString &line);

// Replaces where lines go (stderr by default) and returns the previous sink.
LogSink setLogSink(LogSink sink);

// Also appends every line to this file (created with its folder if missing).
bool logToFile(const QString &path);

}  // namespace pq
