#pragma once

#include "data/alerts/alert_service.h"
#include "data/models/service_records.h"
#include "data/socket/socket_connection_notifier.h"
#include "data/watchlist/watch_stock.h"
#include "ui/home/search_stock_dialog.h"
#include "wire/net_socket_message.h"
#include "wire/util/listener_remover.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace pq {

class AppRegistry;
class CodeFinder;
class HomeMenu;
class IndexStrip;
class PqAppBar;
class MarketBroadcastAlertCard;
class ProfileCard;
class UserState;
class WatchlistView;
struct UserInfo;

struct IndexPageOptions {
  // Quote polling: inside and outside trading hours.
  std::chrono::milliseconds tradingPollInterval{15000};
  std::chrono::milliseconds idlePollInterval{60000};
  // Waiting for the sign-in's subscription snapshot.
  std::chrono::milliseconds snapshotRetryInterval{1000};
  int snapshotRetryLimit = 15;
  // How long a new-broadcast prompt stays.
  std::chrono::milliseconds broadcastPromptDuration{10000};
  // Whether the exchanges trade now; none: inTradingHours().
  std::function<bool()> tradingHours;
  // Now in ms since 1970 (alert repeats, favourite waiting period); none: the
  // system clock.
  std::function<std::int64_t()> now;
  // The alert tone; none: playNotificationSound().
  std::function<QCoro::Task<bool>()> playSound;
  SearchStockDialogOptions search;
};

// The home screen at "/": the profile card, the watchlist with live quotes,
// and the way to every other feature. While it lives it keeps the watchlist
// in step with the server, polls quotes, follows the futures entries' bars,
// checks the price alerts and announces new market broadcasts.
class IndexPage : public QWidget {
  Q_OBJECT
 public:
  using Options = IndexPageOptions;
  static inline const QString screenTitle = QStringLiteral("首页");
  static inline const QString broadcastTestText =
      QStringLiteral("上证指数目前在关键位置震荡，这是一条大盘播报提醒测试内容。");

  explicit IndexPage(AppRegistry &registry, Options options = {}, QWidget *parent = nullptr);
  ~IndexPage() override;

  bool editMode() const { return _editMode; }
  bool hasNewReply() const { return _newReply; }
  int triggeredAlertCount() const { return _triggeredAlertCount; }
  bool watchlistSynced() const { return _watchlistSynced; }
  bool isRefreshing() const { return _refreshRunning; }
  bool isAlertDialogOpen() const { return _alertDialogOpen; }
  const QSet<QString> &subscribedFutures() const { return _subscribedFutures; }
  // The new-broadcast prompt: shown, how many broadcasts, its text.
  bool broadcastPromptShown() const { return _overlayShown; }
  int broadcastPromptCount() const { return _overlayCount; }
  const QString &broadcastPromptText() const { return _overlayMessage; }
  MarketBroadcastAlertCard *broadcastCard() const;

  PqAppBar *appBar() const { return _bar; }
  QWidget *connectionDot() const { return _dot; }
  QToolButton *themeButton() const { return _themeButton; }
  QToolButton *refreshButton() const { return _refreshButton; }
  QToolButton *alertButton() const { return _alertButton; }
  QLabel *alertBadge() const { return _alertBadge; }
  QToolButton *menuButton() const { return _menuButton; }
  HomeMenu *menu() const { return _menu; }
  ProfileCard *profileCard() const { return _profile; }
  IndexStrip *indexStrip() const { return _indexStrip; }
  WatchlistView *watchlistView() const { return _list; }
  QToolButton *addButton() const { return _addButton; }
  CodeFinder *codeFinder() const { return _finder; }

 protected:
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  friend class IndexPageTestPeer;

  // What is shown (index_page.cpp).
  void _buildAppBar();
  void _renderAppBar();
  void _renderProfile();
  void _renderWatchlist();
  void _setNewReply(bool on);
  void _setTriggeredAlertCount(int count);
  void _placeAddButton();

