// The K-line screen's 分时 view: the tab before the periods, F5 between it
// and the K-line period last shown, the day from the store's 1-minute level
// centred on the previous close, and the polled price on its last minute.
// Only the main chart offers it: 分时 beside a K-line period is the pair a
// trader reads side by side, and two of them would show one day twice.
#include "chart/intraday_controller.h"
#include "data/quotes/exchange_time.h"
#include "data/store/chan_data_store.h"
#include "ui/chart/intraday_chart.h"
#include "ui/chart/kline_chart.h"
#include "ui/kline/kline_chart_panel.h"
#include "ui/kline/kline_indicator_bar.h"
#include "ui/kline/kline_page.h"

#include <QToolButton>

namespace pq {
namespace {

// The period whose bars the view is built from, in either market ("1m" is
// level "0" of a stock and level "1" of a contract).
const QString kIntradayPeriod = QStringLiteral("1m");

int dayKeyOf(const QDate &d) {
  return d.year() * 10000 + d.month() * 100 + d.day();
}

}  // namespace

void KLinePage::_buildIntradayTab(KLineChartSlot &chart) {
  QToolButton *b =
      _addPeriodTab(chart, QStringLiteral("分时"), QStringLiteral("periodTab_intraday"));
  b->setToolTip(QStringLiteral("分时图（F5 切换）"));
  connect(b, &QToolButton::clicked, this, [this, role = chart.role] {
    _setIntraday(_slot(role), true);
    _syncControls();
  });
  chart.intradayTab = b;
}

void KLinePage::_toggleIntraday() {
  KLineChartSlot &main = _slot(KLineChartRole::main);
  _setIntraday(main, !main.intraday);
  if (QWidget *view = _shownView(main); view && view->isVisible())
    view->setFocus(Qt::ShortcutFocusReason);
}

void KLinePage::_setIntraday(KLineChartSlot &chart, bool on) {
  if (!chart.isMain() || chart.intraday == on || !chart.panel) return;
  chart.intraday = on;
  // A tab tapped a moment ago is overtaken.
  chart.pendingPeriod.reset();
  ++chart.periodChangeSeq;
  if (chart.controller) chart.controller->hideCrosshair();
  if (chart.intradayController) chart.intradayController->hideCrosshair();
  _placeIntraday(chart);
  setWindowTitle(title());
  _syncControls();
  _saveViewSettings();
  if (on && _isFutures && _store) _loadFuturesIntraday();
}

void KLinePage::_placeIntraday(KLineChartSlot &chart) {
  if (chart.intraday && !chart.intradayController) {
    chart.intradayController = std::make_unique<IntradayController>();
    chart.intradayChart = new IntradayChart(*chart.intradayController, chart.panel);
    chart.intradayChart->setObjectName(QStringLiteral("klineIntradayChart"));
    // Which view the keys go back to when a sheet closes.
    chart.intradayChart->installEventFilter(this);
    QPointer<KLinePage> self(this);
    chart.intradayChart->onCrosshairChanged = [self, role = chart.role](auto time) {
      if (self) self->_onCrosshairChanged(self->_slot(role), time);
    };
    chart.intradayRevision = -1;
    _updateIntradayInput();
  }
  chart.panel->setIntradayView(chart.intraday ? chart.intradayChart : nullptr);
  chart.indicators->setShown(!chart.intraday);
  _handOverIntraday(chart);
}

QWidget *KLinePage::_shownView(const KLineChartSlot &chart) const {
  if (chart.intraday && chart.intradayChart) return chart.intradayChart;
  return chart.chart;
}

bool KLinePage::_handOverIntraday(KLineChartSlot &chart) {
  if (!chart.intraday || !chart.intradayController || !_store) return false;
  const QString level = chanLevelForPeriod(_market, kIntradayPeriod);
  const auto snapshot = _store->getChanData(_code, level);
  const std::int64_t revision = _store->getRevision(_code, level);
  // A dropped key counts from 0 again (as on the K-line chart).
  if (!snapshot && revision == 0) chart.intradayRevision = -1;
  if (!snapshot || snapshot->bars.empty() || revision == chart.intradayRevision) return false;
  chart.intradayRevision = revision;
  chart.intradayController->setBars(snapshot->bars);
  if (chart.loading) {
    chart.loading = false;
    _syncControls();
  }
  return true;
}

void KLinePage::_updateIntradayInput() {
  IntradayController *controller = _slot(KLineChartRole::main).intradayController.get();
  if (!controller) return;
  IntradayInput input;
  input.market = _market;
  if (_isFutures) {
    QString exchange, instrument;
    if (_futuresParts(&exchange, &instrument)) input.exchange = exchange;
    input.settlement = _futuresReference;
  } else {
    input.quotePreviousClose = _quotePreviousClose;
    input.quoteDayKey = _quoteDayKey;
  }
  controller->setInput(input);
}

void KLinePage::_takeIntradayQuote(const WatchStock &quote) {
  // The quote's change is measured from the previous close. A short line
  // without a quote time carries no change either: then nothing is known.
  if (quote.price > 0 && quote.quoteTime && quote.price - quote.change > 0) {
    _quotePreviousClose = quote.price - quote.change;
    _quoteDayKey = dayKeyOf(toExchangeTime(*quote.quoteTime).date());
  } else {
    _quotePreviousClose.reset();
    _quoteDayKey = 0;
  }
  _updateIntradayInput();
}

void KLinePage::_applyIntradayLivePrice(std::optional<QDateTime> quoteTime, double price) {
  IntradayController *controller = _slot(KLineChartRole::main).intradayController.get();
  if (!controller) return;
  if (!quoteTime || controller->bars().empty()) {
    controller->clearLivePrice();
    return;
  }
  if (quoteIsOfBar(controller->bars().back().ohlcv.time.toQString(), *quoteTime, kIntradayPeriod))
    controller->showLivePrice(price);
  else
    controller->clearLivePrice();
}

QCoro::Task<void> KLinePage::_loadFuturesIntraday() {
  const QString level = chanLevelForPeriod(_market, kIntradayPeriod);
  const auto held = _store ? _store->getChanData(_code, level) : std::nullopt;
  if (_loadedPeriods.count(kIntradayPeriod) != 0 && held && !held->bars.empty()) co_return;
  auto loading = _loadFuturesBars(KLineChartRole::main, kIntradayPeriod);
  co_await loading;
}

}  // namespace pq
