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

// The file log is rotated when it reaches this size: pelloq.log becomes
// pelloq.log.1, that one pelloq.log.2, and the oldest goes.
inline constexpr qint64 kLogRotateBytes = 10 * 1024 * 1024;
inline constexpr int kLogKeptOldFiles = 2;

// Also appends every line to this file (created owner-only with its folder
// if missing). A symbolic link in its place is replaced by a regular file;
// what it pointed to is never written.
bool logToFile(const QString &path, qint64 rotateAt = kLogRotateBytes);

}  // namespace pq
