// What the home screen's controls do: opening a code, adding, removing,
// pinning and reordering favourites, the menu and signing out.
#include "ui/home/index_page.h"
#include "ui/market/market_broadcast_page.h"
#include "ui/settings/account_settings_dialog.h"

#include "data/api/api_service.h"
#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "data/store/code_forms.h"
#include "data/watchlist/watchlist_notifier.h"
#include "ui/app/app_registry.h"
#include "ui/app/navigator.h"
#include "ui/app/route_location.h"
#include "ui/app/session_redirect.h"
#include "ui/auth/auth_form_page.h"
#include "ui/home/home_dialogs.h"
#include "ui/home/home_rules.h"
#include "ui/home/watchlist_view.h"
#include "ui/kline/kline_help_sheet.h"
#include "ui/notifications/notification_settings_dialog.h"
#include "ui/widgets/pq_toast.h"
#include "wire/log.h"

#include <algorithm>

namespace pq {
namespace {

void push(const QString &location) {
  if (Navigator *nav = Navigator::root()) nav->push(location);
}

std::optional<WatchStock> entryOf(const WatchlistState &state, const QString &code) {
  const auto it = std::find_if(state.stocks.begin(), state.stocks.end(),
                               [&](const WatchStock &s) { return s.code == code; });
  if (it == state.stocks.end()) return std::nullopt;
  return *it;
}

}  // namespace

void IndexPage::_toast(const QString &text) {
  showToast(this, text);
}

void IndexPage::_onMenu(const QString &key) {
  if (key == QLatin1String("message")) {
    _openUpgradePage();
  } else if (key == QLatin1String("video")) {
    _openVideos();
  } else if (key == QLatin1String("ranking")) {
    _openRanking();
  } else if (key == QLatin1String("help")) {
    _openHelp();
  } else if (key == QLatin1String("notification-settings")) {
    _openNotificationSettings();
  } else if (key == QLatin1String("settings")) {
    _openAccountSettings();
  } else if (key == QLatin1String("logout")) {
    _signOutFlow();
  }
}

void IndexPage::_openUpgradePage() {
  _setNewReply(false);
  push(routes::message);
}

void IndexPage::_openMessages() {
  push(routes::message);
}

void IndexPage::_showExpiredDialog() {
  QPointer<IndexPage> self(this);
  showAccessExpiredPrompt(this, [self] {
    if (self) self->_openMessages();
  });
}

void IndexPage::_openVideos() {
  if (_expired()) {
    _showExpiredDialog();
    return;
  }
  push(routes::video);
}

void IndexPage::_openRanking() {
  push(routes::ranking);
}

void IndexPage::_openBroadcasts() {
  if (_expired()) {
    _showExpiredDialog();
    return;
  }
  MarketBroadcastPage::show(this);
}

void IndexPage::_openHelp() {
  KLineHelpSheet::show(this);
}

void IndexPage::_openAccountSettings() {
  AccountSettingsDialog::show(this, _registry.user(), _registry.api());
}

QCoro::Task<void> IndexPage::_openNotificationSettings() {
  QPointer<IndexPage> self(this);
  auto test = [self]() -> QCoro::Task<void> {
    if (self) co_await self->_showMarketBroadcastTestOverlay();
  };
  auto dialog = NotificationSettingsDialog::show(window(), test);
  co_await dialog;
}

void IndexPage::_openStock(const QString &code) {
  if (_editMode) return;
  if (_expired()) {
    _showExpiredDialog();
    return;
  }
  const auto entry = entryOf(_registry.watchlistProvider().state(), code);
  push(klineLocation(code, entry ? entry->name : QString()));
}

void IndexPage::_openIndex(const QString &code, const QString &name) {
  if (_expired()) {
    _showExpiredDialog();
    return;
  }
  push(klineLocation(code, name));
}

void IndexPage::_openSearch() {
  QPointer<IndexPage> self(this);
  WatchlistNotifier *watchlist = &_registry.watchlistProvider();
  SearchStockDialog::show(
      this, StockSearchSource::fromApi(_registry.api()),
      [watchlist] { return watchlist->state().codes(); },
      [self](const StockSearchResult &result) {
        if (self) self->_addFlow(result);
      },
      _options.search);
}

QCoro::Task<void> IndexPage::_addFlow(StockSearchResult result) {
  QPointer<IndexPage> self(this);
  const QString chosen =
      result.market.isEmpty() ? ensureServerCode(result.code) : result.market + result.code;
  if (_expired()) {
    _showExpiredDialog();
    co_return;
  }
  const auto &user = _user();
  auto asking = askConfirmation(this, QStringLiteral("确认收藏"),
                                home::addConfirmationText(user ? user->vipLevel : 0),
                                QStringLiteral("确认收藏"));
  const bool confirmed = co_await asking;
  if (!self || !confirmed) co_return;

  const QString code = ensureServerCode(chosen);
  const bool futures = code.startsWith(QLatin1String("qh:"), Qt::CaseInsensitive);
  SocketClient &client = _registry.socketClient();
  WatchlistNotifier &watchlist = _registry.watchlistProvider();
  std::optional<QString> error;
  try {
    auto subscribing =
        client.subscribe(code, futures ? QStringLiteral("qh") : QStringLiteral("gp"));
    co_await subscribing;
  } catch (const std::exception &e) {
    error = authErrorText(e);
  }
  if (error) {
    if (!self) co_return;
    if (home::isFavoritesLimitError(*error)) {
      showUpgradePrompt(this, QStringLiteral("收藏数量已满"),
                        *error + QStringLiteral("。升级VIP可申请增加股票和期货收藏数量。"), [self] {
                          if (self) self->_openUpgradePage();
                        });
    } else {
      _toast(*error);
    }
    co_return;
  }
  // The server holds it now: the list follows even if the screen went.
  WatchStock stock;
  stock.code = code;
  stock.name = result.name;
  watchlist.add(stock);  // added now, by the watchlist's clock
  if (!self) co_return;
  _toast(QStringLiteral("收藏成功"));
  // Its price now rather than at the next poll.
  _refresh();
  if (futures) co_await _syncFuturesListSubscriptions();
}

QCoro::Task<void> IndexPage::_deleteFlow(QString code) {
  QPointer<IndexPage> self(this);
  const auto entry = entryOf(_registry.watchlistProvider().state(), code);
  if (!entry) co_return;
  const auto &user = _user();
  if (const auto wait = home::removalWaitDays(user ? user->vipLevel : 0, entry->addedAt, _now())) {
    showUpgradePrompt(this, QStringLiteral("收藏调整受限"),
                      QStringLiteral("收藏未满%1天，还需等待%2天才能删除换股。"
                                     "升级到VIP3可免除收藏删除等待期。")
                          .arg(home::kFavoriteWaitDays)
                          .arg(*wait),
                      [self] {
                        if (self) self->_openUpgradePage();
                      });
    co_return;
  }
  const QString name = entry->name.isEmpty() ? code : entry->name;
  auto asking = askConfirmation(this, QStringLiteral("取消收藏"),
                                QStringLiteral("确认取消收藏 ") + name + QStringLiteral(" 吗？"),
                                QStringLiteral("确认"), true);
  const bool confirmed = co_await asking;
  if (!self || !confirmed) co_return;

  SocketClient &client = _registry.socketClient();
  std::optional<QString> error;
  try {
    auto removing = client.unsubscribe(code);
    co_await removing;
  } catch (const std::exception &e) {
    error = authErrorText(e);
  }
  if (error) {
    // Nothing changes here unless the server let it go.
    if (self) _toast(*error);
    co_return;
  }
  _registry.watchlistProvider().remove(code);
  client.store().clearChanData(code);
  if (!self) co_return;
  _toast(QStringLiteral("已取消收藏"));
  if (entry->isFutures()) co_await _syncFuturesListSubscriptions();
}

QCoro::Task<void> IndexPage::_pinFlow(QString code) {
  QPointer<IndexPage> self(this);
  const auto entry = entryOf(_registry.watchlistProvider().state(), code);
  if (!entry) co_return;
  const bool pinned = !entry->isPinned;
  SocketClient &client = _registry.socketClient();
  WatchlistNotifier &watchlist = _registry.watchlistProvider();
  std::optional<QString> error;
  try {
    auto pinning = client.setFavoritePinned(code, pinned);
    co_await pinning;
  } catch (const std::exception &e) {
    error = authErrorText(e);
  }
  if (!self) co_return;
  if (!error) {
    watchlist.setPinned(code, pinned);
    try {
      auto ordering = client.setFavoriteOrder(watchlist.state().codes());
      co_await ordering;
    } catch (const std::exception &e) {
      error = authErrorText(e);
    }
    if (!self) co_return;
  }
  if (error)
    _toast(*error);
  else
    _toast(pinned ? QStringLiteral("已置顶") : QStringLiteral("已取消置顶"));
}

QCoro::Task<void> IndexPage::_reorderFlow(int from, int to) {
  QPointer<IndexPage> self(this);
  if (!_editMode) co_return;
  WatchlistNotifier &watchlist = _registry.watchlistProvider();
  if (!watchlist.reorder(from, to)) co_return;
  bool failed = false;
  try {
    auto ordering = _registry.socketClient().setFavoriteOrder(watchlist.state().codes());
    co_await ordering;
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[index] save order failed: ") + errorText(e));
    failed = true;
  }
  if (!failed || !self) co_return;
  _toast(QStringLiteral("排序保存失败，正在恢复服务器顺序"));
  co_await _refresh(true);
}

QCoro::Task<void> IndexPage::_signOutFlow() {
  QPointer<IndexPage> self(this);
  auto asking = askConfirmation(this, QStringLiteral("提示"), QStringLiteral("确定要退出登录吗？"),
                                QStringLiteral("确认"));
  const bool confirmed = co_await asking;
  if (!self || !confirmed) co_return;
  _registry.user().logout();
  if (Navigator *nav = Navigator::root()) nav->go(routes::login);
}

}  // namespace pq
