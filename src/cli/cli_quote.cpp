/*
 * Asks the quote service about all usable codes in one request and prints a line for each
 * argument. The list of server forms runs parallel to the arguments, which lets the printing loop
 * tell invalid codes from those the service did not answer.
 */
#include "cli/cli_quote.h"

#include "cli/cli_output.h"
#include "data/quotes/exchange_time.h"
#include "data/store/code_forms.h"

#include <cmath>

namespace pq::cli {

namespace {

// Two decimals, three where the service priced finer (funds trade in 0.001).
QString priceText(double v) {
  // The tolerance absorbs binary rounding: 12.5 gives 1250 and prints "12.50", while 1.234 gives
  // 123.4, which is 0.4 off a whole number, and prints "1.234".
  const double cents = v * 100;
  return QString::number(v, 'f', std::fabs(cents - std::round(cents)) > 1e-6 ? 3 : 2);
}

}  // namespace

QString quoteLine(const QString &code, const WatchStock &q) {
  const QString name = q.name.isEmpty() ? QStringLiteral("-") : q.name;
  const QString time =
      q.quoteTime ? toExchangeTime(*q.quoteTime).toString(Qt::ISODate) : QStringLiteral("-");
  return QStringLiteral("%1 %2 price %3 change %4 pct %5% high %6 low %7 time %8")
      .arg(code, name, priceText(q.price), priceText(q.change),
           QString::number(q.changePct, 'f', 2), priceText(q.high), priceText(q.low), time);
}

QCoro::Task<int> runQuote(QuoteService &quotes, QStringList codes) {
  // Each argument with the server form it is asked under, or empty when it
  // is no code at all (never sent).
  QStringList asked;
  for (const QString &arg : codes) {
    const QString server = ensureServerCode(arg).toLower();
    asked << (QuoteService::isQuotableCode(server) ? server : QString());
  }
  QStringList wanted = asked;
  wanted.removeAll(QString());

  QuoteService::Quotes result;
  if (!wanted.isEmpty()) {
    try {
      auto fetching = quotes.fetchQuotes(wanted);
      result = co_await fetching;
    } catch (const std::exception &e) {
      // A failed request prints no line for any code, not even for the invalid ones.
      printErr(QStringLiteral("quote request failed: ") + QString::fromUtf8(e.what()));
      co_return 1;
    }
  }
  // Walks the arguments, not the result, so a code given twice gets two lines.
  for (qsizetype i = 0; i < codes.size(); ++i) {
    const QString code = codes.at(i).trimmed();
    if (asked.at(i).isEmpty())
      printOut(code + QStringLiteral(" invalid"));
    else if (const auto it = result.constFind(asked.at(i)); it != result.cend())
      printOut(quoteLine(code, *it));
    else
      printOut(code + QStringLiteral(" unknown"));
  }
  co_return 0;
}

}  // namespace pq::cli
