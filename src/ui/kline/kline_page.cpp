#include "ui/kline/kline_page.h"

#include "data/alerts/alert_service.h"
#include "data/broadcast/market_broadcast_notice_notifier.h"
#include "data/quotes/exchange_time.h"
#include "data/socket/socket_client.h"
#include "data/socket/socket_connection_notifier.h"
#include "data/socket/user_facing_error.h"
#include "data/store/chan_data_store.h"
#include "data/store/code_forms.h"
#include "data/watchlist/watchlist_notifier.h"
#include "ui/app/navigator.h"
#include "ui/app/route_location.h"
#include "ui/auth/auth_form_page.h"
#include "ui/chart/intraday_chart.h"
#include "ui/chart/kline_chart.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_toast.h"
#include "wire/log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

bool isMarketPeriod(MarketKind market, const QString &period) {
  for (const auto &p : klinePeriods(market))
    if (p.code == period) return true;
  return false;
}

QString periodTitle(MarketKind market, const QString &period) {
  if (period == QLatin1String("1d")) return QStringLiteral("日K");
  for (const auto &p : klinePeriods(market))
    if (p.code == period) return p.label;
  return period;
}

QString errorMessage(const std::exception &e) {
  return stripExceptionPrefix(errorText(e));
}

// What a chart shows before the trader chose: the main chart the day (a
// contract its shortest bars), the second chart a shorter period.
QString defaultPeriod(KLineChartRole chart, bool futures) {
  if (chart == KLineChartRole::main) return futures ? QStringLiteral("15s") : QStringLiteral("1d");
  return futures ? QStringLiteral("1m") : QStringLiteral("5m");
}

}  // namespace

bool KLinePage::isKnownCode(const QString &code) {
  static const QRegularExpression stock(
      QStringLiteral("^(?:[sS][hHzZ]|[bB][jJ]|[hH][fF])?\\d{6}$"));
  static const QRegularExpression futures(QStringLiteral("^[qQ][hH]:[A-Za-z0-9]+:[A-Za-z0-9]+$"));
  const QString trimmed = code.trimmed();
  return stock.match(trimmed).hasMatch() || futures.match(trimmed).hasMatch();
}

KLinePage::KLinePage(KLinePageDeps deps, QString code, std::optional<QString> name,
                     KLinePageOptions options, QWidget *parent)
    : QWidget(parent),
      _deps(std::move(deps)),
      _options(std::move(options)),
      _code(code.trimmed()),
      _isFutures(isFuturesCode(_code)),
      _market(marketKindOf(_code)),
      _stockName(name.value_or(QString())),
      _routeName(std::move(name)) {
  _slot(KLineChartRole::main).controller = std::make_unique<KLineController>();
  for (KLineChartSlot &c : _charts) c.period = defaultPeriod(c.role, _isFutures);
  _restoreViewSettings();
  for (KLineChartSlot &c : _charts)
    if (!isMarketPeriod(_market, c.period)) c.period = defaultPeriod(c.role, _isFutures);
  _ensureSecondaryController();
  _buildLayout();
  _loadAlertsForStock();

  _quoteTimer.setInterval(_options.quoteInterval);
  connect(&_quoteTimer, &QTimer::timeout, this, [this] {
    if (_inTradingHours()) _fetchStockInfo();
  });

  // After the first frame: the screen shows before anything is awaited.
  QPointer<KLinePage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->_initChart();
    if (self->_deps.broadcasts && self->_deps.client)
      self->_deps.broadcasts->refresh(*self->_deps.client,
                                      self->_deps.personId ? self->_deps.personId() : 0);
  });
}

KLinePage::~KLinePage() {
  _disposed = true;
  _saveViewSettings();
  _quoteTimer.stop();
  _pushSubscription = {};
  _readySubscription = {};
  _resyncSubscription = {};
  _connectionListener = {};
  if (_isFutures) _unsubscribeFuturesChart();
  _storeListener = {};
  // The views go before the controllers they draw.
  for (KLineChartSlot &c : _charts) {
    delete c.chart;
    delete c.intradayChart;
  }
  for (KLineChartSlot &c : _charts)
    if (c.controller) c.controller->dispose();
}

