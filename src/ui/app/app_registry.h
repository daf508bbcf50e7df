#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace pq {

class ApiService;
class AppRouter;
class ClientThemeController;
class CodeIndex;
class EmasPushService;
class MarketBroadcastNoticeNotifier;
class PictureLoader;
class Navigator;
class QuoteService;
class RouteTable;
class SocketClient;
class SocketConnectionNotifier;
class UserNotifier;
class WatchlistNotifier;

struct AppRegistryOverrides {
  SocketClient *socketClient = nullptr;  // none: SocketClient::instance()
  EmasPushService *push = nullptr;       // none: EmasPushService::instance()
  QString initialLocation;               // where the router starts ("/" when empty)
};

// The application's single instances. Each is created on first read and
// lives as long as the registry (the process, in the application). Screens
// reach the shared state through here, never by opening connections.
class AppRegistry {
 public:
  using Overrides = AppRegistryOverrides;
  using RoutesFactory = std::function<RouteTable(AppRegistry &)>;

  // `routes` builds the route table when the router is first read.
  explicit AppRegistry(RoutesFactory routes, Overrides overrides = {});
  ~AppRegistry();
  AppRegistry(const AppRegistry &) = delete;
  AppRegistry &operator=(const AppRegistry &) = delete;

  // The registry of the running shell, or nullptr.
  static AppRegistry *current();

  SocketClient &socketClient();
  SocketConnectionNotifier &socketConnection();
  UserNotifier &user();
  ApiService &api();
  QuoteService &quoteService();  // against clientSettings().quoteUrl
  WatchlistNotifier &watchlistProvider();
  MarketBroadcastNoticeNotifier &marketBroadcastNotice();
  // Network pictures of the broadcast and video screens.
  PictureLoader &pictures();
  // The codes seen this run, for the code finder of every screen.
  CodeIndex &codeIndex();
  AppRouter &router();
  ClientThemeController &themeController();
  EmasPushService &push();
  // The root navigator (the router once it shows screens), or nullptr.
  Navigator *navigator() const;

 private:
  RoutesFactory _routesFactory;
  Overrides _overrides;
  // Declared in the order they depend on each other, so they are torn down
  // in reverse: the router before the session it listens to, the session
  // before the connection state.
  std::unique_ptr<SocketConnectionNotifier> _socketConnection;
  std::unique_ptr<UserNotifier> _user;
  std::unique_ptr<ApiService> _api;
  std::unique_ptr<QuoteService> _quoteService;
  std::unique_ptr<WatchlistNotifier> _watchlist;
  std::unique_ptr<MarketBroadcastNoticeNotifier> _marketBroadcastNotice;
  std::unique_ptr<PictureLoader> _pictures;
  std::unique_ptr<CodeIndex> _codeIndex;
  std::unique_ptr<AppRouter> _router;
};

}  // namespace pq
