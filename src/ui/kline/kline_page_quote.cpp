// The K-line screen's day quote: the polled quote of a stock in the title
// and day fields, and its price on the last bar (and the 分时 view's last
// minute) while the quote is of that bar.
#include "data/quotes/exchange_time.h"
#include "data/quotes/quote_service.h"
#include "data/socket/user_facing_error.h"
#include "data/store/code_forms.h"
#include "ui/kline/kline_page.h"
#include "wire/log.h"

namespace pq {

QCoro::Task<void> KLinePage::_fetchStockInfo() {
  if (_isFutures || !_deps.quotes) co_return;
  QPointer<KLinePage> self(this);
  const QString serverCode = ensureServerCode(_code);
  try {
    auto querying = _deps.quotes->fetchQuotes({serverCode});
    const QuoteService::Quotes quotes = co_await querying;
    if (!self || _disposed) co_return;
    const auto it = quotes.constFind(serverCode.toLower());
    if (it == quotes.constEnd()) co_return;
    const WatchStock &q = *it;
    if (_stockName.isEmpty() && !q.name.isEmpty()) _stockName = q.name;
    _dayPrice = q.price;
    _dayChange = q.change;
    _dayChangePct = q.changePct;
    _dayOpen = q.open;
    _dayHigh = q.high;
    _dayLow = q.low;
    _dayTurnoverRate = q.turnoverRate;
    _takeIntradayQuote(q);
    for (KLineChartSlot &c : _charts)
      if (c.controller) c.controller->setReferenceOpenPrice(q.open);
    setWindowTitle(title());
    _syncControls();
    _applyStockLivePrice(q);
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[kline] fetchStockInfo error: ") + errorText(e));
  }
}

void KLinePage::_applyStockLivePrice(const WatchStock &quote) {
  if (!_isFutures && _inTradingHours() && quote.price > 0 && quote.quoteTime) {
    // "Today" is the exchange's day, whatever zone this computer is in.
    if (!isExchangeToday(*quote.quoteTime, _now())) return;
    const QDateTime at = toExchangeTime(*quote.quoteTime);
    for (KLineChartSlot &c : _charts)
      if (_isShown(c)) _applyLivePrice(c, at, quote.price);
    _applyIntradayLivePrice(at, quote.price);
    return;
  }
  for (KLineChartSlot &c : _charts)
    if (c.controller) c.controller->clearLivePrice();
  _applyIntradayLivePrice(std::nullopt, 0);
}

void KLinePage::_applyLivePrice(KLineChartSlot &chart, const QDateTime &quoteTime, double price) {
  KLineController &controller = *chart.controller;
  if (controller.bars().empty()) return;
  if (quoteIsOfBar(controller.bars().back().ohlcv.time.toQString(), quoteTime, chart.period))
    controller.showLivePriceOnLastBar(price);
  else
    controller.clearLivePrice();
}

}  // namespace pq