QString KLinePage::title() const {
  // A screen without a name of its own shows its code once.
  const QString name = displayName();
  const QString code = ensureServerCode(_code);
  const QString subject = name.isEmpty() || name.compare(_code, Qt::CaseInsensitive) == 0 ||
                                  name.compare(code, Qt::CaseInsensitive) == 0
                              ? code
                              : name + QLatin1Char(' ') + code;
  return subject + QStringLiteral(" · ") +
         (intradayShown() ? QStringLiteral("分时") : periodTitle(_market, currentPeriod()));
}

QDateTime KLinePage::_now() const {
  return _options.now ? _options.now() : exchangeNow();
}

bool KLinePage::_inTradingHours() const {
  const QDateTime now = _now();
  return _options.tradingHours ? _options.tradingHours(now) : inTradingHours(now);
}

void KLinePage::_toast(const QString &text) {
  showToast(this, text);
}

// ---------------------------------------------------------------- settings

void KLinePage::_restoreViewSettings() {
  const auto stored = KLineViewSettings::load();
  if (!stored) return;
  const KLineViewSettings s = KLineViewSettings::fromJson(*stored, _market);
  _slot(KLineChartRole::main).period = s.period;
  _slot(KLineChartRole::secondary).period = s.period2;
  _slot(KLineChartRole::main).intraday = s.intraday;
  _dualViewMode = s.dualViewMode;
  _crosshairLinked = s.crosshairLinked;
  _splitRatio = s.splitRatio;
  _signalStrategyId = s.signalStrategyId;
  _detailExpanded = s.detailExpanded;
  KLineController &controller = *_slot(KLineChartRole::main).controller;
  controller.updateConfig(controller.config().copyWith({.showBi = s.showBi,
                                                        .showZhongShu = s.showZhongShu,
                                                        .showGap = s.showGap,
                                                        .showGridPrice = s.showGridPrice,
                                                        .showHigherLevelBi = s.showHigherLevelBi,
                                                        .showLowerLevelBi = s.showLowerLevelBi,
                                                        .subIndicator = s.subIndicator}));
  if (s.visibleCount) controller.setVisibleCount(*s.visibleCount);
}

KLineViewSettings KLinePage::_viewSettings() const {
  const KLineController &controller = *_slot(KLineChartRole::main).controller;
  const KLineChartConfig &c = controller.config();
  KLineViewSettings s;
  s.period = currentPeriod();
  s.period2 = currentPeriod2();
  s.intraday = intradayShown();
  s.dualViewMode = _dualViewMode;
  s.crosshairLinked = _crosshairLinked;
  s.splitRatio = _splitRatio;
  s.showGap = c.showGap;
  s.showGridPrice = c.showGridPrice;
  s.showHigherLevelBi = c.showHigherLevelBi;
  s.showLowerLevelBi = c.showLowerLevelBi;
  s.showBi = c.showBi;
  s.showZhongShu = c.showZhongShu;
  s.subIndicator = c.subIndicator;
  s.visibleCount = controller.visibleCount();
  s.signalStrategyId = _signalStrategyId;
  s.detailExpanded = _detailExpanded;
  return s;
}

void KLinePage::_saveViewSettings() {
  _viewSettings().save(_market);
}

// ---------------------------------------------------------------- data flow

QCoro::Task<void> KLinePage::_initChart() {
  if (!_deps.client) co_return;
  if (_isFutures) {
    auto futures = _initFuturesChart();
    co_await futures;
  } else {
    auto stock = _initStockChart();
    co_await stock;
  }
}

void KLinePage::_followStore() {
  _store = &_deps.client->store();
  _store->setActiveInstrument(_code);
  QPointer<KLinePage> self(this);
  _storeListener = _store->addListener([self] {
    if (self && !self->_disposed) self->_onChanDataChanged();
  });
}

QCoro::Task<void> KLinePage::_initStockChart() {
  QPointer<KLinePage> self(this);
  SocketClient &client = *_deps.client;
  _followStore();
  // What the store already holds shows at once, before the server answers.
  _onChanDataChanged();
  try {
    // Subscribing makes the code a favourite on the server, which may not be
    // removed for days: only a code the trader already keeps is subscribed,
    // any other is only focused.
    if (_inWatchlist()) {
      auto subscribing = client.subscribe(_code, QStringLiteral("gp"));
      co_await subscribing;
      if (!self) co_return;
    }
    auto focusing = client.focusCode(_code);
    co_await focusing;
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[kline] subscribe error: ") + errorText(e));
    if (self) {
      _setLoading(_slot(KLineChartRole::main), false);
      _toast(QStringLiteral("K线同步失败：") + errorMessage(e));
    }
  }
  if (!self || _disposed) co_return;
  _onChanDataChanged();
  _startLoadingTimeout("[kline] loading timeout, forcing hide", false);
  _fetchStockInfo();
  _fetchStockProfileSummary();
  _quoteTimer.start();
  _ensureSecondaryController();
  _slot(KLineChartRole::secondary).lastRevision = -1;
  _onChanDataChanged();
}

