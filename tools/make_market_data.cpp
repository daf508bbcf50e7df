// pelloq-make-market-data DIR [--codes N] [--years Y] [--minute-days D]
//                             [--end YYYY-MM-DD] [--seed N] [--integer-minutes]
// Writes a generated 通达信 folder into DIR for `pelloq-server --market-data DIR`.
#include "market_data_maker.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  MarketDataSpec spec;
  QString dir;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString &a = args[i];
    const QString value = i + 1 < args.size() ? args[i + 1] : QString();
    bool ok = true;
    if (a == QLatin1String("--codes"))
      spec.codes = value.toInt(&ok), ++i;
    else if (a == QLatin1String("--years"))
      spec.years = value.toInt(&ok), ++i;
    else if (a == QLatin1String("--minute-days"))
      spec.minuteDays = value.toInt(&ok), ++i;
    else if (a == QLatin1String("--end"))
      spec.end = QDate::fromString(value, Qt::ISODate), ok = spec.end.isValid(), ++i;
    else if (a == QLatin1String("--seed"))
      spec.seed = value.toULongLong(&ok), ++i;
    else if (a == QLatin1String("--integer-minutes"))
      spec.minuteForm = pqs::tdx::PriceForm::Integer;
    else if (!a.startsWith(QLatin1String("--")) && dir.isEmpty())
      dir = a;
    else
      ok = false;
    if (!ok || spec.codes < 3 || spec.years < 1 || spec.minuteDays < 0) {
      std::fprintf(stderr, "pelloq-make-market-data: bad argument %s\n", qPrintable(a));
      return 2;
    }
  }
  if (dir.isEmpty()) {
    std::fprintf(stderr,
                 "usage: pelloq-make-market-data DIR [--codes N] [--years Y] [--minute-days D]\n"
                 "                               [--end YYYY-MM-DD] [--seed N] "
                 "[--integer-minutes]\n");
    return 2;
  }
  QElapsedTimer timer;
  timer.start();
  QString error;
  if (!makeMarketData(dir, spec, &error)) {
    std::fprintf(stderr, "pelloq-make-market-data: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("%d codes written to %s in %.1f s\n", spec.codes, qPrintable(dir),
              double(timer.elapsed()) / 1000);
  return 0;
}
