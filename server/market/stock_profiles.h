#pragma once

#include <QString>
#include <QStringList>

namespace pqs {

// The fixed facts of a stock of the universe that its profile shows; market
// values are computed from these and the live price.
struct StockProfileFacts {
  QString industry;
  QString region;
  QStringList concepts;
  double totalShares = 0;
  double floatShares = 0;
};

// The facts of a stock by its server code ("sh600519"); nullptr for codes
// outside the universe's stocks.
const StockProfileFacts *stockProfileFacts(const QString &serverCode);

}  // namespace pqs