bool KLinePage::_inWatchlist() const {
  if (!_deps.watchlist) return false;
  const QString code = normalizeCode(_code);
  for (const WatchStock &s : _deps.watchlist->state().stocks)
    if (normalizeCode(s.code) == code) return true;
  return false;
}

void KLinePage::_startLoadingTimeout(const char *line, bool both) {
  QPointer<KLinePage> self(this);
  QTimer::singleShot(_options.loadingTimeout, this, [self, line, both] {
    // An earlier timer may have ended the main chart's wait already; the
    // second chart's must still end now.
    if (!self) return;
    KLineChartSlot &main = self->_slot(KLineChartRole::main);
    KLineChartSlot &second = self->_slot(KLineChartRole::secondary);
    if (!(main.loading || (both && second.loading))) return;
    logLine(QString::fromUtf8(line));
    self->_setLoading(main, false);
    if (both) self->_setLoading(second, false);
  });
}

void KLinePage::_setLoading(KLineChartSlot &chart, bool on) {
  if (chart.loading == on) return;
  chart.loading = on;
  _syncControls();
}

bool KLinePage::_isShown(const KLineChartSlot &chart) const {
  return chart.isMain() || (_dualViewMode != DualViewMode::none && chart.controller);
}

bool KLinePage::_handOver(KLineChartSlot &chart) {
  const QString level = chanLevelForPeriod(_market, chart.period);
  const auto snapshot = _store ? _store->getChanData(_code, level) : std::nullopt;
  const std::int64_t revision = _store ? _store->getRevision(_code, level) : 0;
  // A key the store dropped (refresh, clearing) counts again from 0: its next
  // snapshot may repeat the revision last drawn and must still be drawn.
  if (!snapshot && revision == 0) chart.lastRevision = -1;
  if (!snapshot || snapshot->bars.empty() || revision == chart.lastRevision) return false;
  chart.lastRevision = revision;
  chart.controller->setChanData(_selectSignalStrategy(*snapshot),
                                _store->getBarRevision(_code, level), _dataKey(level));
  if (chart.loading) {
    chart.loading = false;
    _syncControls();
  }
  return true;
}

void KLinePage::_onChanDataChanged() {
  if (_disposed) return;
  bool errorChanged = false;
  for (KLineChartSlot &c : _charts) {
    if (!_isShown(c)) continue;
    _handOver(c);
    _handOverIntraday(c);
    _updateCrossLevelStructureSources(c);
    const bool error = _store && _store->hasDataError(_code, chanLevelForPeriod(_market, c.period));
    errorChanged = errorChanged || error != c.dataError;
    c.dataError = error;
  }
  if (errorChanged) _syncControls();
}

ChanData KLinePage::_selectSignalStrategy(const ChanData &snapshot) {
  const QString resolved = snapshot.resolveSignalStrategyId(_signalStrategyId);
  if (!resolved.isEmpty() && resolved != _signalStrategyId) {
    _signalStrategyId = resolved;
    _saveViewSettings();
  }
  return snapshot.selectSignalStrategy(_signalStrategyId);
}

void KLinePage::_updateCrossLevelStructureSources(KLineChartSlot &chart) {
  const QString level = chanLevelForPeriod(_market, chart.period);
  bool ok = false;
  const int n = level.toInt(&ok);
  if (!ok) return;
  const auto source = [&](std::optional<int> l, std::optional<ChanData> *data) {
    if (!l) return QStringLiteral("none");
    const QString text = QString::number(*l);
    if (const auto d = _store ? _store->getChanData(_code, text) : std::nullopt)
      *data = d->selectSignalStrategy(_signalStrategyId);
    const std::int64_t revision = _store ? _store->getRevision(_code, text) : 0;
    return _code + QLatin1Char(':') + text + QLatin1Char(':') + QString::number(revision);
  };
  std::optional<ChanData> higher, lower;
  const QString higherKey = source(n <= 2 ? std::optional<int>(n + 1) : std::nullopt, &higher);
  const QString lowerKey = source(n >= 1 ? std::optional<int>(n - 1) : std::nullopt, &lower);
  chart.controller->setCrossLevelStructureSources(higher, higherKey, lower, lowerKey,
                                                  chart.period == QLatin1String("1d"));
}

