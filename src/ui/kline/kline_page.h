#pragma once

#include "chart/kline_controller.h"
#include "data/watchlist/watch_stock.h"
#include "ui/kline/kline_chart_slot.h"
#include "ui/kline/kline_view_settings.h"
#include "wire/models/futures.h"
#include "wire/net_socket_message.h"
#include "wire/util/listener_remover.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>
#include <boost/json/object.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QBoxLayout;
class QLabel;
class QToolButton;

namespace pq {

class ChanDataStore;
class IntradayChart;
class IntradayController;
class KLineDetailArea;
class KLineDualView;
class KLineStockSwitcher;
class PqFlowLayout;
class MarketBroadcastNoticeNotifier;
class QuoteService;
class SocketClient;
class SocketConnectionNotifier;
class WatchlistNotifier;

// What the screen reads and listens to; all but the client are optional
// (the screen then goes without quotes, watchlist checks, broadcast refresh
// or the loggedIn watch).
struct KLinePageDeps {
  SocketClient *client = nullptr;
  SocketConnectionNotifier *connection = nullptr;
  QuoteService *quotes = nullptr;
  WatchlistNotifier *watchlist = nullptr;
  MarketBroadcastNoticeNotifier *broadcasts = nullptr;
  std::function<std::int64_t()> personId;  // 0 when nobody is signed in
};

struct KLinePageOptions {
  std::chrono::milliseconds loadingTimeout{15000};
  std::chrono::milliseconds quoteInterval{5000};
  // The current instant; the system clock when empty.
  std::function<QDateTime()> now;
  // Whether quotes move now; the exchange's trading hours when empty.
  std::function<bool(const QDateTime &)> tradingHours;
};

// The chart screen of one code ("/kline?code=...&name=..."): subscribes and
// focuses a stock (or subscribes and queries a futures contract), follows
// the store, hands the chosen period's snapshot with the chosen strategy to
// its chart, keeps the neighbouring levels' structures, lays the live price
// on the last bar, runs a second chart in dual view and saves the view.
class KLinePage : public QWidget {
  Q_OBJECT
 public:
  KLinePage(KLinePageDeps deps, QString code, std::optional<QString> name,
            KLinePageOptions options = {}, QWidget *parent = nullptr);
  ~KLinePage() override;

  // Whether the screen takes a code from outside: six digits, optionally
  // after a market prefix, or "qh:EXCHANGE:INSTRUMENT" of letters and digits.
  static bool isKnownCode(const QString &code);

  const QString &code() const { return _code; }
  bool isFutures() const { return _isFutures; }
  const QString &stockName() const { return _stockName; }
  const QString &currentPeriod() const { return _slot(KLineChartRole::main).period; }
  const QString &currentPeriod2() const { return _slot(KLineChartRole::secondary).period; }
  const std::optional<QString> &pendingPeriod() const {
    return _slot(KLineChartRole::main).pendingPeriod;
  }
  bool loading() const { return _slot(KLineChartRole::main).loading; }
  bool loading2() const { return _slot(KLineChartRole::secondary).loading; }
  const QString &signalStrategyId() const { return _signalStrategyId; }
  DualViewMode dualViewMode() const { return _dualViewMode; }
  // How the charts stand now: stacked turns side by side while the window is
  // too low for two price plots one above the other.
  DualViewMode shownDualViewMode() const;
  // The strategy and profile area under the charts is unfolded.
  bool detailExpanded() const { return _detailExpanded; }
  bool crosshairLinked() const { return _crosshairLinked; }
  double splitRatio() const { return _splitRatio; }
  double dayPrice() const { return _dayPrice; }
  double dayChange() const { return _dayChange; }
  double dayChangePct() const { return _dayChangePct; }
  double dayOpen() const { return _dayOpen; }
  double dayHigh() const { return _dayHigh; }
  double dayLow() const { return _dayLow; }
  KLineController &chartController() { return *_slot(KLineChartRole::main).controller; }
  KLineController *secondaryController() {
    return _slot(KLineChartRole::secondary).controller.get();
  }
  KLineChart *chart() const { return _slot(KLineChartRole::main).chart; }
  // The main chart shows 分时 (its period stays the K-line one to go back to).
  bool intradayShown() const { return _slot(KLineChartRole::main).intraday; }
  IntradayChart *intradayChart() const { return _slot(KLineChartRole::main).intradayChart; }
  IntradayController *intradayController() {
    return _slot(KLineChartRole::main).intradayController.get();
  }
  KLineChart *secondaryChart() const { return _slot(KLineChartRole::secondary).chart; }
  // The title of the screen: "NAME CODE · PERIOD", the code in its server
  // form; the name from the route, else the watchlist, else the profile.
  QString title() const;
  // The name the screen shows: as title() takes it; empty when none is known.
  QString displayName() const;
  bool navExpanded() const { return _navExpanded; }

