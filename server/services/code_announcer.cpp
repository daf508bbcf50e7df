/*
 * Writes one line as UTF-8 to standard output and flushes it immediately, so a reader on a pipe
 * need not wait for the buffer to fill.
 */
#include "server/services/code_announcer.h"

#include <cstdio>

namespace pqs {

void announceLine(const QString &line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
}

}  // namespace pqs
