// Reads arbitrary bytes as a trader's market data file: a 通达信 day file,
// a minute file (either price form) and a CSV export of daily and of
// intraday bars, each through the windows a first focus and a replay use,
// and as names.csv. The first input byte picks the window; the rest is the
// file. A crash, a sanitizer report, or a bar served out of time order, twice
// or failing the checks every served bar passes is a finding.
#include "server/marketdata/csv_file.h"
#include "server/marketdata/names_file.h"
#include "server/marketdata/tdx_file.h"
#include "wire/log.h"

#include <QFile>

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString scratch() {
  static const QString path =
      QStringLiteral("/dev/shm/market_files_fuzz.%1").arg(qint64(::getpid()));
  return path;
}

void check(const pqs::WindowRead &read, const pqs::ReadWindow &window) {
  pqs::BarProblems none;
  for (std::size_t i = 0; i < read.bars.size(); ++i) {
    if (!pqs::acceptBar(read.bars[i], none)) std::abort();
    if (i > 0 && read.bars[i].time <= read.bars[i - 1].time) std::abort();
  }
  std::size_t later = 0;
  for (const pqs::FileBar &b : read.bars) later += b.time > window.until;
  if (later > std::size_t(window.after)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  pq::setLogSink([](const QString &) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
  {
    QFile f(scratch());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
      return 0;
  }
  // The end of the data, or a replay from a day in 2024 with a few bars after it.
  const bool replay = data[0] & 1;
  const pqs::ReadWindow window{
      replay ? pqs::filetime::of(2024, 3, 5, 10 * 3600) : std::numeric_limits<qint64>::max(),
      1 + (data[0] >> 1) % 64, replay ? 1 + (data[0] >> 4) : 0};
  for (const auto kind : {pqs::tdx::FileKind::Day, pqs::tdx::FileKind::Minute}) {
    check(pqs::tdx::readFile(scratch(), kind, window), window);
    QString error;
    (void)pqs::tdx::lastTime(scratch(), kind, &error);
  }
  for (const bool daily : {true, false}) {
    check(pqs::csv::readFile(scratch(), daily, window), window);
    QString error;
    (void)pqs::csv::lastTime(scratch(), daily, &error);
  }
  int skipped = 0;
  for (const pqs::NameEntry &n : pqs::readNames(bytes, &skipped))
    if (n.code.isEmpty() || n.name.isEmpty() || n.name.size() > 32) std::abort();
  QFile::remove(scratch());
  return 0;
}
