/*
 * Owns the application's shared services and builds each one when it is first asked for. An
 * accessor that needs another service calls that accessor, so dependencies come into being in the
 * right order without a setup step. The socket client and push service can be replaced by
 * overrides, which are borrowed and not owned. The newest registry is also reachable through a
 * global pointer.
 */
#include "ui/app/app_registry.h"

#include "core/client_settings.h"
#include "data/api/api_service.h"
#include "data/broadcast/market_broadcast_notice_notifier.h"
#include "data/quotes/quote_service.h"
#include "data/search/code_index.h"
#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "data/socket/socket_connection_notifier.h"
#include "data/upload/picture_loader.h"
#include "data/watchlist/watchlist_notifier.h"
#include "ui/app/app_router.h"
#include "ui/app/emas_push_service.h"
#include "ui/app/route_table.h"
#include "ui/theme/client_theme_controller.h"

namespace pq {

namespace {
AppRegistry *gCurrent = nullptr;
}

AppRegistry::AppRegistry(RoutesFactory routes, Overrides overrides)
    : _routesFactory(std::move(routes)), _overrides(std::move(overrides)) {
  gCurrent = this;
}

// Takes users down before what they use: the router listens to the session, and the watchlist was
// built on the quote service. The session is disposed before it is destroyed, if it was ever
// created. The notice notifier and code index go afterwards, with the remaining members.
AppRegistry::~AppRegistry() {
  _router.reset();
  _pictures.reset();
  _api.reset();
  _watchlist.reset();
  _quoteService.reset();
  if (_user) _user->dispose();
  _user.reset();
  _socketConnection.reset();
  // A registry created later may have taken over the pointer, and destroying this one must not
  // clear it.
  if (gCurrent == this) gCurrent = nullptr;
}

AppRegistry *AppRegistry::current() {
  return gCurrent;
}

SocketClient &AppRegistry::socketClient() {
  return _overrides.socketClient ? *_overrides.socketClient : SocketClient::instance();
}

SocketConnectionNotifier &AppRegistry::socketConnection() {
  if (!_socketConnection)
    _socketConnection = std::make_unique<SocketConnectionNotifier>(socketClient());
  return *_socketConnection;
}

UserNotifier &AppRegistry::user() {
  if (!_user) _user = std::make_unique<UserNotifier>(socketClient());
  return *_user;
}

ApiService &AppRegistry::api() {
  if (!_api) _api = std::make_unique<ApiService>(socketClient());
  return *_api;
}

QuoteService &AppRegistry::quoteService() {
  // The address is read once, at creation; a later change of the setting does not reach an
  // existing service.
  if (!_quoteService)
    _quoteService = std::make_unique<QuoteService>(QUrl(clientSettings().quoteUrl));
  return *_quoteService;
}

WatchlistNotifier &AppRegistry::watchlistProvider() {
  if (!_watchlist) _watchlist = std::make_unique<WatchlistNotifier>(quoteService());
  return *_watchlist;
}

MarketBroadcastNoticeNotifier &AppRegistry::marketBroadcastNotice() {
  if (!_marketBroadcastNotice)
    _marketBroadcastNotice = std::make_unique<MarketBroadcastNoticeNotifier>();
  return *_marketBroadcastNotice;
}

PictureLoader &AppRegistry::pictures() {
  if (!_pictures) _pictures = std::make_unique<PictureLoader>();
  return *_pictures;
}

CodeIndex &AppRegistry::codeIndex() {
  if (!_codeIndex) _codeIndex = std::make_unique<CodeIndex>();
  return *_codeIndex;
}

AppRouter &AppRegistry::router() {
  // The factory runs once and may read other services, but must not call router(): the member is
  // still empty at that point, so the call would start building again. Without a factory the table
  // is empty.
  if (!_router) {
    RouteTable routes = _routesFactory ? _routesFactory(*this) : RouteTable{};
    _router = std::make_unique<AppRouter>(std::move(routes), user(), _overrides.initialLocation);
  }
  return *_router;
}

ClientThemeController &AppRegistry::themeController() {
  return ClientThemeController::instance();
}

EmasPushService &AppRegistry::push() {
  return _overrides.push ? *_overrides.push : EmasPushService::instance();
}

Navigator *AppRegistry::navigator() const {
  // Asks for the current root instead of calling router(), so this read never creates a router.
  return Navigator::root();
}

}  // namespace pq
