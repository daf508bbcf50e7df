#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace pqs {

class AccountStore;
class ChanFeed;
class ChannelServer;
class FocusService;
class HttpServer;
class MarketClock;
class BarSource;
class ServerDatabase;
class SubscriptionStore;
struct ServerOptions;

// What every service of the stand-in may use; all of it outlives the services.
struct ServiceContext {
  ChannelServer &channels;
  ServerDatabase &db;
  AccountStore &accounts;
  SubscriptionStore &subscriptions;
  MarketClock &clock;
  const BarSource &market;
  ChanFeed &feed;
  FocusService &focus;
  const ServerOptions &options;
  HttpServer &quoteHttp;  // plain HTTP on --quote-port
  HttpServer &mediaHttp;  // HTTPS on --media-port, same certificate as the channels
};

// Accounts, favourites, messages, videos, broadcasts, uploads and rankings.
// Each returns the owner of its services, or null with `error` set when the
// services cannot run (the server then refuses to start).
std::unique_ptr<QObject> installContentServices(ServiceContext &context, QString *error);
// Hot stocks, search, profiles, futures, quotes and AI analyses.
std::unique_ptr<QObject> installMarketServices(ServiceContext &context, QString *error);

}  // namespace pqs
