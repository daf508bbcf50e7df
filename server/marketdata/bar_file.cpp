#include "server/marketdata/bar_file.h"

#include "server/marketdata/csv_file.h"
#include "server/marketdata/tdx_file.h"
#include "wire/log.h"

namespace pqs {
namespace {

bool isDaily(const BarFile &file) {
  return file.periodSeconds >= 86400;
}

tdx::FileKind tdxKind(const BarFile &file) {
  return file.format == BarFile::Format::TdxDay ? tdx::FileKind::Day : tdx::FileKind::Minute;
}

}  // namespace

WindowRead readBarFile(const BarFile &file, const ReadWindow &window) {
  if (file.format == BarFile::Format::Csv) return csv::readFile(file.path, isDaily(file), window);
  return tdx::readFile(file.path, tdxKind(file), window);
}

qint64 readLastBarTime(const BarFile &file, QString *error) {
  if (file.format == BarFile::Format::Csv) return csv::lastTime(file.path, isDaily(file), error);
  return tdx::lastTime(file.path, tdxKind(file), error);
}

void logMarketFile(const QString &shown, const QString &what) {
  pq::logLine(QStringLiteral("[market-data] %1: %2").arg(shown, what));
}

}  // namespace pqs
