// The home screen's background work: the hand-over of the sign-in's
// subscription snapshot, the one-at-a-time refresh with quote polling, the
// futures entries' bar subscriptions, the price alert check and the prompt
// for a new market broadcast.
#include "ui/home/index_page.h"

#include "core/storage/storage_service.h"
#include "data/alerts/alert_service.h"
#include "data/broadcast/market_broadcast_notice_notifier.h"
#include "data/notifications/desktop_notification_preference_service.h"
#include "data/quotes/exchange_time.h"
#include "data/quotes/quote_service.h"
#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "data/store/code_forms.h"
#include "data/watchlist/watchlist_notifier.h"
#include "ui/alerts/alert_management_dialog.h"
#include "ui/app/app_registry.h"
#include "ui/auth/auth_form_page.h"
#include "ui/home/home_rules.h"
#include "ui/home/index_strip.h"
#include "ui/home/watchlist_view.h"
#include "ui/notifications/notification_sound_player.h"
#include "ui/widgets/market_broadcast_alert_card.h"
#include "ui/widgets/pq_app_bar.h"
#include "wire/log.h"
#include "wire/models/futures.h"

#include <QApplication>
#include <QEvent>

namespace pq {
namespace {

const QString kFuturesListPeriod = QStringLiteral("15s");

// Not a member: it may still run after the screen is gone.
QCoro::Task<void> unsubscribeFuturesList(SocketClient &client, QString code) {
  const QStringList parts = code.split(QLatin1Char(':'));
  if (parts.size() != 3) co_return;
  try {
    auto request = client.setFuturesSubscription(parts[1], parts[2], false, {kFuturesListPeriod});
    co_await request;
  } catch (const std::exception &) {
    // Nothing to do about it: the server drops the subscription with the
    // connection anyway.
  }
}

}  // namespace

void IndexPage::_start() {
  _startQuotePolling();
  _trySyncWatchlist();
  // Not awaited: the profile card follows the notice state when it lands.
  _registry.marketBroadcastNotice().refresh(_registry.socketClient(), _personId());
}

void IndexPage::_onPush(const NetSocketMessage &message) {
  const QString &action = message.doAction;
  if (action == QLatin1String("NewReplyNotification")) {
    _setNewReply(true);
  } else if (action == QLatin1String("NewMarketBroadcastNotification")) {
    _handleNewMarketBroadcast(message);
  } else if (action == QLatin1String("FuturesBar")) {
    _handleFuturesListBar(message);
  }
}

void IndexPage::_onConnectionChanged(const SocketConnectionState &state) {
  _renderAppBar();
  const bool wasLoggedIn = std::exchange(_loggedIn, state.loggedIn);
  if (wasLoggedIn || !state.loggedIn) return;
  // A new connection has no subscriptions of the old one.
  ++_futuresGeneration;
  _subscribedFutures.clear();
  _syncFuturesListSubscriptions();
}

void IndexPage::_trySyncWatchlist() {
  if (_watchlistSynced) return;
  SocketClient &client = _registry.socketClient();
  if (client.hasServerSubscriptionSnapshot()) {
    QStringList codes;
    for (const QString &code : client.serverCodes().split(QLatin1Char(',')))
      if (!code.isEmpty()) codes << code;
    _registry.watchlistProvider().syncFromServer(codes, client.serverStockNames(),
                                                 client.serverSubscriptionTimes());
    _syncFuturesListSubscriptions();
    _watchlistSynced = true;
    _refresh(true);
    logLine(QStringLiteral("[index] syncWatchlist 成功: %1 只股票").arg(codes.size()));
    return;
  }
  ++_snapshotWaits;
  const int limit = _options.snapshotRetryLimit;
  if (_snapshotWaits >= limit) {
    logLine(QStringLiteral("[index] 等待 relogin 超时, 使用本地缓存"));
    return;
  }
  logLine(QStringLiteral("[index] 订阅快照尚未返回, 等待 relogin... (%1/%2)")
              .arg(_snapshotWaits)
              .arg(limit));
  QTimer::singleShot(_options.snapshotRetryInterval, this, &IndexPage::_trySyncWatchlist);
}

QCoro::Task<void> IndexPage::_refresh(bool syncFavorites) {
  QPointer<IndexPage> self(this);
  if (_refreshRunning) {
    // Folded into the pass running: one more pass, reloading favourites if
    // any request asked for it.
    _refreshAgain = true;
    if (syncFavorites) _syncFavoritesPending = true;
    co_return;
  }
  _refreshRunning = true;
  _syncFavoritesPending = syncFavorites;
  SocketClient &client = _registry.socketClient();
  WatchlistNotifier &watchlist = _registry.watchlistProvider();
  do {
    _refreshAgain = false;
    if (std::exchange(_syncFavoritesPending, false)) {
      std::optional<QString> error;
      try {
        auto loading = client.getFavorites();
        const std::vector<FavoriteItem> favorites = co_await loading;
        if (!self) co_return;
        watchlist.syncFromFavorites(favorites);
        co_await _syncFuturesListSubscriptions();
        if (!self) co_return;
      } catch (const std::exception &e) {
        error = errorText(e);
      }
      if (!self) co_return;
      if (error) {
        // The pass goes on with what the list holds.
        logLine(QStringLiteral("[index] refresh favorites failed: ") + *error);
        _toast(stripExceptionPrefix(*error));
      }
    }
    co_await watchlist.refreshQuotes();
    if (!self) co_return;
    co_await _refreshOtherQuotes();
    if (!self) co_return;
    co_await _checkAllAlerts();
    if (!self) co_return;
  } while (_refreshAgain || _syncFavoritesPending);
  _refreshRunning = false;
}

void IndexPage::_startQuotePolling() {
  _poll();
}

QCoro::Task<void> IndexPage::_poll() {
  QPointer<IndexPage> self(this);
  _pollTimer.stop();
  co_await _refresh();
  if (!self) co_return;
  const bool trading = _options.tradingHours ? _options.tradingHours() : inTradingHours();
  _pollTimer.start(trading ? _options.tradingPollInterval : _options.idlePollInterval);
}

QCoro::Task<void> IndexPage::_syncFuturesListSubscriptions() {
  QPointer<IndexPage> self(this);
  if (_futuresSyncRunning) {
    _futuresSyncAgain = true;
    co_return;
  }
  _futuresSyncRunning = true;
  SocketClient &client = _registry.socketClient();
  do {
    _futuresSyncAgain = false;
    const int generation = _futuresGeneration;
    QStringList wanted;
    for (const auto &s : _registry.watchlistProvider().state().stocks)
      if (s.isFutures() && !wanted.contains(s.code)) wanted << s.code;
    // One request after the other: the server handles them in order.
    for (const QString &code : wanted) {
      if (_subscribedFutures.contains(code)) continue;
      const QStringList parts = code.split(QLatin1Char(':'));
      if (parts.size() != 3) continue;
      std::optional<QString> error;
      try {
        auto request =
            client.setFuturesSubscription(parts[1], parts[2], true, {kFuturesListPeriod});
        co_await request;
      } catch (const std::exception &e) {
        error = errorText(e);
      }
      if (!self) co_return;
      if (error)
        logLine(QStringLiteral("[index] futures list subscribe failed ") + code +
                QStringLiteral(": ") + *error);
      else if (generation == _futuresGeneration)
        _subscribedFutures.insert(code);
    }
    const QSet<QString> subscribed = _subscribedFutures;
    for (const QString &code : subscribed) {
      if (wanted.contains(code)) continue;
      co_await _setFuturesListSubscription(code);
      if (!self) co_return;
      _subscribedFutures.remove(code);
    }
  } while (_futuresSyncAgain);
  _futuresSyncRunning = false;
}

QCoro::Task<void> IndexPage::_setFuturesListSubscription(QString code) {
  return unsubscribeFuturesList(_registry.socketClient(), std::move(code));
}

void IndexPage::_unsubscribeAllFuturesListQuotes() {
  // Not awaited: the screen is going.
  for (const QString &code : std::as_const(_subscribedFutures))
    unsubscribeFuturesList(_registry.socketClient(), code);
  _subscribedFutures.clear();
}

void IndexPage::_handleFuturesListBar(const NetSocketMessage &message) {
  try {
    boost::json::value storage;
    const boost::json::value &body = ensureParsed(message.body, storage);
    if (!body.is_object()) throw std::runtime_error("body is not an object");
    const FuturesRealtimeEnvelope envelope = FuturesRealtimeEnvelope::fromJson(body.get_object());
    if (!envelope.bar || envelope.bar->period != kFuturesListPeriod) return;
    const FuturesBar &bar = *envelope.bar;
    WatchlistNotifier &watchlist = _registry.watchlistProvider();
    for (const auto &s : watchlist.state().stocks) {
      if (s.code.compare(bar.code, Qt::CaseInsensitive) != 0) continue;
      WatchStock quote = s;
      quote.price = bar.close;
      quote.open = bar.open;
      quote.high = bar.high;
      quote.low = bar.low;
      quote.volume = bar.volume;
      if (const auto reference = envelope.referencePrice()) {
        quote.change = bar.close - *reference;
        quote.changePct = quote.change / *reference * 100;
      }
      watchlist.updateQuotes({quote});
      return;
    }
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[index] invalid futures list push: ") + errorText(e));
  }
}

QCoro::Task<void> IndexPage::_refreshOtherQuotes() {
  QPointer<IndexPage> self(this);
  QSet<QString> held;
  for (const auto &s : _registry.watchlistProvider().state().stocks) held << normalizeCode(s.code);
  QStringList wanted;
  for (const PriceAlert &a : AlertService::loadAlerts()) {
    const QString code = normalizeCode(a.code);
    if (!held.contains(code) && !code.startsWith(QLatin1String("qh:")) && !wanted.contains(code))
      wanted << code;
  }
  QStringList asked = IndexStrip::codes();
  for (const QString &code : wanted)
    if (!asked.contains(code)) asked << code;
  std::optional<QuoteService::Quotes> quotes;
  try {
    auto query = _registry.quoteService().fetchQuotes(asked);
    quotes = co_await query;
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[index] quotes beside the watchlist failed: ") + errorText(e));
  }
  if (!self) co_return;
  // An index the service answered without shows "--"; a failed poll keeps
  // what the strip shows rather than blanking it.
  if (quotes) _indexStrip->setQuotes(*quotes);
  // A failed poll keeps the last quotes rather than showing none.
  for (const WatchStock &q : quotes.value_or(QuoteService::Quotes{}))
    if (wanted.contains(normalizeCode(q.code))) _alertQuotes.insert(normalizeCode(q.code), q);
  for (auto it = _alertQuotes.begin(); it != _alertQuotes.end();)
    it = wanted.contains(it.key()) ? std::next(it) : _alertQuotes.erase(it);
}

void IndexPage::_alertQuotesFor(const std::vector<PriceAlert> &alerts, AlertNameMap &names,
                                AlertPriceMap &prices) const {
  QHash<QString, const WatchStock *> byCode;
  for (const WatchStock &q : _alertQuotes) byCode.insert(normalizeCode(q.code), &q);
  for (const auto &s : _registry.watchlistProvider().state().stocks)
    byCode.insert(normalizeCode(s.code), &s);
  for (const PriceAlert &a : alerts) {
    const WatchStock *q = byCode.value(normalizeCode(a.code));
    if (!q) continue;
    if (q->price > 0) prices.insert(a.code, q->price);
    if (!q->name.isEmpty()) names.insert(a.code, q->name);
  }
}

QCoro::Task<void> IndexPage::_checkAllAlerts() {
  QPointer<IndexPage> self(this);
  AlertPriceMap prices;
  AlertNameMap names;
  _alertQuotesFor(AlertService::loadAlerts(), names, prices);
  const DesktopNotificationPreferences prefs = DesktopNotificationPreferenceService::load();
  auto checking =
      AlertService::checkAndSave(prices, prefs.priceContinuousEnabled,
                                 prefs.pricePopupEnabled || prefs.priceSoundEnabled, _now());
  const AlertCheckOutcome outcome = co_await checking;
  if (!self) co_return;
  _setTriggeredAlertCount(outcome.triggeredCount);
  if (!outcome.firedNow) co_return;
  if (prefs.priceSoundEnabled) _options.playSound ? _options.playSound() : playNotificationSound();
  if (prefs.pricePopupEnabled && !_alertDialogOpen) _showAlertDialog(true);
}

QCoro::Task<void> IndexPage::_showAlertDialog(bool autoTriggered) {
  QPointer<IndexPage> self(this);
  _alertDialogOpen = true;
  AlertPriceMap prices;
  AlertNameMap names;
  std::vector<PriceAlert> alerts = AlertService::loadAlerts();
  _alertQuotesFor(alerts, names, prices);
  auto dialog = showAlertDialog(window(), std::move(alerts), autoTriggered, names, prices);
  co_await dialog;
  if (!self) co_return;
  _alertDialogOpen = false;
  co_await _checkAllAlerts();
}

QCoro::Task<void> IndexPage::_handleNewMarketBroadcast(NetSocketMessage message) {
  QPointer<IndexPage> self(this);
  MarketBroadcastNoticeNotifier &notice = _registry.marketBroadcastNotice();
  const std::int64_t person = _personId();
  const std::int64_t pushed = home::extractMarketBroadcastId(message.body);
  auto refreshing = notice.refresh(_registry.socketClient(), person, true);
  co_await refreshing;
  if (!self || person <= 0) co_return;
  const DesktopNotificationPreferences prefs = DesktopNotificationPreferenceService::load();
  if (!prefs.marketBroadcastEnabled) co_return;

  // Only an id the reloaded list holds counts: storing a pushed id the list
  // does not confirm (a typo, a broadcast withdrawn) as announced would
  // silence every broadcast below it for this user.
  const MarketBroadcastNoticeState &state = notice.state();
  if (state.personId != person) co_return;
  const std::int64_t latest = state.latestItem ? state.latestItem->quotesId : state.latestQuotesId;
  if (pushed > latest)
    logLine(QStringLiteral("[index] broadcast %1 pushed, newest in the list is %2")
                .arg(pushed)
                .arg(latest));
  if (latest <= 0) co_return;
  const QString key = DesktopNotificationPreferenceService::marketPromptStorageKey(person);
  const std::int64_t announced = qMax(StorageService::get<std::int64_t>(key).value_or(0),
                                      _promptedBroadcastIds.value(person, 0));
  if (announced >= latest) co_return;
  _promptedBroadcastIds.insert(person, latest);
  const std::optional<MarketBroadcastItem> item = state.latestItem;
  auto storing = StorageService::set(key, latest);
  co_await storing;
  if (!self) co_return;

  const QString text = prefs.marketBroadcastShowContent && item
                           ? DesktopNotificationPreferenceService::summarizeBroadcast(item->message)
                           : QString();
  if (prefs.marketBroadcastSoundEnabled)
    _options.playSound ? _options.playSound() : playNotificationSound();
  if (prefs.marketBroadcastPopupEnabled)
    _showMarketBroadcastOverlay(
        text.isEmpty() ? QStringLiteral("有新的市场播报内容，点击查看") : text,
        item ? int(item->imageUrls.size()) : 0);
}

void IndexPage::_showMarketBroadcastOverlay(const QString &text, int imageCount, bool resetCount) {
  if (!isVisible()) return;
  if (!_overlayShown || resetCount) {
    _dismissMarketBroadcastOverlay();
    _overlayCount = 1;
  } else {
    ++_overlayCount;
  }
  _overlayMessage = text;
  _overlayImageCount = imageCount;
  _overlayShown = true;
  if (_overlayCard) {
    _overlayCard->setContent(text, _overlayCount, imageCount);
  } else {
    // Over a modal dialog when one is up (the notification settings' test
    // shows it from one): a dialog is a window of its own and would hide a
    // card on the main window.
    QWidget *modal = QApplication::activeModalWidget();
    QWidget *host = modal ? modal->window() : window();
    _overlayCard = new MarketBroadcastAlertCard(
        text, _overlayCount, imageCount, [this] { _openMarketBroadcastFromOverlay(); },
        [this] { _dismissMarketBroadcastOverlay(); }, host);
    host->installEventFilter(this);
    // Closed with its dialog: nothing is shown any more.
    connect(_overlayCard, &QObject::destroyed, this, [this] {
      if (_overlayCard) return;
      _overlayTimer.stop();
      _overlayShown = false;
    });
  }
  _placeMarketBroadcastOverlay();
  _overlayCard->show();
  _overlayCard->raise();
  _overlayTimer.start(_options.broadcastPromptDuration);
}

MarketBroadcastAlertCard *IndexPage::broadcastCard() const {
  return _overlayCard;
}

void IndexPage::_placeMarketBroadcastOverlay() {
  if (!_overlayCard) return;
  const QWidget *host = _overlayCard->parentWidget();
  constexpr int kMargin = 16;
  const int width = host->width() > 420 + 2 * kMargin ? 420 : host->width() - 2 * kMargin;
  const int height = _overlayCard->hasHeightForWidth() ? _overlayCard->heightForWidth(width)
                                                       : _overlayCard->sizeHint().height();
  // Below the app bar: the card must not hide the menu and buttons a
  // trader reaches for while it is up.
  const int top = host == window() ? _bar->mapTo(host, QPoint(0, _bar->height())).y() : 0;
  _overlayCard->setGeometry(host->width() - width - kMargin, top + kMargin, width, height);
}

bool IndexPage::eventFilter(QObject *watched, QEvent *event) {
  if (_overlayCard && watched == _overlayCard->parentWidget() && event->type() == QEvent::Resize)
    _placeMarketBroadcastOverlay();
  if (watched == _list->viewport() && event->type() == QEvent::Resize)
    _indexStrip->alignTo(_list->viewport()->width());
  return QWidget::eventFilter(watched, event);
}

void IndexPage::_dismissMarketBroadcastOverlay() {
  _overlayTimer.stop();
  _overlayShown = false;
  if (_overlayCard) {
    _overlayCard->parentWidget()->removeEventFilter(this);
    // Later: the close button that asked for this is inside the card.
    _overlayCard->hide();
    _overlayCard->deleteLater();
    _overlayCard = nullptr;
  }
}

void IndexPage::_openMarketBroadcastFromOverlay() {
  _dismissMarketBroadcastOverlay();
  _openBroadcasts();
}

QCoro::Task<void> IndexPage::_showMarketBroadcastTestOverlay() {
  _showMarketBroadcastOverlay(broadcastTestText, 0, true);
  co_return;
}

}  // namespace pq
