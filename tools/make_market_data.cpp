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
  MarketDataPlan plan;
  QString dir;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString &a = args[i];
    const QString value = i + 1 < args.size() ? args[i + 1] : QString();
    bool ok = true;
    if (a == QLatin1String("--codes"))
      plan.codes = value.toInt(&ok), ++i;
    else if (a == QLatin1String("--years"))
      plan.years = value.toInt(&ok), ++i;
    else if (a == QLatin1String("--minute-days"))
      plan.minuteDays = value.toInt(&ok), ++i;
    else if (a == QLatin1String("--end"))
      plan.end = QDate::fromString(value, Qt::ISODate), ok = plan.end.isValid(), ++i;
    else if (a == QLatin1String("--seed"))
      plan.seed = value.toULongLong(&ok), ++i;
    else if (a == QLatin1String("--integer-minutes"))
      plan.minuteForm = pqs::tdx::PriceForm::Integer;
    else if (!a.startsWith(QLatin1String("--")) && dir.isEmpty())
      dir = a;
    else
      ok = false;
    if (!ok || plan.codes < 3 || plan.years < 1 || plan.minuteDays < 0) {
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
  if (!makeMarketData(dir, plan, &error)) {
    std::fprintf(stderr, "pelloq-make-market-data: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("%d codes written to %s in %.1f s\n", plan.codes, qPrintable(dir),
              double(timer.elapsed()) / 1000);
  return 0;
}