  // What the controls do (index_page_flows.cpp).
  void _onMenu(const QString &key);
  void _openStock(const QString &code);
  void _openIndex(const QString &code, const QString &name);
  void _openSearch();
  QCoro::Task<void> _addFlow(StockSearchResult result);
  QCoro::Task<void> _deleteFlow(QString code);
  QCoro::Task<void> _pinFlow(QString code);
  QCoro::Task<void> _reorderFlow(int from, int to);
  QCoro::Task<void> _signOutFlow();
  void _openUpgradePage();
  void _openMessages();
  void _showExpiredDialog();
  void _openVideos();
  void _openRanking();
  void _openBroadcasts();
  void _openHelp();
  void _openAccountSettings();
  QCoro::Task<void> _openNotificationSettings();
  void _toast(const QString &text);

  // Background work (index_page_refresh.cpp).
  void _start();
  void _onPush(const NetSocketMessage &message);
  void _onConnectionChanged(const SocketConnectionState &state);
  void _trySyncWatchlist();
  QCoro::Task<void> _refresh(bool syncFavorites = false);
  QCoro::Task<void> _poll();
  void _startQuotePolling();
  QCoro::Task<void> _syncFuturesListSubscriptions();
  QCoro::Task<void> _setFuturesListSubscription(QString code);
  void _unsubscribeAllFuturesListQuotes();
  void _handleFuturesListBar(const NetSocketMessage &message);
  QCoro::Task<void> _checkAllAlerts();
  // Quotes of what the screen shows besides the watchlist, in one request
  // with its poll: the index strip's, and the alert codes the list does not
  // hold.
  QCoro::Task<void> _refreshOtherQuotes();
  // Names and prices of the alerts' codes from the watchlist and those quotes.
  void _alertQuotesFor(const std::vector<PriceAlert> &alerts, AlertNameMap &names,
                       AlertPriceMap &prices) const;
  QCoro::Task<void> _showAlertDialog(bool autoTriggered = false);
  QCoro::Task<void> _handleNewMarketBroadcast(NetSocketMessage message);
  void _showMarketBroadcastOverlay(const QString &text, int imageCount = 0,
                                   bool resetCount = false);
  void _dismissMarketBroadcastOverlay();
  void _placeMarketBroadcastOverlay();
  void _openMarketBroadcastFromOverlay();
  QCoro::Task<void> _showMarketBroadcastTestOverlay();

  std::int64_t _now() const;
  std::int64_t _personId() const;
  const std::optional<UserInfo> &_user() const;
  bool _expired() const;

  AppRegistry &_registry;
  Options _options;

  bool _editMode = false;
  bool _newReply = false;
  int _triggeredAlertCount = 0;

  // Background work.
  bool _started = false;
  QTimer _pollTimer;
  bool _refreshRunning = false;
  bool _refreshAgain = false;
  bool _syncFavoritesPending = false;
  int _snapshotWaits = 0;
  bool _watchlistSynced = false;
  QSet<QString> _subscribedFutures;
  bool _futuresSyncRunning = false;
  bool _futuresSyncAgain = false;
  // Bumped on every new sign-in of the connection: a sync still running for
  // the old one records nothing.
  int _futuresGeneration = 0;
  bool _alertDialogOpen = false;
  QHash<QString, WatchStock> _alertQuotes;  // by store code
  bool _loggedIn = false;
  QTimer _overlayTimer;
  bool _overlayShown = false;
  QPointer<MarketBroadcastAlertCard> _overlayCard;
  QString _overlayMessage;
  int _overlayCount = 0;
  int _overlayImageCount = 0;
  QHash<std::int64_t, std::int64_t> _promptedBroadcastIds;  // person -> highest announced

  ListenerRemover _pushListener;
  ListenerRemover _watchlistListener;
  ListenerRemover _connectionListener;
  ListenerRemover _noticeListener;
  ListenerRemover _themeListener;

  PqAppBar *_bar;
  QWidget *_dot;
  QToolButton *_themeButton;
  QToolButton *_refreshButton;
  QToolButton *_alertButton;
  QLabel *_alertBadge;
  QToolButton *_menuButton;
  HomeMenu *_menu;
  ProfileCard *_profile;
  IndexStrip *_indexStrip;
  WatchlistView *_list;
  QToolButton *_addButton;
  CodeFinder *_finder;
  bool _painted = false;
};

}  // namespace pq
