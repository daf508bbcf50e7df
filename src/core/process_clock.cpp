#include "core/process_clock.h"

#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>
#include <ctime>

namespace pq {
namespace {

// The process's start in CLOCK_BOOTTIME milliseconds, from /proc; -1 when
// unreadable (the fallback clock below then counts from first use).
qint64 startFromProc() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // The command name may hold spaces; fields are counted after its ')'.
  const int close = line.lastIndexOf(')');
  if (close < 0) return -1;
  const QList<QByteArray> fields = line.mid(close + 2).split(' ');
  // Field 22 of the whole line (starttime) is the 20th after the name.
  if (fields.size() < 20) return -1;
  bool ok = false;
  const qint64 ticks = fields[19].toLongLong(&ok);
  const long hz = sysconf(_SC_CLK_TCK);
  if (!ok || hz <= 0) return -1;
  return ticks * 1000 / hz;
}

qint64 bootMs() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

qint64 msSinceProcessStart() {
  static const qint64 start = startFromProc();
  if (start >= 0) return qMax<qint64>(0, bootMs() - start);
  static QElapsedTimer fallback = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return fallback.elapsed();
}

qint64 cpuMsSinceProcessStart() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  const auto ms = [](const timeval &t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace pq