  // Shows `period` on `chart` now, as a tapped tab does once applied.
  void selectPeriod(KLineChartRole chart, const QString &period);
  // Steps the dual-view action (none, side by side, stacked) until `mode`.
  void setDualViewMode(DualViewMode mode);

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  friend class KLinePageTestPeer;
  // However far the area under them is unfolded, the charts keep this share
  // of the screen's height.
  static constexpr double kLeastChartShare = 0.6;

  KLineChartSlot &_slot(KLineChartRole role) { return _charts[static_cast<std::size_t>(role)]; }
  const KLineChartSlot &_slot(KLineChartRole role) const {
    return _charts[static_cast<std::size_t>(role)];
  }
  // Whether the chart is on screen: the main one always, the second one in
  // the dual view.
  bool _isShown(const KLineChartSlot &chart) const;

  // ---- layout (kline_page_layout.cpp) ----
  void _buildLayout();
  void _buildDetailArea();
  void _fitDetailArea();
  // The most the area under the charts may take unfolded.
  int _mostDetailHeight() const;
  void _setDetailExpanded(bool expanded);
  void _dragDetailHandle(int distance);
  bool _stackingFits() const;
  // A resize or a header's new height may turn the stacked charts side by
  // side or back.
  void _followShownMode();
  // A checkable tab at the end of the chart's header row.
  QToolButton *_addPeriodTab(KLineChartSlot &chart, const QString &label,
                             const QString &objectName);
  void _buildPeriodTabs(KLineChartSlot &chart);
  void _buildDayInfoBar(PqFlowLayout *row);
  KLineChartPanel *_buildChartPanel(KLineChartSlot &chart);
  // Puts a new chart view and its bar overlay on the chart's panel.
  void _attachChart(KLineChartSlot &chart);
  void _updateTitle();
  void _syncControls();
  void _styleScrollBars();
  void _syncDayInfoBar();
  void _placeCharts();
  void _fitLinkToggle();

  // ---- title bar (kline_page_title_bar.cpp) ----
  QWidget *_buildTitleBar();
  void _syncTitleBar();
  // The dual button's tooltip, which alone of the bar follows the screen's size.
  void _syncDualButtonTip();