// ---------------------------------------------------------------- periods

void KLinePage::selectPeriod(KLineChartRole chart, const QString &period) {
  _setIntraday(_slot(chart), false);
  _onPeriodChange(_slot(chart), period);
}

void KLinePage::_deferPeriodChange(KLineChartSlot &chart, const QString &period) {
  if (period == chart.pendingPeriod.value_or(chart.period)) return;
  const int token = ++chart.periodChangeSeq;
  chart.pendingPeriod = period;
  _syncControls();
  QPointer<KLinePage> self(this);
  QTimer::singleShot(0, this, [self, role = chart.role, period, token] {
    if (!self || self->_disposed) return;
    KLineChartSlot &c = self->_slot(role);
    if (c.periodChangeSeq != token || c.pendingPeriod != period) return;
    c.pendingPeriod.reset();
    self->_syncControls();
    self->_onPeriodChange(c, period);
  });
}

void KLinePage::_onPeriodChange(KLineChartSlot &chart, const QString &period) {
  if (period == chart.period || !chart.controller) return;
  chart.lastRevision = -1;
  chart.controller->setScrollOffset(0);
  if (_isFutures) {
    _onFuturesPeriodChange(chart, period);
    return;
  }
  chart.period = period;
  if (chart.isMain()) {
    // The title names the main chart's period.
    setWindowTitle(title());
    _syncControls();
    _onChanDataChanged();
    return;
  }
  // The second chart waits for a level the store does not hold yet.
  if (!_handOver(chart)) chart.loading = true;
  _syncControls();
  _updateCrossLevelStructureSources(chart);
}

QString KLinePage::_getDefaultSubPeriod(MarketKind market, const QString &period) {
  if (market == MarketKind::futures) {
    if (period == QLatin1String("15s")) return QStringLiteral("1m");
    if (period == QLatin1String("1m")) return QStringLiteral("5m");
    if (period == QLatin1String("5m")) return QStringLiteral("30m");
    return QStringLiteral("5m");
  }
  if (period == QLatin1String("1m")) return QStringLiteral("5m");
  if (period == QLatin1String("5m")) return QStringLiteral("30m");
  if (period == QLatin1String("30m")) return QStringLiteral("1d");
  if (period == QLatin1String("1d")) return QStringLiteral("30m");
  return QStringLiteral("5m");
}

// ---------------------------------------------------------------- dual view

void KLinePage::_ensureSecondaryController() {
  KLineChartSlot &second = _slot(KLineChartRole::secondary);
  if (_dualViewMode == DualViewMode::none || second.controller) return;
  second.controller = std::make_unique<KLineController>();
  second.controller->setAlerts(AlertService::getAlertsForStock(_code));
  second.controller->setReferenceOpenPrice(_isFutures ? 0 : _dayOpen);
  second.loading = true;
  _placeCharts();
}

void KLinePage::setDualViewMode(DualViewMode mode) {
  for (int i = 0; i < 3 && _dualViewMode != mode; ++i) _toggleDualView();
}

void KLinePage::_toggleDualView() {
  KLineChartSlot &second = _slot(KLineChartRole::secondary);
  switch (_dualViewMode) {
    case DualViewMode::none: {
      _dualViewMode = DualViewMode::horizontal;
      if (!second.controller) second.controller = std::make_unique<KLineController>();
      second.period = _getDefaultSubPeriod(_market, currentPeriod());
      second.lastRevision = -1;
      const QString level = chanLevelForPeriod(_market, second.period);
      const auto snapshot = _store ? _store->getChanData(_code, level) : std::nullopt;
      if (snapshot && !snapshot->bars.empty()) {
        second.controller->setChanData(*snapshot);
        second.loading = false;
      } else {
        second.loading = true;
      }
      second.controller->setAlerts(AlertService::getAlertsForStock(_code));
      _splitRatio = 0.5;
      _crosshairLinked = false;
      break;
    }
    case DualViewMode::horizontal:
      _dualViewMode = DualViewMode::vertical;
      break;
    case DualViewMode::vertical:
      _dualViewMode = DualViewMode::none;
      delete second.chart;
      second.chart = nullptr;
      if (second.controller) second.controller->dispose();
      second.controller.reset();
      break;
  }
  _placeCharts();
  _syncControls();
  _onChanDataChanged();
  if (_isFutures && _dualViewMode != DualViewMode::none) _loadFuturesSecondary(second.period);
}

