#pragma once

#include "server/marketdata/tdx_records.h"

#include <QDate>
#include <QString>
#include <QStringList>

// A generated 通达信 installation's market data: vipdoc/sh|sz/lday/*.day,
// minline/*.lc1 and fzline/*.lc5, and names.csv beside vipdoc. Each code
// walks from its own price; the days that have minute bars are made of
// them, so day, 5-minute and 1-minute files agree. The same plan always
// writes the same bytes.
struct MarketDataPlan {
  int codes = 5000;     // the three main indexes first, then stocks
  int years = 10;       // of daily bars
  int minuteDays = 60;  // the last trading days, with 1- and 5-minute bars
  QDate end;            // the last trading day; invalid: the last one up to today
  quint64 seed = 1;
  pqs::tdx::PriceForm minuteForm = pqs::tdx::PriceForm::Float;
};

// The codes a plan of `count` codes writes, in order.
QStringList marketDataCodes(int count);

// Writes the folder; false with `error` set when a file cannot be written.
bool makeMarketData(const QString &dir, const MarketDataPlan &plan, QString *error);

// The last trading day up to `day` (the exchanges' calendar).
QDate lastTradingDayOnOrBefore(const QDate &day);