  // ---- controls ----
  // A period tab was tapped: shown as selected at once, applied after the
  // next frame, and only the last of quick taps.
  void _deferPeriodChange(KLineChartSlot &chart, const QString &period);
  void _onPeriodChange(KLineChartSlot &chart, const QString &period);
  void _toggleDualView();
  // The dual-view button: as _toggleDualView, but where the charts cannot
  // stack it closes the dual view instead of stacking them.
  void _onDualViewButton();
  void _setCrosshairLinked(bool linked);
  // One chart's crosshair moved: the other follows while they are linked.
  void _onCrosshairChanged(KLineChartSlot &chart, std::optional<std::int64_t> time);
  void _onSignalStrategyChanged(const QString &id, const std::optional<ChanData> &snapshot);
  QCoro::Task<void> _refreshData();
  void _switchStock(const QString &code);
  void _onAlertLineDrag(const QString &kind, std::optional<double> price);
  // "截图": the whole window as a PNG, saved where the user chooses.
  QCoro::Task<void> _saveWindowScreenshot();
  // The file name offered for it: code, period and local time.
  QString _screenshotFileName() const;
  // ---- actions (kline_page_actions.cpp) ----
  void _openAiAnalysis();
  void _openHelp();
  void _openBroadcasts();
  void _showStockProfile();
  void _showAlertPanel();
  // PageUp / PageDown: the previous (-1) or next (+1) code of the watchlist.
  void _openNeighbourStock(int step);
  // When `sheet` (a dialog, sheet or overlay opened from this screen) goes,
  // the keys go back to the chart.
  void _watchSheet(QWidget *sheet);
  void _sheetHidden(QObject *sheet);
  // The chart that last had the focus, else the main one, takes it (and
  // the window the keys, for a window manager that gave them elsewhere).
  void _returnFocusToChart();
  static QString _getDefaultSubPeriod(MarketKind market, const QString &period);

  // ---- 分时 (kline_page_intraday.cpp) ----
  void _buildIntradayTab(KLineChartSlot &chart);
  // The tab and F5: 分时 on, or back to the chart's K-line period.
  void _setIntraday(KLineChartSlot &chart, bool on);
  void _toggleIntraday();
  // Makes the view the first time and shows it, or the K-line chart, on the panel.
  void _placeIntraday(KLineChartSlot &chart);
  // Hands the store's 1-minute level to the view when its revision moved.
  bool _handOverIntraday(KLineChartSlot &chart);
  // What the bars do not say: the quote's previous close, the settlement.
  void _updateIntradayInput();
  void _takeIntradayQuote(const WatchStock &quote);
  // The polled price on the last minute while the quote is of that minute;
  // none clears it.
  void _applyIntradayLivePrice(std::optional<QDateTime> quoteTime, double price);
  // A contract's 1-minute bars, queried once per subscription.
  QCoro::Task<void> _loadFuturesIntraday();
  // What is on the chart's panel now: the K-line chart or the 分时 view.
  QWidget *_shownView(const KLineChartSlot &chart) const;

  // ---- settings ----
  void _restoreViewSettings();
  void _saveViewSettings();
  KLineViewSettings _viewSettings() const;

  // ---- data ----
  QCoro::Task<void> _initChart();
  QCoro::Task<void> _initStockChart();
  void _followStore();
  void _onChanDataChanged();
  // Hands the store's snapshot of the chart's period to its controller when
  // its revision moved; whether it did.
  bool _handOver(KLineChartSlot &chart);
  ChanData _selectSignalStrategy(const ChanData &snapshot);
  void _updateCrossLevelStructureSources(KLineChartSlot &chart);
  void _ensureSecondaryController();
  void _setLoading(KLineChartSlot &chart, bool on);
  void _startLoadingTimeout(const char *line, bool both);
  QString _dataKey(const QString &level) const { return _code + QLatin1Char('_') + level; }

  QCoro::Task<void> _fetchStockInfo();
  QCoro::Task<void> _fetchStockProfileSummary();
  void _setProfile(std::optional<boost::json::object> profile);
  void _syncProfileShown();
  void _applyStockLivePrice(const WatchStock &quote);
  void _applyLivePrice(KLineChartSlot &chart, const QDateTime &quoteTime, double price);
  void _loadAlertsForStock();
  QDateTime _now() const;
  bool _inTradingHours() const;
  void _toast(const QString &text);