void KLinePage::_setCrosshairLinked(bool linked) {
  _crosshairLinked = linked;
  _syncControls();
}

void KLinePage::_onCrosshairChanged(KLineChartSlot &chart, std::optional<std::int64_t> time) {
  KLineChartSlot &other = _slot(otherChart(chart.role));
  if (_dualViewMode == DualViewMode::none || !_crosshairLinked || _syncingCrosshair ||
      !other.controller)
    return;
  _syncingCrosshair = true;
  IntradayController *intraday = other.intraday ? other.intradayController.get() : nullptr;
  if (time && intraday)
    intraday->showCrosshairAtTime(*time);
  else if (time)
    other.controller->showCrosshairAtLinkedTime(
        *time, !chart.intraday && chart.controller->selectedBarIsWholeDay());
  else if (intraday)
    intraday->hideCrosshair();
  else
    other.controller->hideCrosshair();
  _syncingCrosshair = false;
}

// ---------------------------------------------------------------- strategy, refresh, switch

void KLinePage::_onSignalStrategyChanged(const QString &id,
                                         const std::optional<ChanData> &snapshot) {
  if (id.isEmpty() || id == _signalStrategyId) return;
  QString name = id;
  std::optional<ChanSignalStrategyLevelData> result;
  if (snapshot) {
    for (const auto &d : snapshot->signalStrategies)
      if (d.id == id) name = d.displayName;
    if (const auto it = snapshot->signalStrategyResults.constFind(id);
        it != snapshot->signalStrategyResults.constEnd())
      result = *it;
  }
  const bool differ = ChanDataStore::_strategyResultsDiffer(snapshot);
  _signalStrategyId = id;
  for (KLineChartSlot &c : _charts) c.lastRevision = -1;
  _saveViewSettings();
  _onChanDataChanged();
  const QString counts = result ? QStringLiteral("图上%1个，当前%2个")
                                      .arg(result->signals.size())
                                      .arg(result->currentSignals.size())
                                : QStringLiteral("结果尚未到达");
  _toast(QStringLiteral("已切换到") + name + QStringLiteral("｜") + counts + QStringLiteral("｜") +
         (differ ? QStringLiteral("本周期结果与其他策略不同")
                 : QStringLiteral("本周期各策略结果相同")));
}

QCoro::Task<void> KLinePage::_refreshData() {
  if (!_deps.client) co_return;
  if (_isFutures) {
    auto futures = _refreshFutures();
    co_await futures;
    co_return;
  }
  QPointer<KLinePage> self(this);
  if (_store) _store->clearChanData(_code);
  _slot(KLineChartRole::main).loading = true;
  _slot(KLineChartRole::secondary).loading = _dualViewMode != DualViewMode::none;
  _syncControls();
  try {
    auto focusing = _deps.client->focusCodeForce(_code);
    co_await focusing;
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[kline] refresh error: ") + errorText(e));
    if (self) {
      for (KLineChartSlot &c : _charts) c.loading = false;
      _syncControls();
      _toast(QStringLiteral("刷新失败：") + errorMessage(e));
    }
  }
  if (self) _startLoadingTimeout("[kline] refresh loading timeout, forcing hide", true);
}

void KLinePage::_switchStock(const QString &code) {
  if (code.trimmed() == _code) return;
  _saveViewSettings();
  Navigator *nav = Navigator::root();
  if (!nav) return;
  // Replace this screen: drop it, then open the other code over the rest.
  if (nav->canPop()) {
    nav->pop();
    nav->push(klineLocation(code));
  } else {
    nav->go(klineLocation(code));
  }
}

// ---------------------------------------------------------------- alerts

void KLinePage::_loadAlertsForStock() {
  const auto alerts = AlertService::getAlertsForStock(_code);
  for (KLineChartSlot &c : _charts)
    if (c.controller) c.controller->setAlerts(alerts);
}

void KLinePage::_onAlertLineDrag(const QString &kind, std::optional<double> price) {
  QPointer<KLinePage> self(this);
  [](QPointer<KLinePage> self, QString code, QString kind,
     std::optional<double> price) -> QCoro::Task<void> {
    auto saving = AlertService::setAlertThreshold(code, kind, price);
    co_await saving;
    if (self) self->_loadAlertsForStock();
  }(self, _code, kind, price);
}

}  // namespace pq
