#include "ui/app/app_registry.h"

#include "data/api/api_service.h"
#include "data/media/media_fetcher.h"
#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "data/socket/socket_connection_notifier.h"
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

AppRegistry::~AppRegistry() {
  _router.reset();
  _media.reset();
  _api.reset();
  if (_user) _user->dispose();
  _user.reset();
  _socketConnection.reset();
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

MediaFetcher &AppRegistry::media() {
  if (!_media) _media = std::make_unique<MediaFetcher>();
  return *_media;
}

AppRouter &AppRegistry::router() {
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
  return Navigator::root();
}

}  // namespace pq
