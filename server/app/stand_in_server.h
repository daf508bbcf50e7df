#pragma once

#include "server/app/server_options.h"

#include <QObject>

#include <memory>

namespace pqs {

class AccountStore;
class AuthService;
class ChanFeed;
class ChannelServer;
class FocusService;
class HttpServer;
class MarketClock;
class BarSource;
class ServerDatabase;
class SubscriptionStore;

// The whole stand-in: storage, TLS, the two channels and their services.
class StandInServer : public QObject {
  Q_OBJECT
 public:
  explicit StandInServer(ServerOptions options, QObject *parent = nullptr);
  ~StandInServer() override;

  // Opens the data directory and starts listening; prints the address lines.
  bool start(QString *error);
  // Closes every connection with 1001 and flushes the database.
  void stop();

  quint16 port() const;
  QString caPath() const { return _caPath; }

 private:
  bool _ensureDemoAccount(QString *generatedPassword, QString *error);

  ServerOptions _options;
  QString _caPath;
  std::unique_ptr<ServerDatabase> _db;
  std::unique_ptr<AccountStore> _accounts;
  std::unique_ptr<SubscriptionStore> _subscriptions;
  std::unique_ptr<ChannelServer> _channels;
  std::unique_ptr<AuthService> _auth;
  std::unique_ptr<MarketClock> _clock;
  std::unique_ptr<BarSource> _market;
  std::unique_ptr<ChanFeed> _feed;
  std::unique_ptr<FocusService> _focus;
  std::unique_ptr<HttpServer> _quoteHttp;
  std::unique_ptr<HttpServer> _mediaHttp;
  std::unique_ptr<QObject> _contentServices;
  std::unique_ptr<QObject> _marketServices;
};

}  // namespace pqs
