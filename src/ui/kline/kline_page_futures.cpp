// The K-line screen for a futures contract: subscription, per-period
// queries, live bars, reconnect restore and closing.
#include "ui/kline/kline_page.h"

#include "data/socket/socket_client.h"
#include "data/socket/socket_connection_notifier.h"
#include "data/socket/user_facing_error.h"
#include "data/store/chan_data_store.h"
#include "data/store/code_forms.h"
#include "data/watchlist/watchlist_notifier.h"
#include "ui/auth/auth_form_page.h"
#include "wire/json_error.h"
#include "wire/log.h"

namespace pq {
namespace {

const QStringList &allFuturesPeriods() {
  static const QStringList periods{QStringLiteral("15s"), QStringLiteral("1m"),
                                   QStringLiteral("5m"), QStringLiteral("30m")};
  return periods;
}

}  // namespace

bool KLinePage::_futuresParts(QString *exchange, QString *instrument) const {
  const QStringList parts = _code.split(QLatin1Char(':'));
  if (parts.size() != 3) return false;
  *exchange = parts[1];
  *instrument = parts[2];
  return true;
}

QCoro::Task<void> KLinePage::_initFuturesChart() {
  QString exchange, instrument;
  if (!_futuresParts(&exchange, &instrument)) {
    _setLoading(_slot(KLineChartRole::main), false);
    if (_stockName.isEmpty()) _stockName = _code;
    _updateTitle();
    co_return;
  }
  if (_stockName.isEmpty()) _stockName = instrument;
  _updateTitle();
  SocketClient &client = *_deps.client;
  QPointer<KLinePage> self(this);
  _followStore();
  _onChanDataChanged();
  _pushSubscription = client.onPush([self](const NetSocketMessage &m) {
    if (self && !self->_disposed) self->_onFuturesPush(m);
  });
  _readySubscription = client.onDataChannelReady([self] {
    if (self) self->_onFuturesDataChannelReady();
  });
  _resyncSubscription = client.onFuturesResyncNeeded([self](const QString &code) {
    if (self && !self->_disposed && normalizeCode(code) == normalizeCode(self->_code))
      self->_onFuturesResync();
  });
  if (_deps.connection) {
    _lastLoggedIn = _deps.connection->state().loggedIn;
    _connectionListener = _deps.connection->addListener([self](const SocketConnectionState &s) {
      if (!self || self->_disposed) return;
      const bool signedInAgain = s.loggedIn && self->_lastLoggedIn != true;
      self->_lastLoggedIn = s.loggedIn;
      // A silent re-sign-in restores even while a ready-signal restore runs.
      if (signedInAgain) self->_restoreFuturesAfterReconnect();
    });
  }
  _loadedPeriods.clear();
  _pendingLiveBars.clear();
  try {
    auto subscribing = client.setFuturesSubscription(exchange, instrument, true);
    co_await subscribing;
    if (!self || _disposed) co_return;
    auto loading = _loadFuturesBars();
    co_await loading;
    if (!self || _disposed) co_return;
    if (intradayShown()) {
      auto intraday = _loadFuturesIntraday();
      co_await intraday;
      if (!self || _disposed) co_return;
    }
    if (_dualViewMode != DualViewMode::none) {
      auto second = _loadFuturesSecondary(currentPeriod2());
      co_await second;
      if (!self || _disposed) co_return;
    }
    _onChanDataChanged();
  } catch (const std::exception &e) {
    if (self && !_disposed) {
      _setLoading(_slot(KLineChartRole::main), false);
      _toast(QStringLiteral("期货K线同步失败：") + stripExceptionPrefix(errorText(e)));
    }
  }
  if (self) _futuresReady = true;
}

QCoro::Task<void> KLinePage::_loadFuturesBars(KLineChartRole role,
                                              std::optional<QString> requestedPeriod) {
  QString exchange, instrument;
  if (!_deps.client || !_store || !_futuresParts(&exchange, &instrument)) {
    // Nothing will be asked for, so nothing is awaited: no loading state.
    _setLoading(_slot(role), false);
    co_return;
  }
  const QString p = requestedPeriod.value_or(_slot(role).period);
  const QString level = chanLevelForPeriod(_market, p);
  _loadedPeriods.erase(p);
  const int periodToken = ++_periodRequestSeq[p];
  const int loadToken = ++_slot(role).loadSeq;
  const auto held = _store->getChanData(_code, level);
  _setLoading(_slot(role), !held || held->bars.empty());

  QPointer<KLinePage> self(this);
  const auto open = [&] { return self && !self->_disposed; };
  try {
    const QDateTime to = _now();
    const QDateTime from = to.addDays(p == QLatin1String("15s") ? -2 : -90);
    auto querying = _deps.client->getFuturesBars(exchange, instrument, p, from, to);
    const FuturesBarsPage page = co_await querying;
    if (!open()) co_return;
    if (_periodRequestSeq[p] != periodToken) {
      logLine(QStringLiteral("[kline] discard stale futures snapshot: ") + p);
    } else {
      if (p != QLatin1String("15s") && !page.historyComplete)
        throw UserFacingError(QStringLiteral("%1 history incomplete (local=%2, external=%3)")
                                  .arg(p)
                                  .arg(page.localCount)
                                  .arg(page.externalCount));
      ChanData snapshot = page.chanData;
      snapshot.bars = futuresBarsToDisplayBars(page.bars);
      _store->replaceFuturesQuerySnapshot(_code, level, snapshot);
      _loadedPeriods.insert(p);
      // A live bar that came while the query ran is newer than its result.
      if (const auto it = _pendingLiveBars.find(p); it != _pendingLiveBars.end()) {
        const FuturesBar bar = it->second;
        _pendingLiveBars.erase(it);
        _store->upsertRawFuturesBar(_code, level, bar);
      }
      KLineChartSlot &chart = _slot(role);
      if (snapshot.bars.empty() && chart.controller && p == chart.period)
        chart.controller->setChanData(snapshot, std::nullopt, _dataKey(level));
      _onChanDataChanged();
    }
  } catch (const std::exception &e) {
    if (open() && _periodRequestSeq[p] == periodToken)
      _toast(QStringLiteral("期货K线加载失败：") + stripExceptionPrefix(errorText(e)));
  }
  if (!open()) co_return;
  KLineChartSlot &chart = _slot(role);
  if (chart.loadSeq == loadToken && chart.loading) _setLoading(chart, false);
}

QCoro::Task<void> KLinePage::_loadFuturesSecondary(QString period) {
  if (!_slot(KLineChartRole::secondary).controller) co_return;
  _onChanDataChanged();
  auto loading = _loadFuturesBars(KLineChartRole::secondary, period);
  co_await loading;
}

void KLinePage::_onFuturesPeriodChange(KLineChartSlot &chart, const QString &period) {
  if (!chart.controller) return;
  KLineController &controller = *chart.controller;
  const QString level = chanLevelForPeriod(_market, period);
  const auto snapshot = _store ? _store->getChanData(_code, level) : std::nullopt;
  const bool hasBars = snapshot && !snapshot->bars.empty();
  const bool cached = _loadedPeriods.count(period) != 0 && hasBars;
  chart.period = period;
  chart.loading = !hasBars;
  setWindowTitle(title());
  _syncControls();
  if (!hasBars) {
    controller.setChanData(ChanData::empty(), std::nullopt, _dataKey(level));
  } else {
    chart.lastRevision = _store->getRevision(_code, level);
    controller.setChanData(_selectSignalStrategy(*snapshot), _store->getBarRevision(_code, level),
                           _dataKey(level));
  }
  _updateCrossLevelStructureSources(chart);
  if (cached) return;
  if (chart.isMain())
    _loadFuturesBars(KLineChartRole::main, period);
  else
    _loadFuturesSecondary(period);
}

void KLinePage::_onFuturesPush(const NetSocketMessage &message) {
  if (message.doAction != QLatin1String("FuturesBar")) return;
  std::optional<FuturesBar> bar;
  std::optional<double> reference;
  try {
    const boost::json::value body = message.parsedBody();
    if (!body.is_object()) throw JsonTypeError("FuturesBar body is not an object");
    const FuturesRealtimeEnvelope envelope = FuturesRealtimeEnvelope::fromJson(body.get_object());
    bar = envelope.bar;
    reference = envelope.referencePrice();
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[kline] invalid futures push: ") + QString::fromUtf8(e.what()));
    return;
  }
  if (!bar || bar->code.toLower() != _code.toLower()) return;
  if (reference && reference != _futuresReference) {
    _futuresReference = reference;
    _updateIntradayInput();
  }
  if (_loadedPeriods.count(bar->period) != 0) {
    _store->upsertRawFuturesBar(_code, chanLevelForPeriod(_market, bar->period), *bar);
    _onChanDataChanged();
    _dayPrice = bar->close;
    if (reference) {
      _dayChange = bar->close - *reference;
      _dayChangePct = _dayChange / *reference * 100;
    }
    _dayOpen = bar->open;
    _dayHigh = bar->high;
    _dayLow = bar->low;
    _syncControls();
    return;
  }
  const auto it = _pendingLiveBars.find(bar->period);
  if (it == _pendingLiveBars.end() || bar->startTime > it->second.startTime ||
      (bar->startTime == it->second.startTime && bar->revision >= it->second.revision))
    _pendingLiveBars.insert_or_assign(bar->period, *bar);
}

void KLinePage::_onFuturesDataChannelReady() {
  if (!_isFutures || !_futuresReady || _disposed || _restoreInFlight) return;
  _restoreInFlight = true;
  [](QPointer<KLinePage> self) -> QCoro::Task<void> {
    auto restoring = self->_restoreFuturesAfterReconnect();
    co_await restoring;
    if (self) self->_restoreInFlight = false;
  }(QPointer<KLinePage>(this));
}

QCoro::Task<void> KLinePage::_restoreFuturesAfterReconnect() {
  QString exchange, instrument;
  if (!_deps.client || !_futuresParts(&exchange, &instrument)) co_return;
  QPointer<KLinePage> self(this);
  _loadedPeriods.clear();
  _pendingLiveBars.clear();
  try {
    auto subscribing = _deps.client->setFuturesSubscription(exchange, instrument, true);
    co_await subscribing;
    if (!self || _disposed) co_return;
    // The second chart's period was forgotten too; its live bars would wait.
    if (_dualViewMode != DualViewMode::none) _loadFuturesSecondary(currentPeriod2());
    if (intradayShown()) _loadFuturesIntraday();
    auto loading = _loadFuturesBars();
    co_await loading;
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[kline] restore futures subscription failed: ") + errorText(e));
  }
}

void KLinePage::_onFuturesResync() {
  // The store could not apply a structure batch: query what is on screen again.
  _loadFuturesBars();
  if (_dualViewMode != DualViewMode::none) _loadFuturesSecondary(currentPeriod2());
  if (intradayShown()) _loadFuturesIntraday();
}

QCoro::Task<void> KLinePage::_refreshFutures() {
  if (!_store) co_return;
  _store->clearChanData(_code);
  for (KLineChartSlot &c : _charts) c.lastRevision = -1;
  _loadedPeriods.clear();
  _pendingLiveBars.clear();
  for (KLineChartSlot &c : _charts)
    if (_isShown(c))
      c.controller->setChanData(ChanData::empty(), std::nullopt,
                                _dataKey(chanLevelForPeriod(_market, c.period)));
  const bool dual = _isShown(_slot(KLineChartRole::secondary));
  _slot(KLineChartRole::main).loading = true;
  _slot(KLineChartRole::secondary).loading = _dualViewMode != DualViewMode::none;
  _syncControls();
  auto main = _loadFuturesBars();
  if (intradayShown()) _loadFuturesIntraday();
  if (dual) {
    auto second = _loadFuturesSecondary(currentPeriod2());
    co_await second;
  }
  co_await main;
}

QStringList KLinePage::_periodsTheWatchlistHolds() const {
  return _inWatchlist() ? QStringList{QStringLiteral("15s")} : QStringList{};
}

void KLinePage::_unsubscribeFuturesChart() {
  QString exchange, instrument;
  if (!_deps.client || !_futuresParts(&exchange, &instrument)) return;
  // The home screen's watchlist keeps its own "15s" subscription of this
  // contract: only what this screen added goes.
  QStringList periods = allFuturesPeriods();
  for (const QString &held : _periodsTheWatchlistHolds()) periods.removeAll(held);
  if (periods.isEmpty()) return;
  [](SocketClient *client, QString exchange, QString instrument,
     QStringList periods) -> QCoro::Task<void> {
    try {
      auto sending = client->setFuturesSubscription(exchange, instrument, false, periods);
      co_await sending;
    } catch (...) {
      // A failed unsubscribe is of no consequence to a closed screen.
    }
  }(_deps.client, exchange, instrument, periods);
}

}  // namespace pq