  // ---- futures mode (kline_page_futures.cpp) ----
  // The coroutines name their chart by role: they look it up again after
  // each wait.
  bool _futuresParts(QString *exchange, QString *instrument) const;
  QCoro::Task<void> _initFuturesChart();
  QCoro::Task<void> _loadFuturesBars(KLineChartRole role = KLineChartRole::main,
                                     std::optional<QString> requestedPeriod = std::nullopt);
  // The second chart: what the store holds at once, then its query.
  QCoro::Task<void> _loadFuturesSecondary(QString period);
  void _onFuturesPeriodChange(KLineChartSlot &chart, const QString &period);
  void _onFuturesPush(const NetSocketMessage &message);
  void _onFuturesDataChannelReady();
  void _onFuturesResync();
  QCoro::Task<void> _restoreFuturesAfterReconnect();
  QCoro::Task<void> _refreshFutures();
  void _unsubscribeFuturesChart();
  QStringList _periodsTheWatchlistHolds() const;
  bool _inWatchlist() const;

  KLinePageDeps _deps;
  KLinePageOptions _options;
  QString _code;
  bool _isFutures;
  MarketKind _market;

  // Indexed by KLineChartRole. The views go before the controllers they draw.
  std::array<KLineChartSlot, 2> _charts{KLineChartSlot(KLineChartRole::main),
                                        KLineChartSlot(KLineChartRole::secondary)};
  ChanDataStore *_store = nullptr;
  QString _signalStrategyId;
  DualViewMode _dualViewMode = DualViewMode::none;
  bool _crosshairLinked = false;
  bool _syncingCrosshair = false;
  double _splitRatio = 0.5;
  bool _detailExpanded = false;
  // The unfolded area's height as the handle was last dragged; its natural
  // height before that.
  std::optional<int> _detailHeight;
  KLineChartRole _focusedChart = KLineChartRole::main;
  QString _stockName;
  std::optional<QString> _routeName;
  QString _profileName;  // from the stock profile once it is loaded
  std::optional<boost::json::object> _profile;
  bool _navExpanded = false;
  double _dayPrice = 0;
  double _dayChange = 0;
  double _dayChangePct = 0;
  double _dayOpen = 0;
  double _dayHigh = 0;
  double _dayLow = 0;
  double _dayTurnoverRate = 0;
  QTimer _quoteTimer;
  bool _disposed = false;
  // The day quote's previous close and the exchange date it is of; a
  // contract's previous settlement (or close) as its live bars carry it.
  std::optional<double> _quotePreviousClose;
  int _quoteDayKey = 0;
  std::optional<double> _futuresReference;

  ListenerRemover _storeListener;
  ListenerRemover _pushSubscription;
  ListenerRemover _readySubscription;
  ListenerRemover _resyncSubscription;
  ListenerRemover _connectionListener;
  std::optional<bool> _lastLoggedIn;

  // Futures state.
  std::set<QString> _loadedPeriods;
  std::map<QString, FuturesBar> _pendingLiveBars;
  std::map<QString, int> _periodRequestSeq;
  bool _futuresReady = false;
  bool _restoreInFlight = false;

  // Layout.
  QWidget *_titleBar = nullptr;
  QLabel *_nameLabel = nullptr;
  QLabel *_codeLabel = nullptr;
  QLabel *_priceLabel = nullptr;
  QBoxLayout *_titleRow = nullptr;  // name, code, switcher, info button
  QToolButton *_infoButton = nullptr;
  QToolButton *_themeButton = nullptr;
  QToolButton *_refreshButton = nullptr;
  QToolButton *_dualButton = nullptr;
  QToolButton *_broadcastButton = nullptr;
  QWidget *_broadcastDot = nullptr;
  QToolButton *_aiButton = nullptr;
  QToolButton *_screenshotButton = nullptr;
  // The day quote's parts ("开", "高", "低", "收", "换手"), each whole in the
  // main chart's header row.
  std::vector<QLabel *> _dayInfoParts;
  QToolButton *_linkToggle = nullptr;
  KLineDualView *_dualView = nullptr;
  KLineStockSwitcher *_switcher = nullptr;
  KLineDetailArea *_detailArea = nullptr;
  ListenerRemover _themeListener;
  ListenerRemover _broadcastListener;
  ListenerRemover _watchlistListener;
  // What this screen opened and has not seen close yet.
  std::vector<QPointer<QWidget>> _sheets;
};

}  // namespace pq
