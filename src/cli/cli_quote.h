#pragma once

#include "data/quotes/quote_service.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace pq::cli {

// `pelloq-cli quote CODE...`: one request for every code of a known form,
// then one line per argument in the order given. Completes with the exit
// code: 0 when the request succeeded (or none was needed), 1 when it failed.
QCoro::Task<int> runQuote(QuoteService &quotes, QStringList codes);

// "CODE NAME price P change C pct X% high H low L time T"; T is exchange
// time with its offset.
QString quoteLine(const QString &code, const WatchStock &quote);

}  // namespace pq::cli
